#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, the checks of
# the built VST3 and LV2 bundles in real hosts included; then the Debian package, installed and
# purged again (scripts/test-package.sh, as root); then the same suite under the sanitizers
# (scripts/run-sanitizers.sh); last the fuzzing harnesses, briefly (scripts/run-fuzz.sh).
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
