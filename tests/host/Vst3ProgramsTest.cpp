#include "HostedPlugin.h"

#include <gtest/gtest.h>

using namespace TWK::Test;

TEST (PluginInVst3Host, ListsAndSelectsTheFactoryPrograms)
{
    juce::String error;
    auto plugin = loadVst3 (48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;

    const char* NAMES[] = { "Default", "GainRider", "Tight", "Punchy", "Smashed", "Presence", "Subtle" };
    ASSERT_EQ (plugin->getNumPrograms(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (plugin->getProgramName (i), NAMES[i]);

    plugin->setCurrentProgram (3);
    EXPECT_EQ (plugin->getCurrentProgram(), 3);
    EXPECT_EQ (plugin->getProgramName (plugin->getCurrentProgram()), "Punchy");
}

TEST (PluginInVst3Host, StateSavedFromOneInstanceRestoresIntoAnother)
{
    juce::String error;
    auto first = loadVst3 (48000.0, 256, error);
    auto second = loadVst3 (48000.0, 256, error);
    ASSERT_TRUE (first != nullptr && second != nullptr) << error;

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

    EXPECT_NEAR (findParameterByName (*second, "Gain")->getValue(), 0.83f, 1.0e-6f);
    EXPECT_EQ (findParameterByName (*second, "Limit")->getValue(), 0.0f);
}
