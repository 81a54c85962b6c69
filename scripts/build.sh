#!/usr/bin/env bash
# Configures and builds in Release into build/ (or $QUILLON_BUILD_DIR).
#
#   bash scripts/build.sh             # everything: the product, the tests and the benchmarks
#   bash scripts/build.sh --product   # only what is installed and run: the VST3 and LV2
#                                     # plug-ins, the Standalone and the renderer
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${QUILLON_BUILD_DIR:-build}
JOBS=${QUILLON_JOBS:-$(nproc)}

TARGETS=()
case "${1:-}" in
    "") ;;
    --product) TARGETS=(--target QuillonVX3_VST3 QuillonVX3_LV2 QuillonVX3_Standalone quillon-render) ;;
    *) echo "build.sh: unknown option '$1' (use --product to build only the plug-ins and programs)" >&2; exit 2 ;;
esac

source scripts/cmake-generator.sh
# shellcheck disable=SC2046 # no generator option, or one word
cmake -S . -B "$BUILD_DIR" $(cmake_generator "$BUILD_DIR") -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" --parallel "$JOBS" "${TARGETS[@]}"
