#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace TWK::Render
{

/** Runs whole signals through a processor the way a host does: buses set, prepared once,
    then fed block by block, main channels first and side-chain channels after them. */
struct RenderRequest
{
    const juce::AudioBuffer<float>* main = nullptr;
    const juce::AudioBuffer<float>* sideChain = nullptr;   // may be null
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool doublePrecision = false;
    bool compensateLatency = true;   // drop the reported latency and flush the tail
};

struct RenderResult
{
    juce::AudioBuffer<float> output;
    std::vector<float> gainReductionDb;   // per block, from the engine's threshold meter
};

/** Sets the main and side-chain layout for the given channel counts; false if refused. */
bool configureBuses (juce::AudioProcessor& processor, int mainChannels, int sideChainChannels);

RenderResult render (juce::AudioProcessor& processor, const RenderRequest& request);

} // namespace TWK::Render
