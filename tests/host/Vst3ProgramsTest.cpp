/*
 * Drives the built VST3 through JUCE's hosting and checks that program choices and parameter
 * values survive in the state a host would save. The tests load fresh instances, change them
 * through the host's side, and then look at two different places: the parameter objects the host
 * holds, and the plug-in's own saved values, which savedValue digs out of the host's state block.
 * The second view matters because the host's copies can lag behind the plug-in. Changes that
 * travel with audio need a prepared plug-in and a processed block before the state is read.
 */
#include "HostedPlugin.h"
#include "../common/MessagePump.h"

#include <gtest/gtest.h>

using namespace TWK::Test;

namespace
{
/** A parameter's value in the plug-in's saved state, read out of the VST3 host's wrapping. */
juce::String savedValue (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);

    // The result is null when the block is not in JUCE's binary XML form. The component pointer
    // below belongs to this tree, so hostState has to outlive its use.
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = hostState != nullptr ? hostState->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return {};

    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (component->getAllSubText());

    // Built with an explicit size because the chunk is binary around its XML and may hold zero
    // bytes. Searching for the tags avoids relying on the length of whatever precedes the text.
    const std::string bytes (static_cast<const char*> (chunk.getData()), chunk.getSize());
    const auto start = bytes.find ("<OK"), end = bytes.find ("</OK>");

    if (start == std::string::npos || end == std::string::npos)
        return {};

    // The 5 is the length of the closing tag: with the opening at byte 8 and the closing at byte
    // 500, 497 bytes are taken, up to and including byte 504.
    const auto xml = juce::parseXML (juce::String (bytes.substr (start, end + 5 - start)));

    if (xml == nullptr)
        return {};

    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");

    // An unknown id gives an empty string, as the failures above do; it reads as 0.0 through
    // getFloatValue, so the callers' comparisons with non-zero values fail rather than pass by
    // accident.
    return {};
}
} // namespace

TEST (PluginInVst3Host, ListsAndSelectsTheFactoryPrograms)
{
    juce::String error;
    auto plugin = loadVst3 (48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;

    const char* NAMES[] = { "Default", "GainRider", "Tight", "Punchy", "Smashed", "Presence", "Subtle" };
    ASSERT_EQ (plugin->getNumPrograms(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (plugin->getProgramName (i), NAMES[i]);

    // Programs count from zero, so 3 is the fourth name, Punchy.
    plugin->setCurrentProgram (3);
    EXPECT_EQ (plugin->getCurrentProgram(), 3);
    EXPECT_EQ (plugin->getProgramName (plugin->getCurrentProgram()), "Punchy");

    // A VST3 host hands the program change to the plug-in with the next block.
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < 4; ++i)
    {
        block.clear();
        plugin->processBlock (block, midi);
    }

    // What the host saves in its project is the plug-in's own state: Punchy's values.
    EXPECT_EQ (savedValue (*plugin, "Gain"), "1.0");
    // Compared exactly: the saved text has to parse back to the very same float.
    EXPECT_EQ (savedValue (*plugin, "Ratio").getFloatValue(), 0.58f);
    EXPECT_EQ (savedValue (*plugin, "Release").getFloatValue(), 0.09667f);

    // JUCE's VST3 hosting keeps its own copy of the parameter values and does not refresh it
    // after a program change made inside the plug-in, so those are not checked here.
}

TEST (PluginInVst3Host, StateSavedFromOneInstanceRestoresIntoAnother)
{
    juce::String error;
    auto first = loadVst3 (48000.0, 256, error);
    auto second = loadVst3 (48000.0, 256, error);
    ASSERT_TRUE (first != nullptr && second != nullptr) << error;

    // The first column is an index into IDS, stored as a float and cast back below: { 1, 0.27f }
    // sets Attack to 0.27.
    const float SETTINGS[][2] = { { 0, 0.83f }, { 1, 0.27f }, { 2, 0.12f } };
    const char* IDS[] = { "Gain", "Attack", "Output" };

    for (const auto& s : SETTINGS)
        findParameterByName (*first, IDS[(int) s[0]])->setValueNotifyingHost (s[1]);

    findParameterByName (*first, "Limit")->setValueNotifyingHost (0.0f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (const char* id : { "Power", "Limit", "Link", "Ext SC", "Gain", "Ratio", "Attack", "Release", "Output" })
        EXPECT_NEAR (findParameterByName (*second, id)->getValue(), findParameterByName (*first, id)->getValue(), 1.0e-6f) << id;

    // The loop above would also pass if neither instance had taken the settings, so two values are
    // checked against the numbers themselves.
    EXPECT_NEAR (findParameterByName (*second, "Gain")->getValue(), 0.83f, 1.0e-6f);
    EXPECT_EQ (findParameterByName (*second, "Limit")->getValue(), 0.0f);
}

TEST (PluginInVst3Host, AStateNestedTooDeepIsIgnoredAndTheSessionGoesOn)
{
    juce::String error;
    auto plugin = loadVst3 (48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;

    // Moved off its default of 0.5, so that finding 0.83 afterwards also rules out a reset to
    // defaults.
    findParameterByName (*plugin, "Gain")->setValueNotifyingHost (0.83f);
    juce::MemoryBlock before;
    plugin->getStateInformation (before);

    // The project as the host saved it, with the plug-in's own part replaced by the deep block.
    auto project = juce::AudioProcessor::getXmlFromBinary (before.getData(), (int) before.getSize());
    ASSERT_NE (project, nullptr);
    auto* component = project->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    // The old text must go first, since reading the element joins all its text and would mix the
    // two encodings. The component is part of project, so the change is in what copyXmlToBinary
    // writes.
    component->deleteAllTextElements();
    component->addTextElement (stateBlockNested (100000).toBase64Encoding());

    juce::MemoryBlock hostile;
    juce::AudioProcessor::copyXmlToBinary (*project, hostile);
    plugin->setStateInformation (hostile.getData(), (int) hostile.getSize());

    EXPECT_EQ (savedValue (*plugin, "Gain").getFloatValue(), 0.83f) << "the previous settings stay";

    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;
    float loudest = 0.0f;

    for (int b = 0; b < 8; ++b)
    {
        block.clear();

        // The phase runs on across blocks: block 0 ends at 0.05 * 255 = 12.75 and block 1 starts
        // at 12.8, so the sine has no jump at the seam.
        for (int i = 0; i < 256; ++i)
            block.setSample (0, i, 0.5f * std::sin (0.05f * (float) (b * 256 + i)));

        plugin->processBlock (block, midi);
        loudest = juce::jmax (loudest, block.getMagnitude (0, 0, 256));
    }

    // A tenth of the input's 0.5 peak, low enough to leave room for gain changes while still
    // telling sound from silence.
    EXPECT_GT (loudest, 0.05f) << "audio keeps flowing";
    EXPECT_TRUE (std::isfinite (loudest));
}

TEST (PluginInVst3Host, ASwitchLeftBetweenOffAndOnReopensAsTheHostLeftIt)
{
    juce::String error;
    auto first = loadVst3 (48000.0, 256, error);
    auto second = loadVst3 (48000.0, 256, error);
    ASSERT_TRUE (first != nullptr && second != nullptr) << error;
    first->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (juce::jmax (first->getTotalNumInputChannels(), first->getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;

    // One through the host's edit controller (no audio running), one through a block, as
    // automation reaches the plug-in.
    findParameterByName (*first, "Power")->setValue (0.29f);
    findParameterByName (*first, "Ext SC")->setValue (0.64f);
    block.clear();
    first->processBlock (block, midi);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    // These two read the plug-in's own state; the checks on the second instance read the host's
    // parameter objects, so a value rounded to 0 or 1 on either side would show.
    EXPECT_NEAR (savedValue (*first, "Power").getFloatValue(), 0.29f, 1.0e-6f);
    EXPECT_NEAR (savedValue (*first, "Ext SC").getFloatValue(), 0.64f, 1.0e-6f);

    second->setStateInformation (state.getData(), (int) state.getSize());
    auto* power = findParameterByName (*second, "Power");
    auto* extSc = findParameterByName (*second, "Ext SC");
    EXPECT_NEAR (power->getValue(), 0.29f, 1.0e-6f) << "the host reads back the value it saved";
    EXPECT_NEAR (extSc->getValue(), 0.64f, 1.0e-6f);
    // The text still names one of the two positions, 0.29 as Off and 0.64 as On, while the stored
    // value keeps its fraction.
    EXPECT_EQ (power->getCurrentValueAsText(), "Off");
    EXPECT_EQ (extSc->getCurrentValueAsText(), "On");
}
