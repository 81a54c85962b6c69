#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, the checks of
# the built VST3 and LV2 bundles in real hosts included; then the Debian package, installed and
# purged again (scripts/test-package.sh, as root); then the same suite under the sanitizers
# (scripts/run-sanitizers.sh); the fuzzing harnesses, briefly (scripts/run-fuzz.sh); last the
# arm64 cross build, its tests under qemu and its package (scripts/run-arm64-tests.sh, as root).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh
bash scripts/build.sh

source scripts/virtual-display.sh

BUILD_DIR=${QUILLON_BUILD_DIR:-build}
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 900

# The Debian package, installed system-wide and purged again: only as root.
if [ "$(id -u)" = 0 ]; then
    bash scripts/test-package.sh
else
    echo "== skipped the package check (scripts/test-package.sh): it installs a package and needs root"
fi

bash scripts/run-sanitizers.sh

# Every parser of outside input under libFuzzer: the inputs that ever failed, then a short run each.
bash scripts/run-fuzz.sh

# Last, as installing the :arm64 libraries brings their amd64 twins to the same version: the
# product cross-built for 64-bit ARM, its tests under qemu and its package (as root: it
# installs the cross toolchain and the :arm64 libraries when they are missing).
if [ "$(id -u)" = 0 ]; then
    bash scripts/run-arm64-tests.sh
else
    echo "== skipped the arm64 build and tests (scripts/run-arm64-tests.sh): installing its packages needs root"
fi
