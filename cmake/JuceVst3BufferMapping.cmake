# JUCE 7.0.5's VST3 client copies each input bus's channel map, a std::vector, in every audio
# block (ClientBufferMapperData::setUpInputChannels), so a plug-in with a main input and a
# side-chain allocates twice a block on the host's audio thread. Later JUCE reads the map by
# reference. The client includes the header by its module path, so a copy of Debian's header with
# that one line mended, earlier on the VST3 target's include path, takes its place; nothing else
# in it changes. When JUCE's header no longer has the line, the copy is not made.
function(quillon_mend_vst3_buffer_mapping target)
    set(header "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")

    if(NOT EXISTS "${header}")
        message(FATAL_ERROR "JUCE's juce_VST3Common.h not found")
    endif()

    file(READ "${header}" text)
    set(copying "const auto mapping = map[busIndex];")
    set(reading "const auto& mapping = map[busIndex];")
    string(FIND "${text}" "${copying}" at)

    if(at EQUAL -1)
        message(STATUS "JUCE's VST3 client reads its bus maps without copying them: used as it is")
        return()
    endif()

    string(REPLACE "${copying}" "${reading}" mended "${text}")
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/juce-vst3-mended")
    file(WRITE "${dir}/juce_audio_processors/format_types/juce_VST3Common.h" "${mended}")
    target_include_directories(${target} BEFORE PRIVATE "${dir}")
endfunction()
