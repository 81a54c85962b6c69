#!/usr/bin/env bash
# Fuzzes every parser of outside input (tests/fuzz) with libFuzzer, as CI does after the suite:
#   1. builds the harnesses with clang into build-fuzz/ (or $QUILLON_FUZZ_BUILD_DIR), everything
#      under AddressSanitizer and UndefinedBehaviorSanitizer with the fuzzer's coverage; only the
#      harnesses' targets are built, not the plug-in formats;
#   2. replays each harness's seeds and every input that ever failed it (tests/fuzz/corpus,
#      tests/fuzz/regressions);
#   3. fuzzes each harness from its seeds for $QUILLON_FUZZ_SECONDS (60 by default), two at a
#      time ($QUILLON_FUZZ_PARALLEL).
# Any report fails the run; the input that caused it is left in build-fuzz/findings/HARNESS/ to be
# kept under tests/fuzz/regressions/HARNESS/ once it is fixed. What each harness found new stays
# in build-fuzz/fuzzing/HARNESS/, so a later run starts from there.
#
#   bash scripts/run-fuzz.sh                                                  # the short run
#   QUILLON_FUZZ_SECONDS=1800 QUILLON_FUZZ_PARALLEL=6 bash scripts/run-fuzz.sh   # a long campaign
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${QUILLON_FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${QUILLON_JOBS:-$(nproc)}
FUZZ_SECONDS=${QUILLON_FUZZ_SECONDS:-60}
PARALLEL=${QUILLON_FUZZ_PARALLEL:-2}
HARNESSES=(state lv2_state lv2_features settings render_audio render_arguments)
OPTIMISE="-O1 -gline-tables-only -DNDEBUG"

source scripts/stage.sh

configure() {
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -GNinja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$OPTIMISE" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$OPTIMISE" \
    -DQUILLON_FUZZ=ON -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCHMARKS=OFF
}

build() {
  local targets=()
  for h in "${HARNESSES[@]}"; do targets+=("quillon_fuzz_$h"); done
  cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${targets[@]}"
}

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

harness() { echo "$BUILD_DIR/tests/fuzz/quillon_fuzz_$1"; }

# Each file once, as the normal suite's replay does, but under libFuzzer's own driver.
replay() {
  for h in "${HARNESSES[@]}"; do
    local inputs=()
    mapfile -t inputs < <(find "tests/fuzz/corpus/$h" "tests/fuzz/regressions/$h" -type f 2>/dev/null | sort)

    if [ ${#inputs[@]} -eq 0 ]; then
      echo "no seeds for $h in tests/fuzz/corpus/$h" >&2
      return 1
    fi

    "$(harness "$h")" "${inputs[@]}" > "$BUILD_DIR/replay-$h.log" 2>&1 || {
      tail -n 40 "$BUILD_DIR/replay-$h.log" >&2
      echo "replaying $h failed; the whole log is $BUILD_DIR/replay-$h.log" >&2
      return 1
    }
    echo "$h: ${#inputs[@]} inputs replayed"
  done
}

# One harness: new inputs go to its own folder, the seeds and regressions are read only. A run
# longer than 30 s on one input counts as a hang, more than 2 GB as a leak or a runaway allocation.
fuzz_one() {
  local h=$1
  local work="$BUILD_DIR/fuzzing/$h" findings="$BUILD_DIR/findings/$h"
  local seeds=()
  for d in "tests/fuzz/corpus/$h" "tests/fuzz/regressions/$h"; do [ -d "$d" ] && seeds+=("$d"); done
  mkdir -p "$work" "$findings"
  "$(harness "$h")" -max_total_time="$FUZZ_SECONDS" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "${seeds[@]}" > "$BUILD_DIR/fuzz-$h.log" 2>&1
}

fuzz() {
  local failed=() running=() names=()

  for h in "${HARNESSES[@]}"; do
    fuzz_one "$h" &
    running+=($!)
    names+=("$h")

    if [ ${#running[@]} -ge "$PARALLEL" ]; then
      wait "${running[0]}" || failed+=("${names[0]}")
      running=("${running[@]:1}")
      names=("${names[@]:1}")
    fi
  done

  for i in "${!running[@]}"; do
    wait "${running[$i]}" || failed+=("${names[$i]}")
  done

  for h in "${HARNESSES[@]}"; do
    local last
    last=$(grep -E '^#[0-9]+' "$BUILD_DIR/fuzz-$h.log" | tail -n 1 || true)
    echo "$h: ${last:-no progress line}"
  done

  if [ ${#failed[@]} -gt 0 ]; then
    for h in "${failed[@]}"; do
      echo "== $h found something; its log:" >&2
      grep -E -A 30 'ERROR|runtime error|check failed|deadly signal|timeout|out-of-memory' "$BUILD_DIR/fuzz-$h.log" | head -n 60 >&2 || true
      echo "   the input is in $BUILD_DIR/findings/$h/" >&2
    done
    return 1
  fi
}

stage "fuzzing build configure" configure
stage "fuzzing build" build
stage "replay of seeds and regressions" replay
stage "fuzzing, $FUZZ_SECONDS s per harness" fuzz
