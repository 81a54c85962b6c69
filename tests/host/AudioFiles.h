#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace TWK::Test
{

/** Stereo drum-like bursts at 48 kHz, loud enough to make the compressor work. */
juce::AudioBuffer<float> drumSignal (int length = 48000);

/** Writes 32-bit float WAV at 48 kHz with as many channels as `audio` has; returns `file`. */
juce::File writeWav (const juce::AudioBuffer<float>& audio, const juce::File& file);

/** The file's audio, or an empty buffer when it cannot be read. */
juce::AudioBuffer<float> readWav (const juce::File& file);

/** The largest difference of any sample, or infinity when the shapes differ. */
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

} // namespace TWK::Test
