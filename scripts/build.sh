#!/usr/bin/env bash
# Configures and builds in Release into build/ (or $QUILLON_BUILD_DIR).
#
#   bash scripts/build.sh             # everything: the product, the tests and the benchmarks
#   bash scripts/build.sh --product   # only what is installed and run: the VST3 and LV2
#                                     # plug-ins, the Standalone and the renderer
#   bash scripts/build.sh --product --arch arm64
#                                     # the same for 64-bit ARM Linux, cross-compiled into
#                                     # build-arm64/ (cmake/Toolchain-aarch64-linux-gnu.cmake;
#                                     # `bash scripts/setup-debian.sh --arch arm64` installs
#                                     # what it needs); the test programs run under qemu
set -euo pipefail
cd "$(dirname "$0")/.."

PRODUCT=0
ARCH=
while [ $# -gt 0 ]; do
    case "$1" in
        --product) PRODUCT=1; shift ;;
        --arch) [ $# -ge 2 ] || { echo "build.sh: --arch needs a value (arm64)" >&2; exit 2; }
                ARCH=$2; shift 2 ;;
        --arch=*) ARCH=${1#--arch=}; shift ;;
        *) echo "build.sh: unknown option '$1' (use --product to build only the plug-ins and programs, --arch arm64 to cross-compile)" >&2; exit 2 ;;
    esac
done

CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release)
case "$ARCH" in
    ""|amd64|native)
        ARCH=native
        BUILD_DIR=${QUILLON_BUILD_DIR:-build} ;;
    arm64|aarch64)
        ARCH=arm64
        BUILD_DIR=${QUILLON_BUILD_DIR:-build-arm64}
        for tool in aarch64-linux-gnu-g++ qemu-aarch64-static; do
            if ! command -v "$tool" > /dev/null; then
                echo "build.sh: $tool is missing; run: bash scripts/setup-debian.sh --arch arm64 (as root)" >&2
                exit 1
            fi
        done
        CMAKE_ARGS+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/Toolchain-aarch64-linux-gnu.cmake") ;;
    *) echo "build.sh: unsupported architecture '$ARCH' (arm64 is the only cross build)" >&2; exit 2 ;;
esac
JOBS=${QUILLON_JOBS:-$(nproc)}

# A folder keeps the compilers it was first configured with: never mix the two builds in one.
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cached_arch=native
    grep -q '^CMAKE_TOOLCHAIN_FILE:.*Toolchain-aarch64-linux-gnu' "$BUILD_DIR/CMakeCache.txt" && cached_arch=arm64
    if [ "$cached_arch" != "$ARCH" ]; then
        echo "build.sh: $BUILD_DIR was configured for $cached_arch, not $ARCH: choose another folder (QUILLON_BUILD_DIR)" >&2
        exit 2
    fi
fi

TARGETS=()
if [ "$PRODUCT" = 1 ]; then
    TARGETS=(--target QuillonVX3_VST3 QuillonVX3_LV2 QuillonVX3_Standalone quillon-render)
fi

source scripts/cmake-generator.sh
# shellcheck disable=SC2046 # no generator option, or one word
cmake -S . -B "$BUILD_DIR" $(cmake_generator "$BUILD_DIR") "${CMAKE_ARGS[@]}"
cmake --build "$BUILD_DIR" --parallel "$JOBS" "${TARGETS[@]}"
