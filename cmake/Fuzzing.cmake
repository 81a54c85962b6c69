# QUILLON_FUZZ=ON builds the harnesses of tests/fuzz for libFuzzer (scripts/run-fuzz.sh): every
# file, JUCE's modules included, instrumented for the fuzzer's coverage and under AddressSanitizer
# and UndefinedBehaviorSanitizer, any report stopping the run. Only the harnesses link libFuzzer's
# driver; the plug-in formats, the test suite and the package stay out of such a build.
if(QUILLON_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILLON_FUZZ needs clang for libFuzzer (CC=clang CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
    endif()

    if(NOT QUILLON_SANITIZE STREQUAL "")
        message(FATAL_ERROR "QUILLON_FUZZ brings its own sanitizers: leave QUILLON_SANITIZE empty")
    endif()

    if(QUILLON_BUILD_TESTS OR QUILLON_BUILD_BENCHMARKS)
        message(FATAL_ERROR "QUILLON_FUZZ builds the harnesses alone: configure with -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCHMARKS=OFF")
    endif()

    set(quillon_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(-fsanitize=fuzzer-no-link ${quillon_fuzz_sanitizers})
    add_link_options(${quillon_fuzz_sanitizers})
endif()
