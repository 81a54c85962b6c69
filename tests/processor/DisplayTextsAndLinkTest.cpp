/*
 * Checks the conversions between a parameter's 0 to 1 travel and its text, then the link that
 * makes one parameter move another. The text tests run tables of cases straight through the
 * converters, in each direction and then there and back. The link tests move parameters with
 * setValueNotifyingHost and read the partner's value afterwards. What an active link does depends
 * on where both stood before the move, so the order of placing, activating and moving matters.
 */
#include "ProcessorFixture.h"
#include "VX3QuillonDisplayTexts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace TWK;

TEST (DisplayTexts, PanelTextsAtTheEndsAndDefaults)
{
    struct Case { juce::String (*toText) (float, int); float value; const char* text; };
    // Values outside 0 to 1 show the nearer end: 5.0 gives "36.00 dB", as 1.0 does. Output at
    // exactly 0 is a case of its own, "-oo", while 0.0001 already shows "-24.0 dB".
    const Case CASES[] = {
        { gainToText, 0.5f, "0.00 dB" }, { gainToText, 0.0f, "-36.0 dB" }, { gainToText, 1.0f, "36.00 dB" },
        { gainToText, 5.0f, "36.00 dB" }, { gainToText, -1.0f, "-36.0 dB" },
        { ratioToText, 0.0f, "1:2.0" }, { ratioToText, 1.0f, "1:oo" }, { ratioToText, 0.75f, "1:20." },
        { ratioToText, 0.875f, "1:30." }, { ratioToText, 0.999f, "1:99." }, { ratioToText, 0.625f, "1:10." },
        { attackToText, 0.5f, "2.84 mSec" }, { attackToText, 0.0f, "0.20 mSec" }, { attackToText, 1.0f, "20.0 mSec" },
        { releaseToText, 0.5f, "1.00 Sec" }, { releaseToText, 0.0f, "0.10 Sec" }, { releaseToText, 1.0f, "2.00 Sec" },
        { outputToText, 0.611f, "-3.05 dB" }, { outputToText, 0.0f, "-oo" }, { outputToText, 0.0001f, "-24.0 dB" },
        { outputToText, 1.0f, "18.00 dB" },
    };

    // Texts such as "0.00 dB" must come back whole although 3 is passed as the second argument, so
    // it must not act as a length limit.
    for (const auto& c : CASES)
        EXPECT_EQ (c.toText (c.value, 3), c.text) << c.value;
}

TEST (DisplayTexts, TypedTextsFindTheirTravel)
{
    struct Case { float (*toValue) (const juce::String&); const char* text; float value; float tolerance; };
    // A ratio is typed as its second number only: "4" gives 0.3, but "1:4.0" gives 0. Output's own
    // "-oo" gives the same travel as the word "loud", not 0. "nan" must become a real position,
    // because EXPECT_NEAR fails on a NaN. A tolerance of 0 asks for an exact match.
    const Case CASES[] = {
        { textToGain, "-3", 4.6667f / 12.0f, 1.0e-5f }, { textToGain, "0 dB", 0.5f, 0.0f },
        { textToGain, "-40", 0.0f, 0.0f }, { textToGain, "40", 1.0f, 0.0f }, { textToGain, "  +5.0 dB", 8.0f / 12.0f, 1.0e-6f },
        { textToRatio, "4", 0.3f, 1.0e-6f }, { textToRatio, "1:4.0", 0.0f, 0.0f }, { textToRatio, "100", 1.0f, 0.0f },
        { textToAttack, "2.84", 0.50007f, 1.0e-5f }, { textToAttack, "2.84 mSec", 0.50007f, 1.0e-5f },
        { textToRelease, "1", 0.5f, 1.0e-6f }, { textToOutput, "-oo", 0.67205f, 1.0e-5f },
        { textToOutput, "loud", 0.67205f, 1.0e-5f }, { textToGain, "nan", 0.0f, 0.0f }, { textToGain, "inf", 1.0f, 0.0f },
    };

    for (const auto& c : CASES)
        EXPECT_NEAR (c.toValue (c.text), c.value, c.tolerance) << "\"" << c.text << "\"";
}

TEST (DisplayTexts, ShownTextsReadBackNearTheirValue)
{
    struct Pair { const char* name; juce::String (*toText) (float, int); float (*toValue) (const juce::String&); };
    // Ratio can't join this table, as its shown form doesn't read back ("1:4.0" gives 0 above).
    // The loop starts above 0 for a similar reason: Output's "-oo" would come back as 0.67205.
    const Pair PAIRS[] = { { "Gain", gainToText, textToGain }, { "Attack", attackToText, textToAttack },
                           { "Release", releaseToText, textToRelease }, { "Output", outputToText, textToOutput } };

    // A text pins its value to half a shown step. The flattest stretch, Release from 0.1 to 0.2 of
    // travel, moves 0.0275 s per tenth, so "0.20 Sec" (+-0.005 s) pins the travel to +-0.018.
    for (const auto& pair : PAIRS)
        for (float v = 0.01f; v <= 1.0f; v += 0.01f)
            EXPECT_NEAR (pair.toValue (pair.toText (v, 8)), v, 0.02f) << pair.name << " at " << v;
}

TEST (ParameterLink, MovesOutputTheOtherWayOnlyWhileActive)
{
    VX3QuillonProcessor p;
    auto& state = p.getValueTreeState();
    auto* gain = state.getParameter ("Gain");
    auto* output = state.getParameter ("Output");
    auto* link = p.getParameterLink();
    ASSERT_NE (link, nullptr);
    EXPECT_FALSE (link->isActive());

    gain->setValueNotifyingHost (0.6f);
    EXPECT_FLOAT_EQ (output->getValue(), 0.611f) << "inactive: the link only follows";

    // Gain returns to 0.5 before the link goes on, so the pair starts from 0.5 / 0.611. Raising
    // Gain by 0.1 then lowers Output to 0.511.
    gain->setValueNotifyingHost (0.5f);
    link->setActive (true);
    gain->setValueNotifyingHost (0.6f);
    EXPECT_NEAR (output->getValue(), 0.511f, 1.0e-6f);

    // Output falls by 0.311, from 0.511 to 0.2, so Gain rises from 0.6 to 0.911.
    output->setValueNotifyingHost (0.2f);
    EXPECT_NEAR (gain->getValue(), 0.911f, 1.0e-6f) << "it works from either side";

    gain->setValueNotifyingHost (0.6f);
    output->setValueNotifyingHost (0.2f);   // Gain moved back by the link: start again from 0.6 / 0.2
    // Only with the link off can both be placed independently; while it's on, setting Output moves
    // Gain away again.
    link->setActive (false);
    gain->setValueNotifyingHost (0.6f);
    output->setValueNotifyingHost (0.2f);
    link->setActive (true);
    // Gain rises by 0.4, which would take Output from 0.2 to -0.2, so it must stop at 0.
    gain->setValueNotifyingHost (1.0f);
    EXPECT_EQ (output->getValue(), 0.0f) << "clamped at the end of travel";
}

TEST (ParameterLink, ModesFollowMoveAlongOrMoveAgainst)
{
    // Ratio moves from 0 to 0.1 while Attack stands at 0.611.
    struct Case { int mode; float expectedAttack; };
    // follow takes over the mover's value, 0.1; the other modes apply its change of 0.1 to
    // Attack's 0.611, giving 0.711 or 0.511.
    const Case CASES[] = { { ParameterLink::follow, 0.1f }, { ParameterLink::sameDirection, 0.711f }, { ParameterLink::opposite, 0.511f } };

    for (const auto& c : CASES)
    {
        // A new processor for each mode puts Ratio back at 0. link is declared after it and so is
        // destroyed first, while the state it was given still exists.
        VX3QuillonProcessor p;
        auto& state = p.getValueTreeState();
        ParameterLink link (state, "Ratio", "Attack", c.mode);
        // Attack is placed before the link is active, so this move leaves Ratio alone.
        state.getParameter ("Attack")->setValueNotifyingHost (0.611f);

        link.setActive (true);
        state.getParameter ("Ratio")->setValueNotifyingHost (0.1f);
        EXPECT_NEAR (state.getParameter ("Attack")->getValue(), c.expectedAttack, 1.0e-6f) << "mode " << c.mode;
    }
}

TEST (ParameterLink, TwoMoversAndTheAudioThreadAtOnceNeverHang)
{
    // Host automation moving one of the pair while a right-drag moves the other, and the audio
    // thread reading both: each mover's link move must not wait on the other mover.
    VX3QuillonProcessor p;
    auto& state = p.getValueTreeState();
    auto* gain = state.getParameter ("Gain");
    auto* output = state.getParameter ("Output");
    p.getParameterLink()->setActive (true);
    p.prepareToPlay (48000.0, 64);

    constexpr int movesPerThread = 20000;
    // The audio loop runs until this reaches 2, so blocks are processed for as long as either
    // mover is working.
    std::atomic<int> moversDone { 0 };

    auto move = [&moversDone] (juce::AudioProcessorParameter* parameter, float phase)
    {
        // The values swing between 0.1 and 0.9, and the different phases make the two threads pull
        // the pair to conflicting positions.
        for (int i = 0; i < movesPerThread; ++i)
            parameter->setValueNotifyingHost (0.5f + 0.4f * std::sin (phase + 0.01f * (float) i));

        ++moversDone;
    };

    std::thread audio ([&p, &moversDone]
    {
        juce::AudioBuffer<float> buffer (4, 64);
        juce::MidiBuffer midi;

        while (moversDone.load() < 2)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    });

    std::thread automation (move, gain, 0.0f), drag (move, output, 1.5f);
    // A deadlock would show as a join that never returns, not as a failed expectation. All three
    // threads must end before p, which they use, is destroyed.
    automation.join();
    drag.join();
    audio.join();

    // Where the pair ends up depends on how the threads interleaved, so only the range can be
    // checked.
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName (32);

    // Afterwards one mover still moves the other at once, the other way.
    gain->setValueNotifyingHost (0.5f);
    // The starting point isn't known in advance, so it's read here, and the expected value is
    // clamped: from 0.05, a move of 0.1 down ends at 0.
    const float outputBefore = output->getValue();
    gain->setValueNotifyingHost (0.6f);

    // A few float ulps: the move is the difference of two stored floats, subtracted once more.
    EXPECT_NEAR (output->getValue(), juce::jlimit (0.0f, 1.0f, outputBefore - (0.6f - 0.5f)), 1.0e-6f);
}
