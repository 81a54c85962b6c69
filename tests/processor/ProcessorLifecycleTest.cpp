/*
 * Checks the processor as a host meets it: its identity and parameters, the layouts it accepts,
 * what preparing it resets, which parameter values reach the engine, and how blocks are processed
 * and bypassed. The usual path is to set a layout, call prepareToPlay, move parameters through the
 * value tree and run processBlock, which works in place. Tests that need to see inside use
 * ObservedProcessor and read the record its engine keeps; the others use the plain product. Many
 * expectations are exact comparisons, because the processor is held to bit-identical results.
 */
#include "AllocationCounter.h"
#include "ProcessorFixture.h"
#include "ProductInfo.h"

#include <gtest/gtest.h>

using namespace TWK::Test;

// JUCE's plug-in clients create the processor through this function. The caller owns the result,
// hence the unique_ptr below.
extern juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (ProcessorIdentity, EntryPointBuildsTheProductWithItsBuses)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<TWK::VX3QuillonProcessor*> (processor.get()), nullptr);

    EXPECT_EQ (processor->getName(), "Quillon VX-3");
    // The counts are asserted first because getBus returns null for a bus that does not exist, and
    // the names are read through it.
    ASSERT_EQ (processor->getBusCount (true), 2);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");

    for (auto* bus : { processor->getBus (true, 0), processor->getBus (true, 1), processor->getBus (false, 0) })
    {
        EXPECT_TRUE (bus->isEnabled()) << bus->getName();
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo()) << bus->getName();
    }

    EXPECT_TRUE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi() || processor->producesMidi() || processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getLatencySamples(), 32) << "hosts that ask before preparing hear the latency too";
}

TEST (ProcessorIdentity, HostsAndPanelShowTheProjectVersion)
{
    // Both come from the project's VERSION: the plug-in clients' version and the product's own.
    EXPECT_STREQ (TWK::ProductInfo::version, JucePlugin_VersionString);
    EXPECT_GT (TWK::ProductInfo::buildNumber, 0);
}

TEST (ProcessorIdentity, HostSeesTheMeterThenTheNineParametersInOrder)
{
    TWK::VX3QuillonProcessor processor;
    const auto& list = processor.getParameters();

    // A null text means the displayed value is not checked, which is the case for the meter only.
    struct Expected { const char* id; float defaultValue; bool meta; const char* text; };
    const Expected EXPECTED[] = {
        { "Gain Reduction", 0.0f, false, nullptr }, { "Power", 1.0f, false, "On" }, { "Limit", 1.0f, false, "On" },
        { "Link", 1.0f, false, "On" }, { "Ext SC", 0.0f, false, "Off" }, { "Gain", 0.5f, true, "0.00 dB" },
        { "Ratio", 0.0f, false, "1:2.0" }, { "Attack", 0.5f, false, "2.84 mSec" }, { "Release", 0.5f, false, "1.00 Sec" },
        { "Output", 0.611f, true, "-3.05 dB" },
    };

    ASSERT_EQ (list.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        const auto& e = EXPECTED[i];
        // The ID and the displayed name are the same string. Hosts and saved states find
        // parameters by ID, so renaming one would break existing sessions.
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (64), e.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (p->getDefaultValue(), e.defaultValue) << e.id;
        EXPECT_EQ (p->isMetaParameter(), e.meta) << e.id;
        EXPECT_TRUE (p->isAutomatable()) << e.id;
        EXPECT_EQ (p->getLabel(), "") << e.id;
        // With a range of 0 to 1 the plain value equals the normalised one, so the tests can
        // compare what they set with what the engine receives.
        EXPECT_EQ (p->getNormalisableRange().start, 0.0f);
        EXPECT_EQ (p->getNormalisableRange().end, 1.0f);

        if (e.text != nullptr)
            EXPECT_EQ (p->getCurrentValueAsText(), e.text) << e.id;
    }

    EXPECT_EQ (list[0]->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);

    // The index table the engine and the editor use.
    const char* BYINDEX[] = { "Power", "Limit", "Link", "Gain", "Ratio", "Attack", "Release", "Output", "Ext SC" };

    // This order is not the host's: Ext SC is at 4 in the host's list but has index 8 here, and
    // Gain is at 5 there but has index 3. Code that mixes the two numberings addresses the wrong
    // parameter.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (processor.getParameterID (i), BYINDEX[i]);
}

TEST (ProcessorLayouts, AcceptsMonoAndStereoWithASideChainOfUpToTwoChannels)
{
    struct Case { int main, sideChain, out; bool accepted; };
    // The accepted rows have one or two main channels, the same number out as in, and at most two
    // side-chain channels. Each refused row breaks at least one of these: 1 in and 2 out fails on
    // the mismatch alone.
    const Case CASES[] = {
        { 2, 0, 2, true }, { 2, 1, 2, true }, { 2, 2, 2, true },
        { 1, 0, 1, true }, { 1, 1, 1, true }, { 1, 2, 1, true },
        { 2, 3, 2, false }, { 1, 2, 2, false }, { 2, 2, 1, false },
        { 0, 2, 2, false }, { 2, 2, 0, false }, { 6, 0, 6, false }, { 3, 0, 3, false },
    };

    TWK::VX3QuillonProcessor processor;

    for (const auto& c : CASES)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout (c.main, c.sideChain, c.out)), c.accepted)
            << c.main << " in, " << c.sideChain << " side-chain, " << c.out << " out";

    // A layout without a side-chain bus at all.
    juce::AudioProcessor::BusesLayout plain;
    plain.inputBuses.add (juce::AudioChannelSet::stereo());
    plain.outputBuses.add (juce::AudioChannelSet::stereo());
    // Asks isBusesLayoutSupported directly, because checkBusesLayoutSupported also refuses a
    // layout whose number of buses differs from the processor's own, and this one has a single
    // input bus.
    EXPECT_TRUE (processor.isBusesLayoutSupported (plain));

    auto surround = layout (2, 0, 2);
    // Names the 5.1 speaker set outright, so that the refusal is tested for a real surround format
    // as well as for a bare count of six.
    surround.inputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    surround.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (processor.checkBusesLayoutSupported (surround));
}

TEST (ProcessorPreparation, FirstPreparationRecordsTheSetupAndLeavesTheLatencyAsReported)
{
    ObservedProcessor processor;
    LatencyListener listener;
    processor.addListener (&listener);

    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.getLastSampleRate(), 48000.0);
    EXPECT_EQ (processor.getLastBlockSize(), 512);
    // Two main channels plus two of side-chain: the count covers all input buses.
    EXPECT_EQ (processor.getLastNumInputChannels(), 4);
    EXPECT_EQ (processor.getLastNumOutputChannels(), 2);
    EXPECT_EQ (processor.engine->prepares, 1);
    // A first preparation has no earlier setup to differ from, so nothing needs to be sent again.
    EXPECT_FALSE (processor.isResendingAllParameters());
    EXPECT_TRUE (processor.isIgnoringNextProgramChange());
    EXPECT_EQ (processor.getLatencySamples(), 32);
    EXPECT_EQ (listener.latencyChanges, 0) << "reported since construction: an unchanged latency notifies nobody";

    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (processor.engine->prepares, 2) << "the engine is prepared every time";
    EXPECT_EQ (listener.latencyChanges, 0) << "the same latency at every rate";

    // The listener is declared after the processor and is destroyed first, so it must be taken off
    // before the test ends or the processor would keep a dangling pointer.
    processor.removeListener (&listener);
}

TEST (ProcessorPreparation, AChangedSetupMakesTheNextBlockResendEverything)
{
    struct Case { const char* what; double rate; int block; int sideChain; bool resend; };
    const Case CASES[] = {
        { "same setup", 48000.0, 512, 2, false },
        { "a rate one bit away", std::nextafter (48000.0, 1.0e6), 512, 2, true },   // the engine starts again
        { "smaller blocks", 48000.0, 256, 2, true },
        { "another rate", 44100.0, 512, 2, true },
        { "side-chain removed", 48000.0, 512, 0, true },
    };

    for (const auto& c : CASES)
    {
        // A new processor for each case, so that the setup compared with is the first preparation
        // below and not the one left by the previous case.
        ObservedProcessor processor;
        processor.prepareToPlay (48000.0, 512);

        processor.setBusesLayout (layout (2, c.sideChain, 2));
        processor.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (processor.isResendingAllParameters(), c.resend) << c.what;
    }
}

TEST (ProcessorPreparation, ARePrepareAHairAwayKeepsTheUserSettings)
{
    // A host that prepares again at a rate one bit away from the last (a rate it computed
    // rather than typed): the sound must stay the user's.
    const double firstRate = 48000.0, secondRate = std::nextafter (48000.0, 0.0);
    constexpr int blockSize = 256;

    auto userSettings = [] (TWK::VX3QuillonProcessor& processor)
    {
        auto& state = processor.getValueTreeState();
        state.getParameter ("Gain")->setValueNotifyingHost (0.9f);
        state.getParameter ("Ratio")->setValueNotifyingHost (1.0f);
        state.getParameter ("Output")->setValueNotifyingHost (0.3f);
    };

    auto render = [&] (TWK::VX3QuillonProcessor& processor, int blocks)
    {
        // Four channels, the main pair and the side-chain pair. Only the first two get the tone,
        // so the side-chain stays silent.
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> output;

        // The sample counter n restarts with each call, so separate renders get the same input and
        // can be compared sample for sample.
        for (int b = 0, n = 0; b < blocks; ++b)
        {
            buffer.clear();

            for (int i = 0; i < blockSize; ++i, ++n)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (0.05 * n));

            processor.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        return output;
    };

    TWK::VX3QuillonProcessor reprepared;
    userSettings (reprepared);
    reprepared.prepareToPlay (firstRate, blockSize);
    // The output is thrown away. These blocks give the engine a history and take the settings
    // through it once, so the second preparation has something to lose.
    render (reprepared, 4);
    reprepared.prepareToPlay (secondRate, blockSize);

    TWK::VX3QuillonProcessor fresh;   // the same settings, prepared once at the second rate
    userSettings (fresh);
    fresh.prepareToPlay (secondRate, blockSize);

    TWK::VX3QuillonProcessor defaults;
    defaults.prepareToPlay (secondRate, blockSize);

    const auto heard = render (reprepared, 8);
    // Bit for bit: both engines start from the same state and get the same values.
    EXPECT_EQ (heard, render (fresh, 8));
    // The control for the comparison above: if the settings had no effect on this signal, equal
    // outputs would prove nothing.
    EXPECT_NE (heard, render (defaults, 8)) << "the re-prepared engine sounds like the defaults";
}

TEST (ProcessorDelivery, OnlyMovesOfAtLeastOneTenThousandthReachTheEngine)
{
    ObservedProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (4, 64);
    juce::MidiBuffer midi;
    auto* gain = processor.getValueTreeState().getParameter ("Gain");

    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (processor.engine->deliveries.empty()) << "defaults are already in the engine";

    // 0.00005 away from the default of 0.5, half the threshold, so the engine hears nothing. The
    // next value, 0.5002, is 0.0002 away and goes out.
    gain->setValueNotifyingHost (0.50005f);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (processor.engine->deliveries.empty());

    gain->setValueNotifyingHost (0.5002f);
    processor.processBlock (buffer, midi);
    ASSERT_EQ (processor.engine->deliveries.size(), 1u);
    // 3 is Gain in the engine's index table, not its position in the host's list.
    EXPECT_EQ (processor.engine->deliveries[0].index, 3);
    EXPECT_FLOAT_EQ (processor.engine->deliveries[0].value, 0.5002f);

    // A new block size re-prepares the engine: all nine go out in index order, then nothing.
    processor.engine->deliveries.clear();
    processor.prepareToPlay (48000.0, 32);
    processor.processBlock (buffer, midi);
    // Asserted before the loop indexes the deliveries. The meter is not among the nine, because it
    // travels from the engine to the host.
    ASSERT_EQ (processor.engine->deliveries.size(), 9u);

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (processor.engine->deliveries[(size_t) i].index, i);

    processor.engine->deliveries.clear();
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (processor.engine->deliveries.empty());
}

TEST (ProcessorDelivery, BlocksPublishGainReductionWithoutGesturesAndOnlyWhenItMoves)
{
    struct GestureCounter final : public juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0, values = 0;
        float last = -1.0f;
        // Keeps a count as well as the last value, so that a repeated notification of an unchanged
        // value would still be noticed.
        void parameterValueChanged (int, float v) override            { ++values; last = v; }
        void parameterGestureChanged (int, bool starting) override    { ++(starting ? begins : ends); }
    };

    TWK::VX3QuillonProcessor processor;
    // Without side-chain channels the two-channel buffer below is enough.
    processor.setBusesLayout (layout (2, 0, 2));
    processor.prepareToPlay (48000.0, 512);
    processor.getValueTreeState().getParameter ("Gain")->setValueNotifyingHost (1.0f);

    GestureCounter counter;
    auto* meter = processor.getParameters()[0];
    meter->addListener (&counter);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    double stateBeforeLastBlock = -1.0;

    for (int block = 0; block < 40; ++block)
    {
        // Read ahead of processBlock, so after the loop it holds the state from before the
        // fortieth block. That is the value the block should have published, which puts the host's
        // meter one block behind the engine.
        stateBeforeLastBlock = processor.getDsp()->getHostMeterValue (0);

        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.9f * std::sin ((float) (block * 512 + i) * 0.02f)),
            buffer.setSample (1, i, buffer.getSample (0, i));

        processor.processBlock (buffer, midi);
    }

    // A meter is no edit: a gesture would make hosts record it, and costs JUCE's VST3 client a
    // lock on the audio thread.
    EXPECT_EQ (counter.begins, 0);
    EXPECT_EQ (counter.ends, 0);
    EXPECT_GE (counter.values, 1);
    // Forty blocks allow at most one notification each.
    EXPECT_LE (counter.values, 40);

    EXPECT_GT (meter->getValue(), 0.1f) << "a loud signal at full Gain shows on the host meter";
    EXPECT_EQ (meter->getValue(), (float) stateBeforeLastBlock) << "a block publishes the state it starts from";

    // With silence the reading settles, and a settled reading is not sent again.
    buffer.clear();

    // 400 blocks of 512 samples are 204800 samples, about 4.3 seconds at 48 kHz, against a default
    // Release of 1.00 second.
    for (int block = 0; block < 400; ++block)
        processor.processBlock (buffer, midi);

    // Taken only after the reading has had time to settle; any further notification in the next
    // ten blocks makes the counts differ.
    const int valuesWhenSettled = counter.values;

    for (int block = 0; block < 10; ++block)
        processor.processBlock (buffer, midi);

    EXPECT_EQ (counter.values, valuesWhenSettled);
    // The counter is destroyed before the processor, so the parameter must let go of it first.
    meter->removeListener (&counter);
}

TEST (ProcessorAudio, PrecisionPicksTheEngineOperation)
{
    ObservedProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    juce::MidiBuffer midi;

    juce::AudioBuffer<double> doubles (4, 128);
    doubles.clear();
    processor.processBlock (doubles, midi);
    EXPECT_EQ (processor.engine->doubleBlocks, 1);
    EXPECT_EQ (processor.engine->floatBlocks, 0);

    juce::AudioBuffer<float> floats (4, 128);
    floats.clear();
    processor.processBlock (floats, midi);
    EXPECT_EQ (processor.engine->floatBlocks, 1);
    // Still 1 after the float block: neither precision is routed through the other's engine
    // operation.
    EXPECT_EQ (processor.engine->doubleBlocks, 1);
    EXPECT_FALSE (processor.isIgnoringNextProgramChange()) << "the first block ends the swallowing of program changes";
}

TEST (ProcessorAudio, BypassBeforePreparationOnlyClearsChannelsAboveTheMainInput)
{
    ObservedProcessor processor;
    juce::AudioBuffer<float> buffer (4, 64);
    juce::MidiBuffer midi;

    for (int c = 0; c < 4; ++c)
        buffer.clear (c, 0, 64), juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 64);

    // One main channel in and one out, with a stereo side-chain in channels 1 and 2 of the buffer.
    processor.setBusesLayout (layout (1, 2, 1));
    processor.processBlockBypassed (buffer, midi);

    // Without a preparation the engine must not be asked for its bypass path.
    EXPECT_EQ (processor.engine->floatBypasses, 0);
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f) << "the main channel passes untouched";
    // The range to clear runs from the main input count up to the output count. Here both are 1,
    // so it is empty and the side-chain's samples stay in the buffer.
    EXPECT_EQ (buffer.getSample (1, 10), 0.5f) << "only channels below the output count are cleared";
    // Unlike a processed block, a bypassed one here leaves the swallowing of program changes in
    // force.
    EXPECT_TRUE (processor.isIgnoringNextProgramChange());
}

TEST (ProcessorAudio, BypassAfterPreparationRunsTheDelayedDryPath)
{
    ObservedProcessor processor;
    processor.setBusesLayout (layout (2, 0, 2));
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    juce::AudioBuffer<double> buffer (2, 64);

    // A ramp from 1 lets the delay be read off the values, and tells the first input sample from
    // the silence before it.
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, i + 1.0), buffer.setSample (1, i, -(i + 1.0));

    processor.processBlockBypassed (buffer, midi);

    EXPECT_EQ (processor.engine->doubleBypasses, 1);
    EXPECT_TRUE (processor.engine->deliveries.empty()) << "bypass delivers no parameters";
    // The dry path has to match the reported latency of 32 samples. Output 31 is still silence,
    // output 32 is input 0, which is 1, and output 63 on the right is input 31, which is -32.
    EXPECT_EQ (buffer.getSample (0, 31), 0.0);
    EXPECT_EQ (buffer.getSample (0, 32), 1.0);
    EXPECT_EQ (buffer.getSample (1, 63), -32.0);
}

TEST (ProcessorAudio, ProcessingAllocatesNothing)
{
    TWK::VX3QuillonProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> floats (4, 256);
    juce::AudioBuffer<double> doubles (4, 256);
    juce::MidiBuffer midi;
    auto& state = processor.getValueTreeState();

    // Buffers are created and filled before anything is counted, side-chain channels included.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            floats.setSample (c, i, 0.8f * std::sin (0.05f * (float) (i + c))), doubles.setSample (c, i, floats.getSample (c, i));

    int allocations = 0;

    for (int block = 0; block < 20; ++block)
    {
        // Moving every parameter makes each block deliver all of them and recompute the timing network.
        for (const char* id : { "Gain", "Ratio", "Attack", "Release", "Output" })
            state.getParameter (id)->setValueNotifyingHost ((float) ((block * 7) % 10) / 10.0f);

        state.getParameter ("Ext SC")->setValueNotifyingHost ((float) (block % 2));

        // Starts after the parameters are set, so allocations made while notifying listeners are
        // not charged to processing. It must live on the thread that calls processBlock, since it
        // counts that thread only.
        const ScopedAllocationCounter counter;
        processor.processBlock (floats, midi);
        processor.processBlock (doubles, midi);
        processor.processBlockBypassed (floats, midi);
        processor.processBlockBypassed (doubles, midi);
        allocations += counter.getCount();
    }

    EXPECT_EQ (allocations, 0);
}

TEST (ProcessorAudio, DenormalsAreFlushedInsideTheBlockAndRestoredAfter)
{
    ObservedProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (4, 64);
    buffer.clear();
    juce::MidiBuffer midi;

    const auto before = floatingPointControl();
    // If the modes were already set, the check inside the block would pass without the processor
    // doing anything.
    ASSERT_EQ (before & flushModes, 0u) << "this test runs without the modes set";

    processor.processBlock (buffer, midi);
    // Compared with the whole mask, so that setting only part of the modes is not enough.
    EXPECT_EQ (processor.engine->controlRegisterInBlock & flushModes, flushModes);
    EXPECT_EQ (floatingPointControl(), before) << "the host's modes come back after the block";
}

TEST (ProcessorPreparation, PreparedAgainItForgetsWhatItPlayed)
{
    // Hosts deactivate and activate a plug-in between runs (a stop, a latency change, an
    // export): from there it sounds the same whatever it played before, to the bit.
    auto render = [] (TWK::VX3QuillonProcessor& p, float level)
    {
        juce::AudioBuffer<float> buffer (4, 256), out (2, 256 * 40);
        juce::MidiBuffer midi;

        for (int block = 0; block < 40; ++block)
        {
            // Each channel gets its own level and pitch, from 0.9 at 0.01 radians a sample on the
            // first to 0.3 at 0.019 on the last. The buffer is refilled for each block because
            // processing overwrites it.
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, level * (0.9f - 0.2f * (float) c) * std::sin ((float) (block * 256 + i) * (0.01f + 0.003f * (float) c)));

            p.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, block * 256, buffer, c, 0, 256);
        }

        return out;
    };

    std::vector<juce::AudioBuffer<float>> outputs;

    // The two runs differ only in how loud the first render is. If anything of it survived the
    // second preparation, the final renders would differ.
    for (const float before : { 1.0f, 0.1f })
    {
        TWK::VX3QuillonProcessor p;
        p.setBusesLayout (layout (2, 2, 2));
        // In engine index order. Link at 0 and Ext SC at 1 are both away from their defaults, so
        // the side-chain input and unlinked channels take part.
        const float VALUES[] = { 1.0f, 0.3f, 0.0f, 0.83f, 0.35f, 0.4f, 0.6f, 0.45f, 1.0f };

        for (int i = 0; i < 9; ++i)
            p.getParameterForIndex (i)->setValueNotifyingHost (VALUES[i]);

        p.prepareToPlay (48000.0, 256);
        render (p, before);
        // Release and prepare with an unchanged rate and block size: the reset must not depend on
        // the setup having changed.
        p.releaseResources();
        p.prepareToPlay (48000.0, 256);
        outputs.push_back (render (p, 1.0f));
    }

    // Keeps the largest difference over both channels and all 10240 samples, so a failure reports
    // its size and not just that the outputs differ.
    float largest = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < outputs[0].getNumSamples(); ++i)
            largest = std::max (largest, std::abs (outputs[0].getSample (c, i) - outputs[1].getSample (c, i)));

    EXPECT_EQ (largest, 0.0f);
}
