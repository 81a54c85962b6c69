/*
 * Measures the CPU time of the whole JUCE processor on synthetic program material for each layout
 * and rate. Buses are configured before preparation, and the signals are built before the clock
 * starts, so setup stays out of the figures.
 */
#include "VX3QuillonProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "BenchSignal.h"

namespace
{
using namespace TWK::Bench;

void processorBlock (benchmark::State& state)
{
    // Declared before the processor so that it is destroyed after it: JUCE's message manager has
    // to outlive the processor.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto& layout = LAYOUTS[state.range (0)];
    const double rate = RATES[state.range (1)];
    const int signalLength = blockSize * 64;

    TWK::VX3QuillonProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    const auto set = [] (int n) { return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n); };
    buses.inputBuses.add (set (layout.main));
    buses.inputBuses.add (set (layout.sideChain));
    buses.outputBuses.add (set (layout.main));
    processor.setBusesLayout (buses);
    processor.prepareToPlay (rate, blockSize);
    processor.getValueTreeState().getParameter ("Gain")->setValueNotifyingHost (0.8f);

    // Read after the layout is set, this counts main and side-chain channels together: 2 + 2 = 4
    // for "stereo+sc".
    const int channels = processor.getTotalNumInputChannels();
    std::vector<std::vector<float>> source;

    for (int c = 0; c < channels; ++c)
        source.push_back (makeSignal (signalLength, rate, c));

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    const double loopStart = threadCpuSeconds();

    for (auto _ : state)
    {
        // processBlock overwrites the buffer in place, so each iteration reloads it; this copy
        // counts in the measured time.
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, source[(size_t) c].data() + position, blockSize);

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        // The signal is exactly 64 blocks long, so the copy never overruns: at 512 samples,
        // position goes from 32256 back to 0.
        position = (position + blockSize) % signalLength;
    }

    state.SetLabel (std::string (layout.name) + " @ " + std::to_string ((int) rate));
    reportRealTimeFactor (state, rate, threadCpuSeconds() - loopStart);
}

BENCHMARK (processorBlock)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
