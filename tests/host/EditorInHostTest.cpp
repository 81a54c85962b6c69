#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace TWK::Test;

namespace
{
using Loader = std::unique_ptr<juce::AudioPluginInstance> (*) (double, int, juce::String&);

struct EditorCase
{
    const char* format;
    Loader load;
    const char* guiSize;
    int width, height;   // the window the host gives the editor
};

void PrintTo (const EditorCase& c, std::ostream* os)   { *os << c.format << " at " << c.guiSize; }

const EditorCase EDITORCASES[] = {
    { "VST3", &loadVst3, "m",   1040, 148 },
    { "VST3", &loadVst3, "xl",  1560, 222 },
    { "VST3", &loadVst3, "xxl", 2080, 296 },
    { "LV2",  &loadLv2,  "m",   1040, 148 },
    { "LV2",  &loadLv2,  "xl",  1560, 222 },
    { "LV2",  &loadLv2,  "xxl", 2080, 296 },
};

/** The user's settings file lives under HOME: each case gets a home of its own. */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::String& guiSize)
    {
        previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        home = juce::File::createTempFile ("quillon-host-home");
        const auto settings = home.getChildFile (".config/TarnwickAudio/settings.json");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText ("{\"gui_size\": \"" + guiSize + "\"}");
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }

private:
    juce::String previous;
    juce::File home;
};

/** Shows a hosted editor on the desktop the way a host puts it in a window. */
struct ShownEditor
{
    explicit ShownEditor (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorIfNeeded())
    {
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            runMessagesUntil ([] { return false; });
        }
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

class EditorInHost : public ::testing::TestWithParam<EditorCase> {};

TEST_P (EditorInHost, OpensAtThePanelSizeTimesTheGuiSize)
{
    const auto& c = GetParam();
    const ScopedHome home (c.guiSize);

    juce::String error;
    auto plugin = c.load (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    const ShownEditor shown (*plugin);
    ASSERT_NE (shown.editor, nullptr);
    runMessagesUntil ([&] { return shown.editor->getWidth() == c.width; });
    EXPECT_EQ (shown.editor->getWidth(), c.width);
    EXPECT_EQ (shown.editor->getHeight(), c.height);
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorInHost, ::testing::ValuesIn (EDITORCASES));

class EditorCycles : public ::testing::TestWithParam<EditorCase> {};

TEST_P (EditorCycles, OpenAndCloseWhileAnotherThreadProcesses)
{
    const auto& c = GetParam();
    const ScopedHome home (c.guiSize);

    juce::String error;
    auto plugin = c.load (48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 256);

    auto* gain = findParameterByName (*plugin, "Gain");
    ASSERT_NE (gain, nullptr);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        const int numChannels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (numChannels, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (running)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample (ch, i, 0.8f * (random.nextFloat() - 0.5f));

            plugin->processBlock (block, midi);
            ++blocks;
        }
    });

    for (int cycle = 0; cycle < 6; ++cycle)
    {
        gain->setValueNotifyingHost (cycle % 2 == 0 ? 0.9f : 0.2f);
        const ShownEditor shown (*plugin);
        ASSERT_NE (shown.editor, nullptr) << "cycle " << cycle;
        EXPECT_EQ (shown.editor->getWidth(), c.width) << "cycle " << cycle;
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorCycles, ::testing::Values (EDITORCASES[0], EDITORCASES[3]));
