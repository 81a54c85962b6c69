#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Safe to run again: apt-get skips what is already there.
#
#   bash scripts/setup-debian.sh               # the native (amd64) build only
#   bash scripts/setup-debian.sh --arch arm64  # that, plus the arm64 cross build and its qemu
#   QUILLON_ARCH=arm64 bash scripts/setup-debian.sh   # the same
set -euo pipefail

ARCH=${QUILLON_ARCH:-}
while [ $# -gt 0 ]; do
    case "$1" in
        --arch) [ $# -ge 2 ] || { echo "setup-debian.sh: --arch needs a value (arm64)" >&2; exit 2; }
                ARCH=$2; shift 2 ;;
        --arch=*) ARCH=${1#--arch=}; shift ;;
        *) echo "setup-debian.sh: unknown option '$1' (use --arch arm64 for the cross build too)" >&2; exit 2 ;;
    esac
done
case "$ARCH" in
    ""|amd64|native) ARCH="" ;;
    arm64|aarch64) ARCH=arm64 ;;
    *) echo "setup-debian.sh: unsupported architecture '$ARCH' (arm64 is the only cross build)" >&2; exit 2 ;;
esac

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  juce-modules-source juce-tools libeigen3-dev lv2-dev ladspa-sdk
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libgl-dev libcurl4-gnutls-dev libpng-dev libjpeg-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  lv2file lilv-utils liblilv-dev libsndfile1-dev sordi
  xvfb xauth x11-apps imagemagick
  jalv jackd2 openbox xdotool strace ardour ecasound
  dpkg-dev lintian desktop-file-utils appstream man-db
  python3 python3-numpy python3-cairo python3-pil
  weasyprint python3-matplotlib poppler-utils fonts-dejavu-core fonts-dejavu-extra
)

# The arm64 cross build (cmake/Toolchain-aarch64-linux-gnu.cmake): Debian's cross compiler, qemu
# to run the test programs, SIMDe for the engine's SSE2 code, and the :arm64 development packages
# the plug-ins, the renderer and the tests link against, installed beside the amd64 ones
# (multiarch). JUCE, Eigen and the LV2 and LADSPA headers come from the packages above: the amd64
# juce-modules-source provides the juceaide the build runs. Not here: juce-modules-source:arm64
# (apt would remove the amd64 one for it), lilv-utils:arm64 and ladspa-sdk:arm64 (they replace
# the amd64 programs). Installing :arm64 packages brings their amd64 twins to the same version.
CROSS_PACKAGES=(
  gcc-aarch64-linux-gnu g++-aarch64-linux-gnu qemu-user-static libsimde-dev
)
ARM64_PACKAGES=(
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libgl-dev libcurl4-gnutls-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  liblilv-dev libsndfile1-dev lv2-dev
)

if [ "$ARCH" = arm64 ]; then
    PACKAGES+=("${CROSS_PACKAGES[@]}")
    for p in "${ARM64_PACKAGES[@]}"; do
        PACKAGES+=("$p:arm64")
    done
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        echo "Adding the arm64 architecture to dpkg"
        dpkg --add-architecture arm64
    fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # After dpkg --add-architecture the arm64 package lists come with this update.
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "All build packages are present."
fi
