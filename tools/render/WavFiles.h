#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace TWK::Render
{

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** How many channels a reader accepts, and the rule the refusal states ("the side-chain takes one or two"). */
struct ChannelRule
{
    int maximum = 2;
    juce::String says = "the renderer reads mono or stereo";
};

/** Reads a whole WAV or AIFF file; returns false with a one-line reason if it cannot. The header is
    read and checked by the renderer itself (AudioFileHeader.h): its chunks, its sample format, its
    channel count against the rule, its length against the file's real size and a limit of an hour
    (at most 2^28 frames), all before anything is allocated or JUCE's reader sees the file. */
bool readAudioFile (const juce::File& file, LoadedAudio& result, juce::String& error, const ChannelRule& rule = {});

/** Writes a 32-bit float WAV. The file appears only once it is complete: the audio goes to a
    temporary file beside it that is renamed at the end, so a failed run leaves nothing behind. */
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                    juce::String& error);

} // namespace TWK::Render
