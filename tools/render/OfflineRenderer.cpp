/*
 * Pushes a complete signal, and optionally a side chain, through an audio processor in consecutive
 * blocks, and gathers the output with one gain reduction reading per block. Buses have to be
 * configured before render, because the processor's channel totals size the working buffer. render
 * then sets the sample precision, prepares the processor and picks the float or double version of
 * one loop, so that the buffer type matches the precision the processor was told. The output is as
 * long as the main signal.
 */
#include "OfflineRenderer.h"

#include "twk_base_processor/BaseProcessor.h"
#include "VX3QuillonDsp.h"

#include <cmath>

namespace TWK::Render
{

namespace
{
    juce::AudioChannelSet channelSetFor (int channels)
    {
        return channels == 0 ? juce::AudioChannelSet::disabled()
                             : juce::AudioChannelSet::canonicalChannelSet (channels);
    }

    float currentGainReductionDb (juce::AudioProcessor& processor)
    {
        // A processor that is not a BaseProcessor, or that returns no engine, reads as 0 dB.
        if (auto* base = dynamic_cast<BaseProcessor*> (&processor))
            if (auto* engine = base->getDsp())
                return (float) engine->getMeterValue (VX3QuillonDsp::reductionMeter);

        return 0.0f;
    }

    /** One silent block hands the settings to the engine; preparing again with the same setup
        then starts its smoothed controls at their targets, as after a host's transport restart,
        instead of gliding there over the first 50 ms of the file. */
    template <typename Sample>
    void settleControls (juce::AudioProcessor& processor, const RenderRequest& request)
    {
        const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<Sample> silence (channels, 1);
        silence.clear();
        juce::MidiBuffer midi;
        processor.processBlock (silence, midi);
        processor.prepareToPlay (request.sampleRate, request.blockSize);
    }

    template <typename Sample>
    RenderResult renderWith (juce::AudioProcessor& processor, const RenderRequest& request)
    {
        settleControls<Sample> (processor, request);

        const auto& main = *request.main;
        const int mainChannels = main.getNumChannels();
        const int length = main.getNumSamples();
        const int latency = processor.getLatencySamples();
        // The extra samples push the end of the input out of the processor: 1000 samples with a
        // latency of 32 need 1032 processed, which blocks of 512 split into 512, 512 and 8.
        const int toProcess = length + (request.compensateLatency ? latency : 0);
        const int bufferChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

        RenderResult result;
        result.output.setSize (mainChannels, length);
        result.output.clear();

        juce::AudioBuffer<Sample> block (bufferChannels, request.blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < toProcess; start += request.blockSize)
        {
            const int count = juce::jmin (request.blockSize, toProcess - start);
            // A shorter last block reuses the storage already allocated. The clear is needed
            // because the block still holds the previous output, and whatever copyIn leaves alone
            // must be silent.
            block.setSize (bufferChannels, count, false, false, true);
            block.clear();

            auto copyIn = [&] (const juce::AudioBuffer<float>& source, int firstChannel)
            {
                // Past the end of a source the difference is negative and clamps to 0, so the
                // flushed tail and a side chain shorter than the main signal are fed as silence.
                const int available = juce::jlimit (0, count, source.getNumSamples() - start);

                for (int c = 0; c < source.getNumChannels(); ++c)
                    for (int i = 0; i < available; ++i)
                        block.setSample (firstChannel + c, i, (Sample) source.getSample (c, start + i));
            };

            copyIn (main, 0);

            if (request.sideChain != nullptr)
                copyIn (*request.sideChain, mainChannels);

            processor.processBlock (block, midi);
            result.gainReductionDb.push_back (currentGainReductionDb (processor));

            const int skip = request.compensateLatency ? latency : 0;

            for (int c = 0; c < mainChannels; ++c)
            {
                for (int i = 0; i < count; ++i)
                {
                    // With a skip of 32, the first 32 processed samples land at -32 to -1 and are
                    // dropped, while sample 1031 lands at 999, the last of 1000.
                    const int target = start + i - skip;

                    if (target >= 0 && target < length)
                        result.output.setSample (c, target, (float) block.getSample (c, i));
                }
            }
        }

        return result;
    }
} // namespace

bool configureBuses (juce::AudioProcessor& processor, int mainChannels, int sideChainChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetFor (mainChannels));

    // The layout must hold as many input buses as the processor has, so sideChainChannels is
    // ignored when there is only one.
    if (processor.getBusCount (true) > 1)
        layout.inputBuses.add (channelSetFor (sideChainChannels));

    layout.outputBuses.add (channelSetFor (mainChannels));
    return processor.setBusesLayout (layout);
}

RenderResult render (juce::AudioProcessor& processor, const RenderRequest& request)
{
    // A block size of 0 would keep the loop in renderWith from advancing.
    jassert (request.main != nullptr && request.blockSize > 0);

    processor.setProcessingPrecision (request.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                              : juce::AudioProcessor::singlePrecision);
    processor.setRateAndBufferSizeDetails (request.sampleRate, request.blockSize);
    processor.prepareToPlay (request.sampleRate, request.blockSize);

    auto result = request.doublePrecision ? renderWith<double> (processor, request)
                                          : renderWith<float> (processor, request);

    processor.releaseResources();
    return result;
}

} // namespace TWK::Render
