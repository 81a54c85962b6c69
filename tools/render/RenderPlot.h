#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace TWK::Render
{

/** A picture of a render: input and output waveforms above, gain reduction over time below. */
juce::Image drawRenderPlot (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                            const std::vector<float>& gainReductionDb, double sampleRate, int blockSize);

bool writePng (const juce::Image& image, const juce::File& file);

} // namespace TWK::Render
