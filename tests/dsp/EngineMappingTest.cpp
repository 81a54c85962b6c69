/*
 * Pins down how the engine turns host settings and parameter values into internal quantities:
 * oversampling factor, smoothing targets, timing coefficients and the taper curve. Most tests
 * prepare an engine, deliver values through parameterChanged and read the result through getters
 * without processing audio. The last one runs a loud signal first, to show what a repeated
 * prepareToPlay keeps and what it clears. Expected values are written as resistor and capacitor
 * arithmetic where possible, so each can be checked by hand.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using TWK::VX3QuillonDsp;
using Dsp = TWK::VX3QuillonDsp;

TEST (EngineMapping, OversamplingFactorFollowsTheHostRate)
{
    struct Case { double rate; int factor; };
    // The factor changes exactly at 50000 and 100000 Hz, and the upper side of each boundary takes
    // the lower factor; 49999 and 99999.9 guard the other side.
    const Case cases[] = { { 22050, 4 }, { 44100, 4 }, { 48000, 4 }, { 49999, 4 }, { 50000, 2 }, { 88200, 2 },
                           { 96000, 2 }, { 99999.9, 2 }, { 100000, 1 }, { 176400, 1 }, { 192000, 1 } };

    for (const auto& test : cases)
    {
        VX3QuillonDsp engine;
        engine.prepareToPlay (test.rate, 256, 2, 2);
        EXPECT_EQ (engine.getOversamplingFactor(), test.factor) << test.rate << " Hz";
        EXPECT_EQ (engine.getLatencySamples(), 32) << test.rate << " Hz";
        // That is 129, 65 or 33 taps for factors 4, 2 and 1, while the latency in host samples
        // stays the same.
        EXPECT_EQ (engine.getNumDecimationTaps(), 32 * test.factor + 1);
    }
}

TEST (EngineMapping, DefaultTargetsAreThoseOfTheDefaultParameters)
{
    VX3QuillonDsp engine;
    // Compared exactly, before any prepareToPlay, so a new engine must already hold these targets.
    // 0.90927 is 10022 / 11022, the divider that Ratio 0 gives in the mapping test below.
    const double expected[Dsp::numSlots] = { 1, 1, 0, 0.9092723643621847, 1.0249107415314254, 1, 0 };

    for (int slot = 0; slot < Dsp::numSlots; ++slot)
        EXPECT_EQ (engine.getTarget (slot), expected[slot]) << "slot " << slot;

    // Delivering the default values changes nothing: the two are the same numbers.
    engine.prepareToPlay (48000, 512, 2, 2);

    for (int i = 0; i < Dsp::numParameterIndices; ++i)
        engine.parameterChanged (i, Dsp::DEFAULTVALUES[i]);

    for (int slot = 0; slot < Dsp::numSlots; ++slot)
        EXPECT_EQ (engine.getTarget (slot), expected[slot]) << "slot " << slot;
}

TEST (EngineMapping, ParametersMapToTheirCircuitQuantities)
{
    struct Case { int index; float value; int slot; double expected; double tolerance; };
    // Ratio moves a 10 k part of an 11022 ohm divider, from 10022 ohms at 0 down to 22 at 1. Gain
    // is linear, (14 * value - 7) * 66000 / 4945200, so 2 gives the factor 21. Output at full is
    // 11 * 0.7519 = 8.27.
    const Case cases[] = {
        { Dsp::ratioIndex, 0.0f, Dsp::Slot::ratioDividerSlot, 10022.0 / 11022.0, 1e-15 },
        { Dsp::ratioIndex, 1.0f, Dsp::Slot::ratioDividerSlot, 22.0 / 11022.0, 1e-15 },
        { Dsp::ratioIndex, 2.0f, Dsp::Slot::ratioDividerSlot, 22.0 / 11022.0, 1e-15 },         // taper clamps
        { Dsp::ratioIndex, -1.0f, Dsp::Slot::ratioDividerSlot, 10022.0 / 11022.0, 1e-15 },
        { Dsp::outputIndex, 0.0f, Dsp::Slot::outputGainSlot, 0.0, 0.0 },
        { Dsp::outputIndex, 1.0f, Dsp::Slot::outputGainSlot, (10000.0 / 1000.0 + 1.0) * 10000.0 / 13300.0, 1e-12 },
        { Dsp::outputIndex, 3.0f, Dsp::Slot::outputGainSlot, (10000.0 / 1000.0 + 1.0) * 10000.0 / 13300.0, 1e-12 },
        { Dsp::gainIndex, 0.0f, Dsp::Slot::gainOffsetSlot, -7.0 * 66000.0 / 4945200.0, 1e-15 },
        { Dsp::gainIndex, 1.0f, Dsp::Slot::gainOffsetSlot, 7.0 * 66000.0 / 4945200.0, 1e-15 },
        { Dsp::gainIndex, 2.0f, Dsp::Slot::gainOffsetSlot, 21.0 * 66000.0 / 4945200.0, 1e-15 },  // Gain is not clamped
        { Dsp::powerIndex, 0.5f, Dsp::Slot::powerSlot, 0.0, 0.0 },                               // switches need > 0.5
        { Dsp::powerIndex, 0.51f, Dsp::Slot::powerSlot, 1.0, 0.0 },
        { Dsp::limitIndex, 0.0f, Dsp::Slot::limitSlot, 0.0, 0.0 },
        { Dsp::linkIndex, 0.0f, Dsp::Slot::linkSlot, 0.0, 0.0 },
        { Dsp::extScIndex, 1.0f, Dsp::Slot::extScSlot, 1.0, 0.0 },
    };

    for (const auto& test : cases)
    {
        // A new engine per case keeps one parameter's value from leaking into the next. The value
        // is delivered after preparing, because a changed configuration puts the targets back to
        // their defaults.
        VX3QuillonDsp engine;
        engine.prepareToPlay (48000, 512, 2, 2);
        engine.parameterChanged (test.index, test.value);
        EXPECT_NEAR (engine.getTarget (test.slot), test.expected, test.tolerance)
            << "parameter " << test.index << " = " << test.value;
    }

    EXPECT_NEAR ((10000.0 / 1000.0 + 1.0) * 10000.0 / 13300.0, 8.27, 0.005) << "Output 1 is a gain of about 8.27";
}

TEST (EngineMapping, AttackAndReleaseSetTheTimingNetwork)
{
    // The coefficients apply per oversampled step, and 48000 Hz runs at factor 4, so the step rate
    // is 192000 Hz. Using the host rate here would make them about four times too large.
    const double rate = 48000.0, oversampled = 4 * rate;
    VX3QuillonDsp engine;
    engine.prepareToPlay (rate, 512, 2, 2);

    // Attack 0.5: 10 k * taper(0.5) + 100 R = 1530 R on 1.035 uF. Release 0.5: 600 k on 0.989 uF.
    EXPECT_NEAR (engine.getAttackCoeff(), 1.0 - std::exp (-1.0 / (1530.0 * 1.035e-6 * oversampled)), 1e-15);
    // Neither control has been delivered yet, so both checks rest on the defaults being 0.5. For
    // Attack, 1530 * 1.035e-6 is 1.58 ms, or about 304 steps, which gives a coefficient near
    // 0.00328.
    EXPECT_NEAR (engine.getReleaseCoeff(), 1.0 - std::exp (-1.0 / (600000.0 * 9.89e-7 * oversampled)), 1e-15);

    engine.parameterChanged (Dsp::releaseIndex, 2.0f);   // Release takes values above 1 as they come
    // The resistance is 100 k + 1 M * value: 600 k at 0.5 and 2100 k at 2, a time constant of
    // about 2.08 s.
    EXPECT_NEAR (engine.getReleaseCoeff(), 1.0 - std::exp (-1.0 / (2100000.0 * 9.89e-7 * oversampled)), 1e-15);

    engine.parameterChanged (Dsp::attackIndex, 5.0f);    // Attack's taper clamps
    EXPECT_NEAR (engine.getAttackCoeff(), 1.0 - std::exp (-1.0 / (10100.0 * 1.035e-6 * oversampled)), 1e-15);
}

TEST (EngineMapping, TaperInterpolatesTheAudioTaperTable)
{
    EXPECT_EQ (Dsp::taper (0.0), 0.0);
    EXPECT_EQ (Dsp::taper (1.0), 1.0);
    EXPECT_NEAR (Dsp::taper (0.5), 0.143, 1e-15);
    // Halfway between two neighbouring table values the result is their mean, 0.2005; outside 0 to
    // 1 the taper holds its end values.
    EXPECT_NEAR (Dsp::taper (0.55), (0.143 + 0.258) / 2.0, 1e-15);
    EXPECT_EQ (Dsp::taper (7.0), 1.0);
    EXPECT_EQ (Dsp::taper (-3.0), 0.0);
}

TEST (EngineMapping, PreparingAgainWithTheSameSettingsKeepsTargetsAndClearsTheRunningState)
{
    TWK::Test::EngineRig rig (48000, 2);
    rig.engine.parameterChanged (Dsp::gainIndex, 1.0f);
    // 4800 samples are ten full periods, run as nine blocks of 512 and one of 192. Zero crossings
    // fall on multiples of 240, so none of the last 32 samples, 4768 to 4799, is zero.
    rig.run ({ TWK::Test::sine (4800, 48000, 100, 0.9), TWK::Test::sine (4800, 48000, 100, 0.9) });

    ASSERT_LT (rig.engine.getControlVoltage (0), 0.0) << "the loud sine charged the timing network";
    ASSERT_NE (rig.engine.getDryHistory (0)[31], 0.0) << "the dry path holds the sine";
    const double gainTarget = rig.engine.getTarget (Dsp::Slot::gainOffsetSlot);

    // The arguments must match those the rig was built with, including its default block size of
    // 512, or this would count as a new configuration.
    rig.engine.prepareToPlay (48000, 512, 2, 2);
    EXPECT_EQ (rig.engine.getTarget (Dsp::Slot::gainOffsetSlot), gainTarget);
    // The smoothed value lands on its target at once, which is what EngineRig::settle depends on.
    EXPECT_EQ (rig.engine.getSmoothed (Dsp::Slot::gainOffsetSlot), gainTarget);
    EXPECT_EQ (rig.engine.getControlVoltage (0), 0.0);
    EXPECT_EQ (rig.engine.getVcaGain (0), 1.0);
    EXPECT_TRUE (std::all_of (rig.engine.getDryHistory (0), rig.engine.getDryHistory (0) + 32, [] (double x) { return x == 0.0; }))
        << "the dry path starts from silence";

    // Another block size is another configuration: the targets return to the defaults.
    rig.engine.prepareToPlay (48000, 256, 2, 2);
    // Gain 1 had moved this target to 7 * 66000 / 4945200, about 0.0934, so zero shows that the
    // default is back.
    EXPECT_EQ (rig.engine.getTarget (Dsp::Slot::gainOffsetSlot), 0.0);
}
