#include "AudioFiles.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace TWK::Test;

namespace
{
/** Runs lilv_apply on the built bundle alone over `input` into `output`, with any further options. */
juce::String applyBuiltBundle (const juce::File& input, const juce::File& output, const juce::StringArray& options, int& exitCode)
{
    juce::StringArray command { BuiltArtefacts::lilvApply().getFullPathName(), BuiltArtefacts::lv2Uri(), input.getFullPathName(),
                                output.getFullPathName(), "--bundle", BuiltArtefacts::lv2().getFullPathName() };
    command.addArray (options);
    return runHostProgram (command, exitCode);
}

/** A second of stereo drum-like bursts in a WAV file. */
juce::File writeTestSignal (const juce::File& folder)
{
    return writeWav (drumSignal(), folder.getChildFile ("session-input.wav"));
}
} // namespace

class Lv2Session : public ::testing::Test
{
protected:
    juce::TemporaryFile folderFile;
    juce::File folder = folderFile.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

TEST_F (Lv2Session, TheLilvHostRunsTheBuiltBundleNotAnInstalledCopy)
{
    // An installed copy of the plug-in, as on LV2_PATH after an earlier install, whose library
    // is gone: a host that took it instead of the build's bundle could not run.
    const auto installed = folder.getChildFile ("installed");
    const auto copy = installed.getChildFile (BuiltArtefacts::lv2().getFileName());
    ASSERT_TRUE (copy.createDirectory());
    ASSERT_TRUE (copy.getChildFile ("manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<"
                                                                     + BuiltArtefacts::lv2Uri() + "> a lv2:Plugin ; lv2:binary <libQuillonVX3.so> .\n"));
    const auto input = writeTestSignal (folder);
    const auto output = folder.getChildFile ("out.wav");
    int exitCode = 0;

    const juce::StringArray command { BuiltArtefacts::lilvApply().getFullPathName(), BuiltArtefacts::lv2Uri(),
                                      input.getFullPathName(), output.getFullPathName() };
    auto log = runHostProgram (command, exitCode, installed);
    ASSERT_NE (exitCode, 0) << "searching LV2_PATH finds the copy: " << log;

    auto withBundle = command;
    withBundle.addArray ({ "--bundle", BuiltArtefacts::lv2().getFullPathName() });
    log = runHostProgram (withBundle, exitCode, installed);
    std::cout << log;
    ASSERT_EQ (exitCode, 0) << log;
    EXPECT_TRUE (log.contains ("lilv_apply: loaded " + BuiltArtefacts::lv2Library().getFullPathName())) << log;
}

TEST_F (Lv2Session, BundleInALilvHostMatchesTheRendererSampleForSample)
{
    const auto input = writeTestSignal (folder);
    const auto viaLv2 = folder.getChildFile ("lv2.wav");
    const auto viaRenderer = folder.getChildFile ("renderer.wav");
    int exitCode = 0;

    const auto lv2Output = applyBuiltBundle (input, viaLv2, { "--block", "256" }, exitCode);
    ASSERT_EQ (exitCode, 0) << lv2Output;

    // The session host does not compensate latency; neither does the renderer with --raw.
    const auto renderOutput = runHostProgram ({ BuiltArtefacts::renderer().getFullPathName(), input.getFullPathName(),
                                     viaRenderer.getFullPathName(), "--raw", "--block", "256" }, exitCode);
    ASSERT_EQ (exitCode, 0) << renderOutput;

    const auto a = readWav (viaLv2), b = readWav (viaRenderer);
    ASSERT_EQ (a.getNumChannels(), 2);
    ASSERT_EQ (b.getNumChannels(), 2);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

    // The same engine on the same float samples: equal to float precision.
    EXPECT_LE (largestDifference (a, b), 1.0e-6f);
    EXPECT_GT (a.getMagnitude (0, 0, a.getNumSamples()), 0.1f) << "the plug-in produced sound";
}

TEST_F (Lv2Session, APresetLoadedBeforeTheFirstBlockIsApplied)
{
    const auto input = writeTestSignal (folder);
    const auto punchy = folder.getChildFile ("punchy.wav"), plain = folder.getChildFile ("plain.wav");
    const auto rendered = folder.getChildFile ("rendered-punchy.wav");
    int exitCode = 0;

    auto output = applyBuiltBundle (input, punchy, { "--preset", "Punchy" }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    output = applyBuiltBundle (input, plain, {}, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    output = runHostProgram ({ BuiltArtefacts::renderer().getFullPathName(), input.getFullPathName(), rendered.getFullPathName(),
                    "--raw", "--preset", "Punchy" }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    const auto a = readWav (punchy), b = readWav (plain), c = readWav (rendered);
    ASSERT_EQ (a.getNumSamples(), c.getNumSamples());
    EXPECT_GT (largestDifference (a, b), 0.1f) << "the preset changed the sound";

    // The preset's port values take effect from the first sample, as the renderer starts settled.
    EXPECT_LE (largestDifference (a, c), 1.0e-6f);
}

TEST_F (Lv2Session, AParameterTheHostSendsReachesTheEngine)
{
    // Power set off before the first block: the plug-in starts settled there and passes its
    // input, 32 samples late, from the first sample on. With Power on it compresses.
    const auto input = writeTestSignal (folder);
    const auto off = folder.getChildFile ("off.wav"), on = folder.getChildFile ("on.wav");
    int exitCode = 0;

    auto output = applyBuiltBundle (input, off, { "--set", "power=0" }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    output = applyBuiltBundle (input, on, {}, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    const auto dry = readWav (input), a = readWav (off), b = readWav (on);
    ASSERT_EQ (a.getNumSamples(), dry.getNumSamples());
    ASSERT_EQ (b.getNumSamples(), dry.getNumSamples());
    float offFromDry = 0.0f, onFromDry = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 32; i < a.getNumSamples(); ++i)
        {
            offFromDry = juce::jmax (offFromDry, std::abs (a.getSample (ch, i) - dry.getSample (ch, i - 32)));
            onFromDry = juce::jmax (onFromDry, std::abs (b.getSample (ch, i) - dry.getSample (ch, i - 32)));
        }
    }

    EXPECT_LE (offFromDry, 1.0e-5f);
    EXPECT_GT (onFromDry, 0.01f) << "with Power on the plug-in compresses";

    output = applyBuiltBundle (input, off, { "--set", "power" }, exitCode);
    EXPECT_NE (exitCode, 0) << "a setting without a value is refused: " << output;

    output = applyBuiltBundle (input, off, { "--set", "powr=0" }, exitCode);
    EXPECT_NE (exitCode, 0) << "a parameter the plug-in does not have is refused: " << output;
}

TEST_F (Lv2Session, AStateNestedTooDeepIsIgnoredAndTheSessionGoesOn)
{
    const auto input = writeTestSignal (folder);
    const auto kept = folder.getChildFile ("kept.txt"), other = folder.getChildFile ("other.txt");
    int exitCode = 0;

    // The session's own state, and one saved with other settings to show that restoring works.
    auto output = applyBuiltBundle (input, folder.getChildFile ("plain.wav"), { "--set", "gain=0.83", "--state-out", kept.getFullPathName() }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    output = applyBuiltBundle (input, folder.getChildFile ("other.wav"), { "--set", "gain=0.2", "--state-out", other.getFullPathName() }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    const auto keptState = kept.loadFileAsString(), otherState = other.loadFileAsString();
    ASSERT_TRUE (keptState.contains ("StateString>") && keptState != otherState) << keptState;

    // The same state, its block replaced by the deep one: the ports as kept, the block hostile.
    const auto blockStart = keptState.indexOf (keptState.indexOf ("StateString>"), "\"") + 1;
    const auto blockEnd = keptState.indexOf (blockStart, "\"");
    ASSERT_GT (blockEnd, blockStart) << keptState;
    const auto hostile = folder.getChildFile ("hostile.txt");
    ASSERT_TRUE (hostile.replaceWithText (keptState.substring (0, blockStart) + stateBlockNested (100000).toBase64Encoding()
                                          + keptState.substring (blockEnd)));

    // A restored state takes over the session; an ignored one leaves it sample for sample as it was.
    struct Case { const char* what; juce::File restored; juce::String expectedState; bool ignored; };
    const Case CASES[] = {
        { "a state saved with Gain 0.2", other, otherState, false },
        { "a state nested 100,000 levels deep", hostile, keptState, true },
    };

    for (const auto& c : CASES)
    {
        const auto after = folder.getChildFile ("after.txt"), audio = folder.getChildFile ("after.wav");
        output = applyBuiltBundle (input, audio, { "--set", "gain=0.83", "--state-in", c.restored.getFullPathName(),
                                                   "--state-out", after.getFullPathName() }, exitCode);
        ASSERT_EQ (exitCode, 0) << c.what << ": the host went down: " << output;
        EXPECT_EQ (after.loadFileAsString(), c.expectedState) << c.what;

        const auto heard = readWav (audio), plain = readWav (folder.getChildFile ("plain.wav"));
        ASSERT_EQ (heard.getNumSamples(), plain.getNumSamples()) << c.what;
        EXPECT_EQ (largestDifference (heard, plain) == 0.0f, c.ignored) << c.what;
        EXPECT_GT (heard.getMagnitude (0, heard.getNumSamples() / 2, heard.getNumSamples() / 2), 0.05f) << c.what << ": audio keeps flowing";
    }
}

TEST_F (Lv2Session, TheAudioSideOpensNoDisplayAndStartsNoThread)
{
    // A whole session without a UI: load, instantiate, activate, run, save and restore state,
    // unload. Hosts run plug-ins where there is no display, or one that may go away; with one
    // offered here (DISPLAY is set for these tests), none of it may be touched.
    ASSERT_NE (getenv ("DISPLAY"), nullptr) << "the check needs a display the plug-in could reach for";
    const auto input = writeTestSignal (folder);
    const auto state = folder.getChildFile ("state.ttl"), trace = folder.getChildFile ("trace.txt");
    int exitCode = 0;

    auto output = applyBuiltBundle (input, folder.getChildFile ("first.wav"), { "--state-out", state.getFullPathName() }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    juce::StringArray command { "strace", "-f", "-e", "trace=connect,clone,clone3", "-o", trace.getFullPathName(),
                                BuiltArtefacts::lilvApply().getFullPathName(), BuiltArtefacts::lv2Uri(), input.getFullPathName(),
                                folder.getChildFile ("second.wav").getFullPathName(), "--bundle", BuiltArtefacts::lv2().getFullPathName(),
                                "--state-in", state.getFullPathName(), "--state-out", state.getFullPathName() };
    output = runHostProgram (command, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    juce::StringArray calls;
    calls.addLines (trace.loadFileAsString());
    calls.removeEmptyStrings();

    for (const auto& call : calls)
    {
        EXPECT_FALSE (call.contains ("X11-unix") || call.contains ("htons(6000)")) << "an X connection: " << call;
        EXPECT_FALSE (call.contains ("clone")) << "a thread: " << call;
    }
}

TEST_F (Lv2Session, Lv2fileListsTheSevenFactoryPresets)
{
    int exitCode = 0;
    const auto listing = runHostProgram ({ "lv2file", "-L", BuiltArtefacts::lv2Uri() }, exitCode);
    ASSERT_EQ (exitCode, 0) << listing;

    for (const char* name : { "Default", "GainRider", "Tight", "Punchy", "Smashed", "Presence", "Subtle" })
        EXPECT_TRUE (listing.contains (juce::String ("Preset: ") + name)) << name << " missing from:\n" << listing;
}
