/*
 * Drives the renderer from its command line down to the files it writes, with no fixed audio on
 * disk. Argument tests call the parsers alone. The file tests build their inputs in a Scratch
 * folder, push a command line through Scratch::run, and judge the exit code, the error text and
 * the WAV that comes out. Inputs with false headers come from RawWav, whose fields are overwritten
 * after the file is built. The last two groups skip the command line and test the plot's tick
 * arithmetic and its drawn pixels directly.
 */
#include "OfflineRenderer.h"
#include "PlotAxes.h"
#include "RawWav.h"
#include "RenderOptions.h"
#include "RenderPlot.h"
#include "RenderSession.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include <unistd.h>

using namespace TWK::Render;

namespace
{
/** Splits a command line the way a shell does for these simple cases: spaces, and quotes that group. */
juce::StringArray words (const juce::String& line)
{
    // The tokeniser groups by quotes but leaves them in the token, so "Ext SC=1" arrives still
    // wearing its quotes until the loop below strips them.
    auto tokens = juce::StringArray::fromTokens (line.trim(), " ", "\"");

    for (auto& token : tokens)
        token = token.unquoted();

    // Two spaces in a row yield an empty token, which the parser would otherwise see as an
    // argument.
    tokens.removeEmptyStrings();
    return tokens;
}

// Each channel is the same sine shifted by one radian, so channels differ from one another. A step
// of 0.03 radians per sample is about 229 Hz at 48 kHz. No sample exceeds the amplitude.
juce::AudioBuffer<float> tone (int channels, int length, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, amplitude * std::sin (0.03f * (float) i + (float) c));

    return audio;
}

/** A scratch folder with WAV files written by the renderer's own writer. */
struct Scratch
{
    // Must be declared before folder, which is initialised from it. On destruction the body of
    // ~Scratch runs first, so the folder and its contents are gone before this member is
    // destroyed.
    juce::TemporaryFile folderFile;
    juce::File folder = folderFile.getFile();

    Scratch()   { folder.createDirectory(); }
    ~Scratch()  { folder.deleteRecursively(); }

    // A failed write is reported but does not stop the test, and the file is returned either way.
    juce::File wav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate = 48000.0)
    {
        const auto file = folder.getChildFile (name);
        juce::String error;
        EXPECT_TRUE (writeFloatWav (file, audio, rate, error)) << error;
        return file;
    }

    // Runs one command line and returns 2 if the arguments do not parse, otherwise the code from
    // runRenderer. The errors string is replaced on each call, with the parser's reason or with
    // what the renderer wrote to its error stream. What goes to the normal output stream is
    // dropped.
    int run (const juce::String& arguments, std::string& errors)
    {
        auto args = words (arguments);

        // An argument that begins with '@' becomes a full path in the scratch folder, so
        // "@out.wav" never depends on the working directory. An '@' further inside an argument is
        // left alone.
        for (auto& a : args)
            if (a.startsWith ("@"))
                a = folder.getChildFile (a.substring (1)).getFullPathName();

        const auto parsed = parseArguments (args);

        if (! parsed.options)
        {
            errors = parsed.error.toStdString();
            return 2;
        }

        std::ostringstream out, err;
        const int code = runRenderer (*parsed.options, out, err);
        errors = err.str();
        return code;
    }
};
} // namespace

// Only the parser runs here, so the named files need not exist. The limits are tested from both
// sides: 0 and -4 fall below the smallest block, and 65537 is one past the largest. The value nan
// needs its own case because it compares false with both ends of 0..1.
TEST (RenderArguments, BadArgumentsGetAOneLineReason)
{
    struct Case { const char* arguments; const char* reasonContains; };
    const Case CASES[] = {
        { "in.wav", "need an input and an output" },
        { "a.wav b.wav c.wav", "unexpected argument 'c.wav'" },
        { "a.wav b.wav --block 0", "at least 1" },
        { "a.wav b.wav --block -4", "at least 1" },
        { "a.wav b.wav --block many", "whole number" },
        { "a.wav b.wav --block 65537", "at most 65536" },
        { "a.wav b.wav --block 999999999", "at most 65536" },
        { "a.wav b.wav --block", "--block needs a number" },
        { "a.wav b.wav --set Gain", "ID=VALUE" },
        { "a.wav b.wav --set Gain=loud", "not a number" },
        { "a.wav b.wav --set Gain=1.5", "must lie in 0..1" },
        { "a.wav b.wav --set Gain=-0.1", "must lie in 0..1" },
        { "a.wav b.wav --set Gain=nan", "not a number" },
        { "a.wav b.wav --set =0.5", "parameter ID" },
        { "a.wav b.wav --sidechain", "--sidechain needs" },
        { "a.wav b.wav --frobnicate", "unknown option --frobnicate" },
    };

    for (const auto& c : CASES)
    {
        const auto parsed = parseArguments (words (c.arguments));
        EXPECT_FALSE (parsed.options.has_value()) << c.arguments;
        EXPECT_TRUE (parsed.error.contains (c.reasonContains)) << c.arguments << " -> " << parsed.error;
        // The reason carries no line break of its own, even at its end.
        EXPECT_FALSE (parsed.error.containsChar ('\n')) << c.arguments;
    }
}

// Options follow the two file names in mixed order, and the settings must keep the order they were
// given in. The quoted setting shows that a parameter ID may contain a space.
TEST (RenderArguments, GoodArgumentsAreTakenInOrder)
{
    const auto parsed = parseArguments (words ("in.wav out.wav --set Gain=0.7 --set \"Ext SC=1\" --block 64 --double --raw --preset Punchy"));
    ASSERT_TRUE (parsed.options.has_value()) << parsed.error;

    const auto& o = *parsed.options;
    EXPECT_EQ (o.action, RenderOptions::Action::render);
    EXPECT_EQ (o.input.getFileName(), "in.wav");
    EXPECT_EQ (o.output.getFileName(), "out.wav");
    ASSERT_EQ (o.settings.size(), 2u);
    EXPECT_EQ (o.settings[0].first, "Gain");
    EXPECT_FLOAT_EQ (o.settings[0].second, 0.7f);
    EXPECT_EQ (o.settings[1].first, "Ext SC");
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_TRUE (o.doublePrecision && o.raw);
    EXPECT_EQ (o.preset, "Punchy");

    EXPECT_EQ (parseArguments (words ("in.wav out.wav --block 65536")).options->blockSize, 65536) << "the largest block";
    // No arguments at all is a valid call that selects the demo, not an error.
    EXPECT_EQ (parseArguments ({}).options->action, RenderOptions::Action::demo);
    EXPECT_EQ (parseArguments ({ "--list-presets" }).options->action, RenderOptions::Action::listPresets);
}

// A shell hands over whatever bytes it was given; juce::String would misread any that are not
// UTF-8 (and write past its own buffer doing so), so such an argument is refused by position.
TEST (RenderArguments, AnArgumentThatIsNotUtf8IsRefusedBeforeJuceReadsIt)
{
    struct Case { const char* what; const char* bytes; };
    // Each entry breaks one UTF-8 rule. The overlong pair c0 8a carries the bits of 0x0a, a line
    // feed that must be one byte; ed a0 80 works out to U+D800; f4 90 80 80 works out to U+110000,
    // one past the last code point.
    const Case CASES[] = {
        { "a lead byte without its continuation", "\xd6\x1f.wav" }, { "a lone continuation byte", "\x80" },
        { "a lead byte followed by another, which decodes to an early end", "in\xe0\xe0-and-a-long-tail-after-it.wav" },
        { "an overlong line break", "\xc0\x8a" }, { "a character cut short", "out\xe2\x82" },
        { "a surrogate half", "\xed\xa0\x80" }, { "past U+10FFFF", "\xf4\x90\x80\x80" }, { "a byte UTF-8 never uses", "\xff" },
    };

    for (const auto& c : CASES)
    {
        // Entry 0 is the program name, so the bad bytes at index 2 are what the message calls
        // argument 2.
        const char* argv[] = { "quillon-render", "in.wav", c.bytes, "--raw" };
        const auto parsed = parseCommandLine (4, argv);
        EXPECT_FALSE (parsed.options.has_value()) << c.what;
        EXPECT_EQ (parsed.error, "argument 2 is not valid UTF-8 text") << c.what;
    }

    // The counterpart that must pass: sequences of two, three and four bytes reach the file names
    // unchanged.
    const char* argv[] = { "quillon-render", "\xc3\xa9t\xc3\xa9.wav", "\xe2\x82\xac\xf0\x9f\x98\x80.wav", "--block", "64" };
    const auto parsed = parseCommandLine (5, argv);
    ASSERT_TRUE (parsed.options.has_value()) << parsed.error;
    EXPECT_EQ (parsed.options->input.getFileName(), juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9.wav"));
    EXPECT_EQ (parsed.options->output.getFileName(), juce::String::fromUTF8 ("\xe2\x82\xac\xf0\x9f\x98\x80.wav"));
    EXPECT_EQ (parsed.options->blockSize, 64);
}

// Each command line here is well formed, so the refusal has to come from the renderer after
// parsing. All cases aim at the same out.wav, so a file left behind by one case would also fail
// those after it.
TEST (RenderFiles, BadInputFailsCleanlyAndLeavesNoOutput)
{
    Scratch scratch;
    scratch.wav ("stereo.wav", tone (2, 4800));
    scratch.wav ("three.wav", tone (3, 4800));
    scratch.wav ("slow.wav", tone (1, 4800), 44100.0);
    scratch.folder.getChildFile ("garbage.wav").replaceWithText ("RIFF but not really");

    // Headers that lie: the reader must refuse them before it sizes a buffer from them.
    auto wide = TWK::Test::RawWav::make (2, 100, 48000.0);
    // Only the channel count changes; the block align field still says 4 bytes, as for 16-bit
    // stereo.
    wide.put16 (TWK::Test::RawWav::channelsAt, 65535);
    ASSERT_TRUE (wide.writeTo (scratch.folder.getChildFile ("wide.wav")));

    auto boastful = TWK::Test::RawWav::make (2, 100, 48000.0);
    // A 16-bit stereo frame takes 4 bytes, so 0xfffffff0 = 4294967280 bytes claims 1073741820
    // frames, the number the messages below must show. The file really holds 100 frames.
    boastful.put32 (boastful.dataSizeAt, 0xfffffff0u);
    ASSERT_TRUE (boastful.writeTo (scratch.folder.getChildFile ("boastful.wav")));

    auto twelveBit = TWK::Test::RawWav::make (2, 100, 48000.0);
    twelveBit.put16 (TWK::Test::RawWav::bitsAt, 12);
    ASSERT_TRUE (twelveBit.writeTo (scratch.folder.getChildFile ("twelve.wav")));

    struct Case { const char* arguments; const char* reasonContains; };
    const Case CASES[] = {
        { "@wide.wav @out.wav", "wide.wav has 65535 channels; the main input takes mono or stereo" },
        { "@stereo.wav @out.wav --sidechain @wide.wav", "wide.wav has 65535 channels; the side-chain takes one or two" },
        { "@boastful.wav @out.wav", "its header claims 1073741820 frames but the file holds at most" },
        { "@stereo.wav @out.wav --sidechain @boastful.wav", "its header claims 1073741820 frames" },
        { "@twelve.wav @out.wav", "twelve.wav: its 12-bit samples are not a format the renderer reads" },
        { "@stereo.wav @out.wav --sidechain @twelve.wav", "its 12-bit samples" },
        { "@missing.wav @out.wav", "cannot find" },
        { "@garbage.wav @out.wav", "cannot read" },
        { "@three.wav @out.wav", "3 channels" },
        { "@stereo.wav @out.wav --sidechain @three.wav", "3 channels" },
        { "@stereo.wav @out.wav --sidechain @slow.wav", "differs" },
        { "@stereo.wav @out.wav --set Volume=0.5", "unknown parameter 'Volume'" },
        { "@stereo.wav @out.wav --set \"Gain Reduction=0.5\"", "meter" },
        { "@stereo.wav @out.wav --preset Loud", "unknown preset 'Loud'" },
    };

    for (const auto& c : CASES)
    {
        std::string errors;
        // Code 1 means the renderer refused; a command line that failed to parse would give 2.
        EXPECT_EQ (scratch.run (c.arguments, errors), 1) << c.arguments;
        EXPECT_NE (errors.find (c.reasonContains), std::string::npos) << c.arguments << " -> " << errors;
        // The first line break must be the last character, which makes the message exactly one
        // line. An empty string would pass this check too, as both sides become npos, so the check
        // above is what demands a message.
        EXPECT_EQ (errors.find ('\n'), errors.size() - 1) << c.arguments << ": one line -> " << errors;
        EXPECT_FALSE (scratch.folder.getChildFile ("out.wav").exists()) << c.arguments;
    }

    std::string errors;
    scratch.run ("@stereo.wav @out.wav --preset Nope", errors);
    EXPECT_NE (errors.find ("Default, GainRider, Tight, Punchy, Smashed, Presence, Subtle"), std::string::npos)
        << "an unknown preset lists the valid names";
}

// Compares files, not spellings: the same audio is reached by its own name, through a symbolic
// link in either position, and through a hard link. A hard link is a second name for the same
// file, so resolving paths cannot reveal it.
TEST (RenderFiles, AnOutputThatIsTheInputOrTheSideChainIsRefused)
{
    Scratch scratch;
    const auto input = scratch.wav ("stereo.wav", tone (2, 4800));
    const auto key = scratch.wav ("key.wav", tone (1, 4800, 0.9f));
    ASSERT_TRUE (input.createSymbolicLink (scratch.folder.getChildFile ("link.wav"), false));
    ASSERT_EQ (link (input.getFullPathName().toRawUTF8(), scratch.folder.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);

    // The bytes from before any run are the reference for every case, so damage done by one case
    // is not taken as the new normal.
    juce::MemoryBlock inputBefore, keyBefore;
    ASSERT_TRUE (input.loadFileAsData (inputBefore) && key.loadFileAsData (keyBefore));

    struct Case { const char* arguments; const char* reasonContains; };
    const Case CASES[] = {
        { "@stereo.wav @stereo.wav", "is the input file" },
        { "@stereo.wav @link.wav", "is the input file" },
        { "@link.wav @stereo.wav", "is the input file" },
        { "@stereo.wav @hard.wav", "is the input file" },
        { "@stereo.wav @key.wav --sidechain @key.wav", "is the side-chain file" },
    };

    for (const auto& c : CASES)
    {
        std::string errors;
        EXPECT_NE (scratch.run (c.arguments, errors), 0) << c.arguments;
        EXPECT_NE (errors.find (c.reasonContains), std::string::npos) << c.arguments << " -> " << errors;

        juce::MemoryBlock inputAfter, keyAfter;
        EXPECT_TRUE (input.loadFileAsData (inputAfter) && key.loadFileAsData (keyAfter));
        EXPECT_TRUE (inputAfter == inputBefore && keyAfter == keyBefore) << c.arguments << ": an original was touched";
        // Replacing the link with a new file would leave the original's bytes intact, so the
        // comparison above would miss it.
        EXPECT_TRUE (scratch.folder.getChildFile ("link.wav").isSymbolicLink()) << c.arguments;
    }
}

// A single non-zero sample at index 1000 marks the time, so any delay shows as a shifted peak. A
// block of 7 does not divide 3000 (428 blocks leave 4 samples), which makes the length check cover
// an uneven end.
TEST (RenderFiles, OutputKeepsLengthRateAndChannelsAndIsLatencyCompensated)
{
    Scratch scratch;
    juce::AudioBuffer<float> click (1, 3000);
    click.clear();
    click.setSample (0, 1000, 0.25f);
    scratch.wav ("click.wav", click, 96000.0);

    for (const char* mode : { "", "--double", "--block 7" })
    {
        std::string errors;
        ASSERT_EQ (scratch.run (juce::String ("@click.wav @out.wav --set Limit=0 ") + mode, errors), 0) << errors;

        LoadedAudio out;
        juce::String error;
        ASSERT_TRUE (readAudioFile (scratch.folder.getChildFile ("out.wav"), out, error)) << error;
        EXPECT_EQ (out.sampleRate, 96000.0);
        EXPECT_EQ (out.samples.getNumChannels(), 1);
        EXPECT_EQ (out.samples.getNumSamples(), 3000);

        const auto* s = out.samples.getReadPointer (0);
        const int peak = (int) std::distance (s, std::max_element (s, s + 3000));
        EXPECT_EQ (peak, 1000) << "compensated output lines up with the input (" << mode << ")";
    }

    // Without compensation the same click peaks at 1032, so the delay that the other modes remove
    // is 32 samples.
    std::string errors;
    ASSERT_EQ (scratch.run ("@click.wav @raw.wav --set Limit=0 --raw", errors), 0) << errors;
    LoadedAudio raw;
    juce::String error;
    ASSERT_TRUE (readAudioFile (scratch.folder.getChildFile ("raw.wav"), raw, error));
    const auto* s = raw.samples.getReadPointer (0);
    EXPECT_EQ ((int) std::distance (s, std::max_element (s, s + 3000)), 1032);
}

// Both renders receive the same key file and differ only in "Ext SC", so the drop in level comes
// from that parameter. It also shows that passing a side-chain file does not by itself give the
// keyed result.
TEST (RenderFiles, SideChainKeysTheCompressor)
{
    Scratch scratch;
    scratch.wav ("quiet.wav", tone (2, 24000, 0.1f));
    scratch.wav ("key.wav", tone (1, 12000, 0.95f));   // shorter than the input: the rest is silence

    std::string errors;
    ASSERT_EQ (scratch.run ("@quiet.wav @keyed.wav --sidechain @key.wav --set Gain=1 --set \"Ext SC=1\"", errors), 0) << errors;
    ASSERT_EQ (scratch.run ("@quiet.wav @plain.wav --sidechain @key.wav --set Gain=1", errors), 0) << errors;

    LoadedAudio keyed, plain;
    juce::String error;
    ASSERT_TRUE (readAudioFile (scratch.folder.getChildFile ("keyed.wav"), keyed, error));
    ASSERT_TRUE (readAudioFile (scratch.folder.getChildFile ("plain.wav"), plain, error));

    // Samples 6000 to 11999 lie inside the 12000-sample key and skip the first 125 ms. Half the
    // RMS level means at least about 6 dB less.
    EXPECT_LT (keyed.samples.getRMSLevel (0, 6000, 6000), 0.5f * plain.samples.getRMSLevel (0, 6000, 6000));
}

TEST (RenderDemo, WritesInputOutputAndPlotIntoItsFolder)
{
    Scratch scratch;
    std::string errors;
    ASSERT_EQ (scratch.run ("--demo @demo", errors), 0) << errors;

    const auto demo = scratch.folder.getChildFile ("demo");
    LoadedAudio input, output;
    juce::String error;
    ASSERT_TRUE (readAudioFile (demo.getChildFile ("demo-input.wav"), input, error)) << error;
    ASSERT_TRUE (readAudioFile (demo.getChildFile ("demo-output.wav"), output, error)) << error;
    EXPECT_EQ (input.samples.getNumSamples(), output.samples.getNumSamples());
    // Guards against a demo that writes a valid but silent file.
    EXPECT_GT (output.samples.getRMSLevel (0, 0, output.samples.getNumSamples()), 0.05f);

    const auto plot = juce::ImageFileFormat::loadFrom (demo.getChildFile ("demo-plot.png"));
    EXPECT_TRUE (plot.isValid());
    EXPECT_GT (plot.getWidth(), 800);

    // The same demo twice gives the same samples: the signal is synthesised, not random.
    ASSERT_EQ (scratch.run ("--demo @again", errors), 0) << errors;
    LoadedAudio again;
    ASSERT_TRUE (readAudioFile (scratch.folder.getChildFile ("again/demo-output.wav"), again, error));

    // Spot checks every 997th sample of the second channel, for exact equality and not within a
    // tolerance.
    for (int i = 0; i < output.samples.getNumSamples(); i += 997)
        ASSERT_EQ (again.samples.getSample (1, i), output.samples.getSample (1, i)) << i;
}

// The expected steps are the smallest 1, 2 or 5 times a power of ten that is not below span /
// maxTicks: 13 / 12 = 1.08 gives 2, 24 / 8 = 3 gives 5, and 250 / 12 = 20.8 gives 50. An exact fit
// such as 12 / 12 stays at 1.
TEST (RenderPlotAxes, TicksAreRoundStepsThatCoverTheSpan)
{
    struct Case { double span; int maxTicks; double step; };

    for (const auto& c : { Case { 8.0, 12, 1.0 }, Case { 12.0, 12, 1.0 }, Case { 13.0, 12, 2.0 }, Case { 0.9, 12, 0.1 },
                           Case { 45.0, 8, 10.0 }, Case { 24.0, 8, 5.0 }, Case { 250.0, 12, 50.0 } })
        EXPECT_DOUBLE_EQ (TWK::Render::niceTickStep (c.span, c.maxTicks), c.step) << c.span << " in " << c.maxTicks;

    // 0.1 has no exact binary form, so the last tick may land a hair off 0.9. It must still be
    // included, giving ten ticks from 0 to 0.9.
    const auto ticks = TWK::Render::ticksUpTo (0.9, 0.1);
    ASSERT_EQ (ticks.size(), 10u);
    EXPECT_NEAR (ticks.back(), 0.9, 1e-12);
    EXPECT_EQ (TWK::Render::ticksUpTo (24.0, 6.0), (std::vector<double> { 0.0, 6.0, 12.0, 18.0, 24.0 }));
    // A step of zero would never reach the end, so it yields no ticks.
    EXPECT_TRUE (TWK::Render::ticksUpTo (1.0, 0.0).empty());

    // The scale keeps its usual 24 dB and only grows, in 6 dB lines, for a deeper peak.
    for (const auto& [peak, bottom] : std::vector<std::pair<double, double>> { { 0.0, 24.0 }, { 24.0, 24.0 }, { 26.2, 30.0 },
                                                                               { 36.0, 36.0 }, { std::numeric_limits<double>::infinity(), 24.0 } })
        EXPECT_EQ (TWK::Render::reductionScaleBottom (peak), bottom) << peak;
}

TEST (RenderPlot, GainReductionGrowsDownwardsAndADeepPeakStaysOnThePicture)
{
    // A render whose reduction holds 0, then 13.5, then 27 dB, each for a third of its length.
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> audio (2, 48000);
    audio.clear();
    std::vector<float> reduction (300, 0.0f);
    std::fill (reduction.begin() + 100, reduction.begin() + 200, 13.5f);
    std::fill (reduction.begin() + 200, reduction.end(), 27.0f);
    const auto plot = TWK::Render::drawRenderPlot (audio, audio, reduction, rate, 256);

    // The rows the curve runs along: runs of rows with a long stretch of its colour, each run's middle.
    const juce::Colour curve { 0xffe05a5a };
    std::vector<double> levels;
    std::vector<int> run;

    // Goes one row past the bottom on purpose. That row counts no pixels, so it closes a run that
    // touches the last real row.
    for (int y = 0; y <= plot.getHeight(); ++y)
    {
        int count = 0;

        for (int x = 0; y < plot.getHeight() && x < plot.getWidth(); ++x)
            count += plot.getPixelAt (x, y) == curve ? 1 : 0;

        // Each level lasts a third of the render, so its line is far longer than a sixth of the
        // width, while the upright joins between levels add only a few pixels to a row.
        if (count > plot.getWidth() / 6)
        {
            run.push_back (y);
        }
        else if (! run.empty())
        {
            levels.push_back (0.5 * (run.front() + run.back()));
            run.clear();
        }
    }

    // Stops the test here if a line is missing, because the checks below index all three levels.
    ASSERT_EQ (levels.size(), 3u) << "the three levels do not show as three lines";
    // 0 dB at the top, more reduction further down; 27 dB lies twice as far below 0 dB as
    // 13.5 dB: on the scale, not clipped to its usual 24 dB.
    EXPECT_LT (levels[0], levels[1]);
    // The tolerance of 2 pixels allows for rounding to rows. Clipped at 24 dB, the ratio would be
    // 24 / 13.5 = 1.78 instead of 2.
    EXPECT_NEAR (levels[2] - levels[0], 2.0 * (levels[1] - levels[0]), 2.0);
}
