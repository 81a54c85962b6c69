#!/usr/bin/env bash
# Builds and runs the test suite under the sanitizers, as CI does after the main suite:
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer (with the float checks) over the
#                whole suite: engine, processor and renderer tests, and the built VST3 and LV2
#                bundles in their hosts;
#   build-tsan/  ThreadSanitizer over the engine and processor tests, and the LV2 bundle made and
#                unloaded on several threads in turn.
# Any report fails the run. Both builds are optimised with line tables only: JUCE compiles several
# times faster than at -O0, and every report still names file and line.
set -euo pipefail
cd "$(dirname "$0")/.."

ROOT=$PWD
JOBS=${QUILLON_JOBS:-$(nproc)}
OPTIMISE="-O1 -g1 -DNDEBUG"
ASAN_DIR=${QUILLON_ASAN_BUILD_DIR:-build-asan}
TSAN_DIR=${QUILLON_TSAN_BUILD_DIR:-build-tsan}

source scripts/cmake-generator.sh
configure() {
  # shellcheck disable=SC2046 # no generator option, or one word
  cmake -S . -B "$1" $(cmake_generator "$1") -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$OPTIMISE" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$OPTIMISE" \
    -DQUILLON_SANITIZE="$2" -DQUILLON_BUILD_BENCHMARKS=OFF
}

source scripts/stage.sh

# The editor tests and the plug-ins' windows need a display; a private one if there is none.
source scripts/virtual-display.sh

# Set before the build too: building the LV2 bundle runs JUCE's helper, itself built with ASan.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp"

stage "ASan+UBSan configure" configure "$ASAN_DIR" address
stage "ASan+UBSan build" cmake --build "$ASAN_DIR" --parallel "$JOBS"
stage "ASan+UBSan tests" ctest --test-dir "$ASAN_DIR" --output-on-failure --timeout 900

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"

stage "TSan configure" configure "$TSAN_DIR" thread
stage "TSan build" cmake --build "$TSAN_DIR" --parallel "$JOBS" --target quillon_dsp_tests quillon_processor_tests \
  quillon_lv2_lifecycle_tests
# The comparison with the reference engine runs on one thread and is covered by the other runs;
# under ThreadSanitizer it would take most of the stage's time.
stage "TSan engine tests" "$TSAN_DIR/tests/quillon_dsp_tests" --gtest_filter='-RatesLayoutsAndPresets/EngineMatchesReference.*'

stage "TSan processor tests" "$TSAN_DIR/tests/quillon_processor_tests"
stage "TSan LV2 made and unloaded on several threads" "$TSAN_DIR/tests/quillon_lv2_lifecycle_tests"
