#!/usr/bin/env bash
# Builds the Debian package quillon-vx3_<version>_<arch>.deb into the build folder
# ($QUILLON_BUILD_DIR, default build): the Release build, the manual, the icons and compressed
# documents, then CPack's DEB generator.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${QUILLON_BUILD_DIR:-build}

# The bundles are packaged with their files' own modes: make them the usual ones whatever the
# caller's umask.
umask 022

bash scripts/build.sh --product
bash scripts/build-manual.sh
cmake --build "$BUILD_DIR" --target quillon_package_files
(cd "$BUILD_DIR" && cpack -G DEB --config CPackConfig.cmake)
