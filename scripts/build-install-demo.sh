#!/usr/bin/env bash
# The whole job on a fresh Debian 12 machine: install what is missing, build in Release,
# install the plug-ins for this user and render the bundled demo through the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
bash scripts/build.sh --product
bash scripts/build-manual.sh
bash scripts/install-plugins.sh

BUILD_DIR=${QUILLON_BUILD_DIR:-build}
"$BUILD_DIR/tools/render/quillon-render" --demo demo-render
