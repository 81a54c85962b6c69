/*
 * Makes a repeatable stereo test signal, stores audio as WAV and reads it back, and measures how
 * far two buffers differ.
 */
#include "AudioFiles.h"

#include <cmath>
#include <limits>

namespace TWK::Test
{

juce::AudioBuffer<float> drumSignal (int length)
{
    juce::AudioBuffer<float> audio (2, length);

    for (int i = 0; i < length; ++i)
    {
        // Time restarts every 12000 samples, so a burst begins each quarter of a second: four in
        // the default 48000 samples.
        const double t = (i % 12000) / 48000.0;
        const float hit = (float) (0.9 * std::exp (-t * 12.0) * std::sin (2.0 * 3.141592653589793 * 70.0 * t));
        audio.setSample (0, i, hit);
        // The right channel differs from the left, so swapped or merged channels show up in a
        // comparison.
        audio.setSample (1, i, 0.8f * hit + 0.1f * (float) std::sin (i * 0.3));
    }

    return audio;
}

juce::File writeWav (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    juce::WavAudioFormat wav;
    // A JUCE FileOutputStream appends to an existing file, so the old one must go first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0,
                                                                          (unsigned int) audio.getNumChannels(), 32, {}, 0));
    // The writer owns the stream; its destruction on return completes the file.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float worst = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst;
}

} // namespace TWK::Test
