#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace TWK::Render
{

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** Reads a whole audio file; returns false with a one-line reason if it cannot. */
bool readAudioFile (const juce::File& file, LoadedAudio& result, juce::String& error);

/** Writes a 32-bit float WAV. The file appears only once it is complete: the audio goes to a
    temporary file beside it that is renamed at the end, so a failed run leaves nothing behind. */
bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                    juce::String& error);

} // namespace TWK::Render
