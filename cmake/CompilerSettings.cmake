# Builds for baseline x86-64: what users get must run on any 64-bit PC.
# Contraction into fused multiply-adds is off so the 32- and 64-bit paths and every build
# compute the engine's arithmetic in the same order.
add_library(quillon_warnings INTERFACE)
target_compile_options(quillon_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-unused-parameter)

add_library(quillon_dsp_flags INTERFACE)
target_compile_options(quillon_dsp_flags INTERFACE -ffp-contract=off -fno-math-errno)

# How every target that compiles JUCE's modules configures them: the plug-in, the tests and the
# tools. No web browser, network or compressed audio formats, no splash screen or usage reports.
add_library(quillon_juce_config INTERFACE)
target_compile_definitions(quillon_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0)

# Lets an executable use the plug-in's shared code the way JUCE's own format wrappers do:
# the module headers and definitions of the shared code, linked against its compiled modules.
function(quillon_use_plugin_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:QuillonVX3,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:QuillonVX3,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE QuillonVX3)
endfunction()

# The plug-in's own files spend most of their compile time parsing the same JUCE module
# headers: a target's files are compiled a few at a time in one unit (CMake's unity build).
# JUCE's own module sources and the files named in the call, which configure JUCE's headers
# before including them, compile on their own. The engine (source/dsp) is never batched.
function(quillon_batch_compile target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ALONE")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    file(GLOB juce_module_sources ${JUCE_MODULES_DIR}/*/*.cpp)
    set_source_files_properties(${juce_module_sources} ${arg_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
