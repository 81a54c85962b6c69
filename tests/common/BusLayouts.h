#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace TWK::Test
{

/** The channel set a host offers for a channel count; 0 is a disabled bus. */
inline juce::AudioChannelSet channels (int count)
{
    return count == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (count);
}

/** Main input, side-chain and main output, as channel counts. */
inline juce::AudioProcessor::BusesLayout layout (int main, int sideChain, int out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (channels (main));
    l.inputBuses.add (channels (sideChain));
    l.outputBuses.add (channels (out));
    return l;
}

} // namespace TWK::Test
