/*
 * Loads the built plug-in as VST3 and LV2 the way a host does, and checks its editor from the
 * outside: window size, opening and closing during audio processing, and the pixels on screen.
 * Each case first makes a home with its GUI size, then loads the plug-in, then shows an editor.
 * Locals are destroyed in the reverse order, so the editor goes before the plug-in and the plug-in
 * before the home. Window changes arrive through the message loop, which has to run before sizes
 * or pixels are read.
 */
#include "HostedPlugin.h"
#include "../common/MessagePump.h"
#include "../common/PrivateHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace TWK::Test;

namespace
{
// One plug-in format at one GUI size, with the loader function for that format.
struct EditorCase
{
    const char* format;
    Loader load;
    const char* guiSize;
    int width, height;   // the window the host gives the editor
};

// Lets GoogleTest name the case in a failure, for example "VST3 at xl".
void PrintTo (const EditorCase& c, std::ostream* os)   { *os << c.format << " at " << c.guiSize; }

// Sizes are the 1040 by 148 panel times the GUI scale: xl is 1.5, giving 1560 by 222, and xxl is
// 2, giving 2080 by 296. EditorCycles picks rows 0 and 3 by index, so reordering the rows changes
// what it runs.
const EditorCase EDITORCASES[] = {
    { "VST3", &loadVst3, "m",   1040, 148 },
    { "VST3", &loadVst3, "xl",  1560, 222 },
    { "VST3", &loadVst3, "xxl", 2080, 296 },
    { "LV2",  &loadLv2,  "m",   1040, 148 },
    { "LV2",  &loadLv2,  "xl",  1560, 222 },
    { "LV2",  &loadLv2,  "xxl", 2080, 296 },
};

/** The user's settings file lives under HOME: each case gets a home of its own, set to its GUI size. */
class ScopedHome : public PrivateHome
{
public:
    // Must be constructed before the plug-in is loaded and outlive it, so that the editor finds
    // this settings file and not the real user's.
    explicit ScopedHome (const juce::String& guiSize)
        : PrivateHome ("quillon-host-home")
    {
        writeSettings ("{\"gui_size\": \"" + guiSize + "\"}");
    }
};

/** Shows a hosted editor on the desktop the way a host puts it in a window. */
struct ShownEditor
{
    // createEditorIfNeeded may return null, so callers check editor before using it. The condition
    // passed to runMessagesUntil is never true, so messages are served for the whole wait and the
    // window can settle.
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

    // The caller owns an editor made by createEditorIfNeeded, and JUCE requires it to be deleted
    // before its processor. A ShownEditor must therefore be declared after the plug-in.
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
    // The final size may arrive some messages after the window appears, so this waits for the
    // width; the checks below then report the actual numbers if it never comes.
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

    // Shared by both threads, hence atomic: the test clears running to stop the loop, and blocks
    // proves that audio was really processed.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        // processBlock works in place, so the buffer needs room for whichever is larger, the
        // inputs or the outputs.
        const int numChannels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (numChannels, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (running)
        {
            // Refilled on each pass because processBlock overwrites it with output. The noise lies
            // between -0.4 and 0.4, and the fixed seed makes it the same on each run.
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample (ch, i, 0.8f * (random.nextFloat() - 0.5f));

            plugin->processBlock (block, midi);
            ++blocks;
        }
    });

    for (int cycle = 0; cycle < 6; ++cycle)
    {
        // Changes a parameter while the other thread is processing, alternating 0.9 and 0.2 so
        // that each cycle brings a new value. The editor opened next closes again at the end of
        // the cycle.
        gain->setValueNotifyingHost (cycle % 2 == 0 ? 0.9f : 0.2f);
        const ShownEditor shown (*plugin);
        ASSERT_NE (shown.editor, nullptr) << "cycle " << cycle;
        EXPECT_EQ (shown.editor->getWidth(), c.width) << "cycle " << cycle;
    }

    // The thread must have finished before releaseResources, which must not run alongside
    // processBlock.
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    plugin->releaseResources();
}

// Takes the two "m" rows, one for each format. The screen test further down belongs to this suite
// too and relies on that size, as its knob rectangle is in unscaled panel pixels.
INSTANTIATE_TEST_SUITE_P (Formats, EditorCycles, ::testing::Values (EDITORCASES[0], EDITORCASES[3]));

//==============================================================================
namespace
{
/** What the screen shows in a rectangle, read back from the display the way a screenshot is. */
juce::Image grabScreen (juce::Rectangle<int> area)
{
    // Runs ImageMagick's import on the root window, cropped to an area such as 74x74+282+73. The
    // result is an invalid image if the tool cannot start, takes longer than 20 seconds or leaves
    // nothing readable, so callers check isValid.
    const auto file = juce::File::createTempFile (".png");
    juce::ChildProcess grab;
    const juce::StringArray command { "import", "-silent", "-window", "root", "-crop",
                                      juce::String (area.getWidth()) + "x" + juce::String (area.getHeight())
                                          + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                      "+repage", file.getFullPathName() };

    if (! grab.start (command) || ! grab.waitForProcessToFinish (20000))
        return {};

    auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    return image;
}

/** Mean absolute colour difference, 0 to 255. */
double difference (const juce::Image& a, const juce::Image& b)
{
    // Walks the size of a, so b must be at least as large. Dividing by three channels per pixel
    // keeps the result between 0 and 255.
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            sum += std::abs (pa.getRed() - pb.getRed()) + std::abs (pa.getGreen() - pb.getGreen())
                 + std::abs (pa.getBlue() - pb.getBlue());
        }

    return sum / (3.0 * a.getWidth() * a.getHeight());
}

/** A knob frame as the panel draws it: the 148-pixel frame at half size over black. */
juce::Image knobFrame (const juce::Image& strip, int frame)
{
    juce::Image image (juce::Image::RGB, 74, 74, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    // Frames are stacked vertically in the strip, so frame 50 starts at y = 50 * 148 = 7400.
    g.drawImage (strip, 0, 0, 74, 74, 0, frame * 148, 148, 148);
    return image;
}
} // namespace

TEST_P (EditorCycles, WindowShowsTheParametersValues)
{
    const auto& c = GetParam();

    const ScopedHome home (c.guiSize);
    const auto strip = juce::ImageFileFormat::loadFrom (juce::File (QUILLON_RESOURCES_DIR).getChildFile ("images/KnobGain.png"));
    ASSERT_TRUE (strip.isValid());

    juce::String error;
    auto plugin = c.load (48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* gain = findParameterByName (*plugin, "Gain");
    ASSERT_NE (gain, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;

    // The gain knob's frame, read off the screen, for three settings: 0 (frame 0), 0.5 (50) and 1 (100).
    const int FRAMES[] = { 0, 50, 100 };

    for (int expected : FRAMES)
    {
        // Frames 0 to 100 map directly to the normalised value: frame 50 is 0.5.
        gain->setValueNotifyingHost ((float) expected / 100.0f);
        block.clear();
        plugin->processBlock (block, midi);   // an LV2 plug-in hears its controls when it runs
        const ShownEditor shown (*plugin);
        ASSERT_NE (shown.editor, nullptr);
        shown.editor->setTopLeftPosition (40, 40);

        // The plug-in paints its window in its own time (an LV2 UI hears the value through the
        // host first): look until the knob shows the value, or for about ten seconds.
        int nearest = -1;

        for (int look = 0; look < 10 && nearest != expected; ++look)
        {
            runMessagesUntil ([] { return false; });
            // The rectangle is the gain knob's place inside the editor, moved by the editor's
            // actual screen position, so it still fits if the window manager put the window
            // somewhere else.
            const auto knobOnScreen = grabScreen (juce::Rectangle<int> (242, 33, 74, 74) + shown.editor->getScreenPosition());
            ASSERT_TRUE (knobOnScreen.isValid()) << "the screen could not be read";

            double nearestDifference = 1.0e9;

            // Compares the screen with eleven frames, 0 to 100 in steps of ten, and keeps the
            // closest. Picking the nearest avoids a fixed tolerance for small drawing differences.
            for (int frame = 0; frame <= 100; frame += 10)
                if (const double d = difference (knobOnScreen, knobFrame (strip, frame)); d < nearestDifference)
                    nearestDifference = d, nearest = frame;
        }

        if (nearest != expected)
        {
            // Keeps what the screen showed, for whoever reads the failure.
            const auto shot = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("quillon-hosted-editor", ".png");
            // The margin of 20 pixels shows what surrounds the window, which helps to tell a
            // covered or misplaced editor from a wrong knob.
            const auto screen = grabScreen (shown.editor->getScreenBounds().expanded (20));
            juce::FileOutputStream out (shot);
            juce::PNGImageFormat().writeImageToStream (screen, out);
            // ADD_FAILURE does not end the test, so the remaining settings are still tried.
            ADD_FAILURE() << "the knob on screen looks like frame " << nearest << ", not " << expected
                          << "; the window is in " << shot.getFullPathName();
        }
    }
}
