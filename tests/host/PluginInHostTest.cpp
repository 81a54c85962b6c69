#include "HostedPlugin.h"
#include "../common/BusLayouts.h"
#include "../common/MessagePump.h"

#include <gtest/gtest.h>

using namespace TWK::Test;

namespace
{
struct Format
{
    const char* name;
    Loader load;
    juce::File (*library)();
    const char* entryPoint;   // what a host looks the library up by
};

const Format FORMATS[] = { { "VST3", &loadVst3, &BuiltArtefacts::vst3Library, "GetPluginFactory" },
                           { "LV2", &loadLv2, &BuiltArtefacts::lv2Library, "lv2_descriptor" } };

/** The names a library exports, one per line, as binutils' nm lists them (mangled). */
juce::StringArray exportedNames (const juce::File& library)
{
    juce::ChildProcess nm;
    juce::StringArray names;

    if (nm.start (juce::StringArray { "nm", "-D", "--defined-only", "--format=just-symbols", library.getFullPathName() }))
        names.addLines (nm.readAllProcessOutput());

    names.removeEmptyStrings();
    return names;
}

void PrintTo (const Format& format, std::ostream* os)   { *os << format.name; }
} // namespace

class PluginInHost : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = GetParam().load (rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }
};

TEST_P (PluginInHost, RunsTheLibraryOfTheBuildUnderTest)
{
    // A copy installed in ~/.lv2 or ~/.vst3 by an earlier build must not stand in for this one.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto loaded = loadedPluginLibraries();
    const juce::StringArray built { BuiltArtefacts::vst3Library().getFullPathName(), BuiltArtefacts::lv2Library().getFullPathName() };

    EXPECT_TRUE (loaded.contains (GetParam().library().getFullPathName())) << loaded.joinIntoString (", ");

    for (const auto& library : loaded)
        EXPECT_TRUE (built.contains (library)) << library << " is not a library of the build under test";
}

TEST_P (PluginInHost, ExportsItsEntryPointsAndNothingOfTheEngine)
{
    // An exported engine function could be bound by the host to another plug-in's function of
    // the same name, and every call to it would take a detour through the PLT.
    const auto names = exportedNames (GetParam().library());

    EXPECT_TRUE (names.contains (GetParam().entryPoint)) << names.joinIntoString (" ");

    for (const auto& name : names)
        EXPECT_FALSE (name.contains ("3TWK")) << name << " is exported";
}

TEST_P (PluginInHost, ShowsItsNameMakerAndParametersInOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Quillon VX-3");
    EXPECT_EQ (description.manufacturerName, "Tarnwick Audio");

    // A VST3 host sees the knob positions; JUCE's LV2 host scales each port's range onto 0..1,
    // and the ports carry the panel's units: Attack's 2.83863 ms within 0.2..20 ms, Release's
    // 1 s within 0.1..2 s, Output's -3.0512 dB within -24..18 dB.
    struct Expected { const char* name; float vst3Default, lv2Default; };
    const Expected EXPECTED[] = { { "Gain Reduction", 0.0f, 0.0f }, { "Power", 1.0f, 1.0f }, { "Limit", 1.0f, 1.0f },
                                  { "Link", 1.0f, 1.0f }, { "Ext SC", 0.0f, 0.0f }, { "Gain", 0.5f, 0.5f }, { "Ratio", 0.0f, 0.0f },
                                  { "Attack", 0.5f, (2.83863f - 0.2f) / 19.8f }, { "Release", 0.5f, 0.9f / 1.9f },
                                  { "Output", 0.611f, (24.0f - 3.0512f) / 42.0f } };

    // VST3 hosts list parameters in the plug-in's order, the gain-reduction meter first. An LV2
    // host lists its input control ports, each looked up here by name; the meter is an output
    // port there, which hosts draw as a meter and never offer for writing or automation.
    const bool isVst3 = juce::String (GetParam().name) == "VST3";
    const auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), isVst3 ? 10 : 9);

    if (! isVst3)
        EXPECT_EQ (findParameterByName (*plugin, "Gain Reduction"), nullptr);

    for (int i = isVst3 ? 0 : 1; i < 10; ++i)
    {
        auto* parameter = isVst3 ? parameters[i] : findParameterByName (*plugin, EXPECTED[i].name);
        ASSERT_NE (parameter, nullptr) << EXPECTED[i].name;
        EXPECT_EQ (parameter->getName (64), juce::String (EXPECTED[i].name)) << "position " << i;
        const float expected = isVst3 ? EXPECTED[i].vst3Default : EXPECTED[i].lv2Default;
        EXPECT_NEAR (parameter->getDefaultValue(), expected, 1.0e-5) << EXPECTED[i].name;
        EXPECT_NEAR (parameter->getValue(), expected, 1.0e-5) << EXPECTED[i].name;
    }
}

TEST_P (PluginInHost, ReportsThirtyTwoSamplesOfLatencyAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto plugin = load (rate, 256);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 256);

        // LV2 reports latency through an output port, which the host reads after a block.
        juce::AudioBuffer<float> block (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 256);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);

        // The plug-in announces its latency to the host, which takes it on its message thread.
        runMessagesUntil ([&] { return plugin->getLatencySamples() == 32; });

        EXPECT_EQ (plugin->getLatencySamples(), 32) << rate;
        plugin->releaseResources();
    }
}

TEST (PluginInVst3Host, AcceptsItsLayoutsAndRefusesOthers)
{
    // An LV2 plug-in's ports are fixed in its bundle, so only a VST3 host negotiates layouts.
    juce::String error;
    auto plugin = loadVst3 (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    struct Case { int main, sideChain, out; bool accepted; };
    const Case CASES[] = { { 2, 2, 2, true }, { 2, 0, 2, true }, { 1, 1, 1, true }, { 1, 0, 1, true },
                           { 1, 0, 2, false }, { 2, 0, 1, false }, { 6, 0, 6, false } };

    for (const auto& c : CASES)
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout (c.main, c.sideChain, c.out)), c.accepted)
            << c.main << " in, " << c.sideChain << " side-chain, " << c.out << " out";
}

TEST_P (PluginInHost, AnImpulseComesOutThirtyTwoSamplesLate)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 512);
    buffer.clear();
    buffer.setSample (0, 100, 0.25f);
    buffer.setSample (1, 100, 0.25f);

    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    const auto* out = buffer.getReadPointer (0);
    const int peak = (int) std::distance (out, std::max_element (out, out + 512, [] (float a, float b)
                                                                  { return std::abs (a) < std::abs (b); }));
    EXPECT_EQ (peak, 132) << GetParam().name;
    EXPECT_GT (std::abs (out[132]), 0.2f);
}

TEST (PluginInVst3Host, ParameterTextsComeFromThePanelTables)
{
    // VST3 asks the plug-in for its texts; LV2 has no such call.
    juce::String error;
    auto plugin = loadVst3 (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto* gain = findParameterByName (*plugin, "Gain");
    auto* output = findParameterByName (*plugin, "Output");
    ASSERT_TRUE (gain != nullptr && output != nullptr);

    EXPECT_EQ (gain->getText (0.5f, 64), "0.00 dB");
    EXPECT_EQ (output->getText (0.0f, 64), "-oo");
    EXPECT_EQ (output->getText (1.0f, 64), "18.00 dB");
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginInHost, ::testing::ValuesIn (FORMATS),
                          [] (const auto& info) { return std::string (info.param.name); });
