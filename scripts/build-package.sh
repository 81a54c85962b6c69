#!/usr/bin/env bash
# Builds the Debian package quillon-vx3_<version>_<arch>.deb into the build folder
# ($QUILLON_BUILD_DIR, default build): the Release build, the manual, the icons and compressed
# documents, then CPack's DEB generator.
set -euo pipefail
cd "$(dirname "$0")/.."

#
#   bash scripts/build-package.sh               # build/quillon-vx3_<version>_amd64.deb
#   bash scripts/build-package.sh --arch arm64  # build-arm64/quillon-vx3_<version>_arm64.deb, cross-built
#                                               # (scripts/setup-debian.sh --arch arm64 first)

ARCH=
case "${1:-}" in
    "") ;;
    --arch) ARCH=${2:-}; [ -n "$ARCH" ] || { echo "build-package.sh: --arch needs a value (arm64)" >&2; exit 2; } ;;
    --arch=*) ARCH=${1#--arch=} ;;
    *) echo "build-package.sh: unknown option '$1' (use --arch arm64 for the arm64 package)" >&2; exit 2 ;;
esac

# The bundles are packaged with their files' own modes: make them the usual ones whatever the
# caller's umask.
umask 022

case "$ARCH" in
    ""|amd64|native)
        BUILD_DIR=${QUILLON_BUILD_DIR:-build}
        bash scripts/build.sh --product
        bash scripts/build-manual.sh "$BUILD_DIR" ;;
    arm64|aarch64)
        BUILD_DIR=${QUILLON_ARM64_BUILD_DIR:-build-arm64}
        QUILLON_BUILD_DIR="$BUILD_DIR" bash scripts/build.sh --product --arch arm64
        # The manual is the same for every processor: drawn with the machine's own renderer.
        NATIVE_DIR=${QUILLON_BUILD_DIR:-build}
        bash scripts/build.sh --product
        bash scripts/build-manual.sh "$NATIVE_DIR"
        mkdir -p "$BUILD_DIR/manual"
        cp "$NATIVE_DIR/manual/Quillon VX-3.pdf" "$BUILD_DIR/manual/"
        # dpkg-shlibdeps reads the libraries the arm64 binaries need from the :arm64 packages.
        export DEB_HOST_ARCH=arm64 DEB_HOST_GNU_TYPE=aarch64-linux-gnu ;;
    *) echo "build-package.sh: unsupported architecture '$ARCH' (arm64 is the only other one)" >&2; exit 2 ;;
esac

cmake --build "$BUILD_DIR" --target quillon_package_files
(cd "$BUILD_DIR" && cpack -G DEB --config CPackConfig.cmake)
