#!/usr/bin/env bash
# The product cross-built for 64-bit ARM (build-arm64/), and its tests under qemu's user-mode
# emulator: the engine's, the processor's and the renderer's tests against the same reference
# and tolerances as on x86-64, and the LV2 bundle in the project's lilv host built for arm64,
# its renders against the x86-64 build's (build/, built first by scripts/build.sh); then the
# arm64 Debian package, checked by lintian.
# Installs the cross toolchain and the :arm64 libraries when they are missing (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh

X86_DIR=${QUILLON_BUILD_DIR:-build}
ARM_DIR=${QUILLON_ARM64_BUILD_DIR:-build-arm64}
JOBS=${QUILLON_JOBS:-$(nproc)}

stage "arm64 packages" bash scripts/setup-debian.sh --arch arm64
stage "arm64 build" env QUILLON_BUILD_DIR="$ARM_DIR" bash scripts/build.sh --product --arch arm64
stage "arm64 test build" cmake --build "$ARM_DIR" --parallel "$JOBS" --target quillon_dsp_tests quillon_processor_tests lilv_apply
stage "x86-64 lilv host" cmake --build "$X86_DIR" --parallel "$JOBS" --target lilv_apply QuillonVX3_LV2

# Under emulation a test takes ten to a hundred times as long as on the machine itself. Two
# tests are left to real arm64 machines, as they never end under qemu-aarch64-static 7.2 with one
# emulated thread at full load, although each passes on x86-64 in a fraction of a second: the
# Gain/Output link's three-thread check (the threads it starts never run) and the Standalone's
# audio device types (JUCE's ALSA and JACK types made in the emulated process); docs/arm64.md.
EMULATION_HANGS='^(ParameterLink\.TwoMoversAndTheAudioThreadAtOnceNeverHang|StandaloneAudio\.OffersJackBesideAlsa)$'
stage "arm64 tests" ctest --test-dir "$ARM_DIR" -L portable -E "$EMULATION_HANGS" --output-on-failure --timeout 900 \
    --parallel "$JOBS"
stage "arm64 LV2 renders" /usr/bin/python3 tests/arm64/lv2_renders_test.py "$PWD/$X86_DIR" "$PWD/$ARM_DIR"

stage "arm64 package" bash scripts/build-package.sh --arch arm64
stage "arm64 package lintian" lintian --fail-on error,warning "$ARM_DIR"/quillon-vx3_*_arm64.deb
