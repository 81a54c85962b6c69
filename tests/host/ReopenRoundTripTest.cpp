// A project reopened sounds as it was saved: a factory program chosen, every control then moved
// off it (the switches too, one of them left between Off and On as automation can leave it),
// saved, and opened again in a fresh instance, through JUCE's VST3 hosting and through the lilv
// host. The reopened instance holds the same values and renders the same audio, to the bit:
// both instances run the same code on the same input from the same state.

#include "AudioFiles.h"
#include "HostedPlugin.h"
#include "LilvHost.h"

#include <gtest/gtest.h>

#include <map>

using namespace TWK::Test;

namespace
{
constexpr int blockSize = 256;

/** The moves made after the program: every control away from "Punchy" (1, 1, 1, 1, 0.58,
    0.265, 0.09667, 0.201, 0), Limit left between Off and On. */
const std::map<std::string, float> EDITS = { { "Power", 1.0f }, { "Limit", 0.3f }, { "Link", 0.0f }, { "Gain", 0.83f },
                                             { "Ratio", 0.35f }, { "Attack", 0.4f }, { "Release", 0.6f },
                                             { "Output", 0.45f }, { "Ext SC", 1.0f } };

const char* const VST3_IDS[] = { "Power", "Limit", "Link", "Gain", "Ratio", "Attack", "Release", "Output", "Ext SC" };

/** Runs the drum signal (its two channels on the main input and, reversed, on the side-chain)
    through a hosted plug-in in blocks; the main output. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input)
{
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize), output (2, input.getNumSamples());
    juce::MidiBuffer midi;
    output.clear();   // a last part shorter than a block stays silent

    for (int start = 0; start + blockSize <= input.getNumSamples(); start += blockSize)
    {
        block.clear();

        for (int c = 0; c < juce::jmin (4, channels); ++c)
            block.copyFrom (c, 0, input, c < 2 ? c : 3 - c, start, blockSize);

        plugin.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, blockSize);
    }

    return output;
}

/** A parameter's value as the plug-in itself holds it: the value in its saved state. */
std::map<juce::String, juce::String> stateValues (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    std::map<juce::String, juce::String> values;

    if (const auto hostState = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
    {
        if (auto* component = hostState->getChildByName ("IComponent"))
        {
            juce::MemoryBlock chunk;
            chunk.fromBase64Encoding (component->getAllSubText());
            const auto text = juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9);

            if (const auto xml = juce::parseXML (text))
            {
                values["program"] = xml->getStringAttribute ("program");

                for (auto* child : xml->getChildIterator())
                    if (child->getStringAttribute ("id") != "Gain Reduction")
                        values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
            }
        }
    }

    return values;
}
} // namespace

TEST (ReopenRoundTrip, Vst3ProgramEditedSavedAndReopenedSoundsTheSame)
{
    juce::String error;
    auto original = loadVst3 (48000.0, blockSize, error);
    ASSERT_NE (original, nullptr) << error;
    original->prepareToPlay (48000.0, blockSize);
    const auto input = drumSignal (48000);

    // The program as a host selects it; the block after it delivers it.
    original->setCurrentProgram (3);
    render (*original, drumSignal (blockSize));

    for (const char* id : VST3_IDS)
        findParameterByName (*original, id)->setValue (EDITS.at (id));

    render (*original, drumSignal (blockSize));
    juce::MemoryBlock saved;
    original->getStateInformation (saved);
    const auto before = stateValues (*original);
    ASSERT_EQ (before.at ("program"), "3");
    EXPECT_NEAR (before.at ("Limit").getFloatValue(), 0.3f, 1.0e-6f);
    EXPECT_EQ (before.at ("Ext SC").getFloatValue(), 1.0f);

    // The reopened instance, as a host restores it: state first, then the program it had.
    auto reopened = loadVst3 (48000.0, blockSize, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->prepareToPlay (48000.0, blockSize);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    reopened->setCurrentProgram (3);
    render (*reopened, drumSignal (blockSize));

    EXPECT_EQ (stateValues (*reopened), before);

    // Both start the render from the same running state: a fresh preparation of each.
    for (auto* plugin : { original.get(), reopened.get() })
    {
        plugin->releaseResources();
        plugin->prepareToPlay (48000.0, blockSize);
    }

    const auto first = render (*original, input);
    const auto second = render (*reopened, input);
    EXPECT_GT (largestDifference (first, input), 0.05f) << "the plug-in is in the path";
    EXPECT_EQ (largestDifference (first, second), 0.0f);
}

TEST (ReopenRoundTrip, Lv2PresetEditedSavedAndReopenedSoundsTheSame)
{
    const auto bundle = BuiltArtefacts::lv2().getFullPathName().toStdString();
    const auto uri = BuiltArtefacts::lv2Uri().toStdString();
    const auto input = drumSignal (48000);

    auto renderSession = [&] (TWK::LilvHost::Session& session)
    {
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        output.clear();

        for (int start = 0; start + blockSize <= input.getNumSamples(); start += blockSize)
        {
            for (int c = 0; c < session.getNumAudioInputs(); ++c)
                juce::FloatVectorOperations::copy (session.audioInput (c), input.getReadPointer (c < 2 ? c : 3 - c, start), blockSize);

            session.run (blockSize);

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::copy (output.getWritePointer (c, start), session.audioOutput (c), blockSize);
        }

        return output;
    };

    TWK::LilvHost::Session original (uri, bundle, 48000.0, blockSize);
    original.loadPreset ("Punchy");
    const std::map<std::string, std::string> SYMBOLS = { { "Power", "power" }, { "Limit", "limit" }, { "Link", "link" },
                                                         { "Gain", "gain" }, { "Ratio", "ratio" }, { "Attack", "attack" },
                                                         { "Release", "release" }, { "Output", "output" }, { "Ext SC", "ext_sc" } };

    for (const auto& [name, symbol] : SYMBOLS)
        original.setControl (symbol, EDITS.at (name));

    original.activate();
    renderSession (original);
    const auto saved = original.saveState();

    TWK::LilvHost::Session reopened (uri, bundle, 48000.0, blockSize);
    reopened.restoreState (saved);

    for (const auto& [name, symbol] : SYMBOLS)
        EXPECT_EQ (reopened.getControl (symbol), EDITS.at (name)) << symbol;

    // Both from a fresh activation: the first block settles each on its values.
    original.deactivate();
    original.activate();
    reopened.activate();
    const auto first = renderSession (original);
    const auto second = renderSession (reopened);
    EXPECT_GT (largestDifference (first, input), 0.05f) << "the plug-in is in the path";
    EXPECT_EQ (largestDifference (first, second), 0.0f);
}
