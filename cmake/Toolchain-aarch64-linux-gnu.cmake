# Cross build for 64-bit ARM Linux (arm64) with Debian 12's cross compiler and multiarch
# libraries; the test programs run under qemu's user-mode emulator.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/Toolchain-aarch64-linux-gnu.cmake
#
# Needs (`QUILLON_ARCH=arm64 bash scripts/setup-debian.sh` installs them): g++-aarch64-linux-gnu,
# qemu-user-static, libsimde-dev and the :arm64 -dev packages the build links against. The
# target's libraries are Debian's multiarch ones in /usr/lib/aarch64-linux-gnu beside the build
# machine's own, not a separate sysroot; the cross compiler's C library is in /usr/aarch64-linux-gnu.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUILLON_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUILLON_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLON_TARGET_TRIPLET}-g++)

# find_library and find_package look in lib/aarch64-linux-gnu (and never in the build machine's
# lib/x86_64-linux-gnu); headers come from /usr/include, which the cross compiler searches itself.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILLON_TARGET_TRIPLET})

# No sysroot to confine the search to: the multiarch libraries live under / with the build
# machine's. Programs (python3, dpkg-buildflags, ...) are the build machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config sees only the :arm64 .pc files and the architecture-independent ones.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${QUILLON_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
if(EXISTS /usr/bin/${QUILLON_TARGET_TRIPLET}-pkg-config)
    set(PKG_CONFIG_EXECUTABLE /usr/bin/${QUILLON_TARGET_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")
endif()

# JUCE comes from the build machine's juce-modules-source (amd64): its JUCEConfig.cmake imports
# juceaide, which the build runs to generate JuceHeader.h and the binary-data sources, as the
# build machine's own binary. CMAKE_LIBRARY_ARCHITECTURE above would hide that config, so it is
# named here. (juce-modules-source:arm64 would bring an arm64 juceaide, and apt removes the amd64
# package to install it: do not install it.)
if(NOT JUCE_DIR)
    file(GLOB quillon_host_juce_configs
         "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*/JUCEConfig.cmake")
    if(quillon_host_juce_configs)
        list(GET quillon_host_juce_configs 0 quillon_host_juce_config)
        get_filename_component(quillon_host_juce_dir "${quillon_host_juce_config}" DIRECTORY)
        set(JUCE_DIR "${quillon_host_juce_dir}" CACHE PATH "The build machine's JUCE (its juceaide runs during the build)")
    endif()
endif()

# Every target compiles without fused multiply-adds, as the baseline x86-64 build does (it has no
# FMA instructions to fuse into): GCC fuses a*b+c by default on aarch64, which changes results,
# SSE2 code mapped through SIMDe included.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

# Test programs, gtest_discover_tests and the build's own generator programs (quillon-lv2ttl)
# run under qemu; -L gives it the cross C library's dynamic loader.
if(EXISTS /usr/bin/qemu-aarch64-static)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static -L /usr/${QUILLON_TARGET_TRIPLET})
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -L /usr/${QUILLON_TARGET_TRIPLET})
endif()
