/*
 * Drives the compressor engine with known signals and checks its audio, control voltages and
 * meters. The signal tests build an EngineRig for a rate and channel count, usually give it
 * parameter values through settle, push whole signals through run, then read the output or ask
 * rig.engine for its state after the last sample. Tests that care about block boundaries call the
 * engine's process methods directly, and the meter tests skip audio by injecting voltages or
 * calling the static readout functions. Settings to be compared get a rig each, because delay,
 * filters and detector carry state from one run to the next.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

using namespace TWK::Test;
using Dsp = TWK::VX3QuillonDsp;

namespace
{
constexpr double RATES[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

// Compares magnitudes, so a negative peak counts too: { 0.1, -0.5, 0.3 } gives 1. The first of
// equal peaks wins, and an empty signal gives 0.
int peakIndex (const Signal& s)
{
    return (int) std::distance (s.begin(), std::max_element (s.begin(), s.end(), [] (double a, double b)
                                                            { return std::abs (a) < std::abs (b); }));
}
} // namespace

class EngineAtRate : public ::testing::TestWithParam<double> {};

TEST_P (EngineAtRate, ImpulseComesOut32SamplesLate)
{
    const double rate = GetParam();
    EngineRig rig (rate, 1);
    // Limit goes off so that gain reduction cannot reshape the impulse; what is left to measure is
    // the delay of the signal path.
    rig.settle ({ { Dsp::limitIndex, 0.0f } });

    const auto out = rig.run ({ impulse (4000, 100, 0.5) });

    // The resampling filters delay by exactly 32 samples; the 31.2 kHz output low-pass adds
    // about 0.9 oversampled samples, which moves the peak only where no oversampling is left.
    const int oversampling = rig.engine.getOversamplingFactor();
    EXPECT_EQ (peakIndex (out[0]), oversampling == 1 ? 133 : 132);

    // Through the midrange the delay is 32 samples plus that fraction (phase measured at 1 kHz).
    const double w = 2.0 * 3.141592653589793 * 1000.0 / rate;
    std::complex<double> response = 0.0;

    // One bin of a Fourier transform at 1 kHz, with time counted from sample 132. That takes the
    // impulse's position and the 32-sample delay out of the phase, so only the fractional delay
    // remains in it.
    for (int n = 100; n < 4000; ++n)
        response += out[0][(size_t) n] * std::exp (std::complex<double> (0.0, -w * (n - 100 - 32)));

    // A delay of D samples turns the phase by -w * D. At 48 kHz w is about 0.131, so a phase of
    // -0.065 reads as half a sample. The angle is unambiguous within half a period, 24 samples
    // there.
    const double extraDelay = -std::arg (response) / w;
    EXPECT_GT (extraDelay, 0.0);
    // The bound is one oversampled sample expressed in samples of the host's rate, so it tightens
    // as the oversampling factor grows.
    EXPECT_LT (extraDelay, 1.0 / oversampling);
}

TEST_P (EngineAtRate, PowerOffPassesTheInputExactly32SamplesLate)
{
    const double rate = GetParam();
    EngineRig rig (rate, 2);
    // Gain is fully up so that any processing still reaching the output with power off would
    // change the samples and break the exact comparison.
    rig.settle ({ { Dsp::powerIndex, 0.0f }, { Dsp::gainIndex, 1.0f } });

    const Signal left = sine (2000, rate, 440, 0.8), right = sine (2000, rate, 97, -0.5);
    const auto out = rig.run ({ left, right }, {}, 300);

    for (int i = 0; i < 2000; ++i)
    {
        // Equality is exact on purpose: the dry path may delay a sample but not do arithmetic that
        // rounds it. The first 32 outputs are the empty delay line.
        ASSERT_EQ (out[0][(size_t) i], i < 32 ? 0.0 : left[(size_t) i - 32]) << i;
        ASSERT_EQ (out[1][(size_t) i], i < 32 ? 0.0 : right[(size_t) i - 32]) << i;
    }
}

// A NaN or infinity that enters a recursive filter or the detector's feedback would stay there for
// good, so the test asks for finite output again soon after the bad samples end.
TEST_P (EngineAtRate, NonFiniteInputLeavesNoTraceOnceItStops)
{
    const double rate = GetParam();
    const double BAD[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity() };

    for (double bad : BAD)
    {
        EngineRig rig (rate, 2, 2);
        rig.settle ({ { Dsp::gainIndex, 1.0f }, { Dsp::extScIndex, 1.0f } });

        Signal main = sine (4000, rate, 220, 0.7), side = sine (4000, rate, 330, 0.7);

        // Main input and side-chain go bad together, so both the audio path and the detector,
        // which listens to the side-chain here, meet the value.
        for (int i = 1000; i < 1010; ++i)
            main[(size_t) i] = side[(size_t) i] = bad;

        const auto out = rig.run ({ main, main }, { side, side });

        for (int i = 0; i < 4000; ++i)
        {
            // Samples 1000 to 1209 are exempt: the ten bad ones and 200 more for delay and filter
            // tails to run out. Before and after that window each sample must be finite.
            if (i < 1000 || i >= 1010 + 200)
                ASSERT_TRUE (std::isfinite (out[0][(size_t) i]) && std::isfinite (out[1][(size_t) i]))
                    << "sample " << i << " after " << bad;
        }

        // Checked apart from the audio, since this is detector state that outlives the run.
        EXPECT_TRUE (std::isfinite (rig.engine.getControlVoltage (0)));
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineAtRate, ::testing::ValuesIn (RATES));

// Unlike the non-finite case, no stretch of the output is exempt here. The largest doubles
// overflow to infinity with almost any gain or sum, 3.0e38 sits just below the largest float, and
// denorm_min covers the other end.
TEST (EngineSignal, FiniteInputNeverGivesNonFiniteOutput)
{
    const double EXTREMES[] = { std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1.0e300,
                                std::numeric_limits<double>::denorm_min(), 3.0e38 };

    for (double extreme : EXTREMES)
    {
        EngineRig rig (48000, 1, 1);
        rig.settle ({ { Dsp::gainIndex, 1.0f }, { Dsp::outputIndex, 1.0f }, { Dsp::extScIndex, 1.0f } });

        Signal main = sine (3000, 48000, 50, 0.5);
        std::fill (main.begin() + 500, main.begin() + 700, extreme);
        const auto out = rig.run ({ main }, { main });

        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE (std::isfinite (out[0][(size_t) i])) << "sample " << i << " around " << extreme;
    }
}

TEST (EngineSignal, BypassContinuesTheDryHistoryOfProcessing)
{
    EngineRig rig (48000, 2);
    rig.settle ({ { Dsp::powerIndex, 0.0f } });

    // The ramp gives each sample its own value, so a dropped, repeated or shifted sample at the
    // switch shows up. It is kept as the reference because left and right are processed in place.
    const Signal ramp = [] { Signal s (1000); for (int i = 0; i < 1000; ++i) s[(size_t) i] = i * 0.001; return s; }();
    std::vector<double> left (ramp), right (ramp);

    std::vector<double*> first { left.data(), right.data() };
    rig.engine.processDouble (500, first.data(), first.data());

    std::vector<double*> second { left.data() + 500, right.data() + 500 };
    // Output sample 500 must be ramp[468], which arrived during the first call. This holds only if
    // normal processing fills the same delay line that bypass reads.
    rig.engine.processBypassedDouble (500, second.data(), second.data());

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (left[(size_t) i], i < 32 ? 0.0 : ramp[(size_t) i - 32]) << "sample " << i;

    // And the other way round, in single precision.
    std::vector<float> a (100, 0.25f);
    // Both channels may share one buffer because their histories hold the same ramp: whichever is
    // written last, a[0] is ramp[968], or 0.968.
    std::vector<float*> pointers { a.data(), a.data() };
    rig.engine.processBypassedFloat (100, pointers.data(), pointers.data());
    EXPECT_FLOAT_EQ (a[0], (float) ramp[1000 - 32]);
}

TEST (EngineSignal, FloatAndDoublePathsAgreeToTheFinalRounding)
{
    const Signal left = sine (6000, 48000, 180, 0.9), right = sine (6000, 48000, 1234, 0.6);
    Channels asFloat { Signal (6000), Signal (6000) };

    // The double path is fed the same float-representable values the float path sees.
    for (int i = 0; i < 6000; ++i)
    {
        asFloat[0][(size_t) i] = (float) left[(size_t) i];
        asFloat[1][(size_t) i] = (float) right[(size_t) i];
    }

    EngineRig single (48000, 2), twin (48000, 2);

    for (auto* rig : { &single, &twin })
        rig->settle ({ { Dsp::gainIndex, 0.9f }, { Dsp::ratioIndex, 0.6f } });

    const auto f = single.run<float> (asFloat);
    const auto d = twin.run<double> (asFloat);

    // Exact equality after the cast leaves no room for single-precision arithmetic inside the
    // float path; rounding may happen just once, at its output.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ ((float) d[(size_t) c][(size_t) i], (float) f[(size_t) c][(size_t) i]) << "channel " << c << " sample " << i;
}

TEST (EngineSignal, FullScaleSineAtDefaultsPassesWithoutReduction)
{
    EngineRig rig (48000, 2);
    const Signal s = sine (24000, 48000, 1000, 1.0);
    rig.run ({ s, s });

    EXPECT_EQ (rig.engine.getMeterValue (0), 1.0) << "the needle stays at rest";
    // The needle rests for reductions up to about 3 dB, so it would miss a small one. This meter
    // does not: 0.999 is less than 0.01 dB of reduction.
    EXPECT_GT (rig.engine.getMeterValue (1), 0.999);
}

TEST (EngineSignal, RaisingGainCompressesALoudSignal)
{
    const Signal s = sine (48000, 48000, 200, 0.5);
    // Both start values are out of reach, so the first pass of the loop has nothing to fail
    // against; the meter's rest value is 1.0.
    double previousLevel = 1.0e9, previousMeter = 2.0;

    // With Limit on, more Gain drives the detector harder; the loop holds the level down.
    for (float gain : { 0.5f, 0.75f, 1.0f })
    {
        EngineRig rig (48000, 1);
        rig.settle ({ { Dsp::gainIndex, gain } });
        const auto out = rig.run ({ s });
        const double meter = rig.engine.getMeterValue (1);

        EXPECT_LT (meter, previousMeter) << "Gain " << gain;
        previousMeter = meter;
        // Taken over the second half of the run, when the gain has had half a second to settle.
        // After the loop it holds the level at full Gain.
        previousLevel = rms (out[0], 24000, 48000);
    }

    EXPECT_LT (previousMeter, 0.5) << "Gain fully up is over 6 dB of reduction on a -6 dBFS sine";
    // The input's RMS is about 0.354, so this makes sure the low meter reading does not come from
    // audio that has vanished altogether.
    EXPECT_GT (previousLevel, 0.05);
}

TEST (EngineSignal, LimitOffMetersTheReductionButDoesNotApplyIt)
{
    const Signal s = sine (24000, 48000, 200, 0.5);

    EngineRig unity (48000, 1), driven (48000, 1);
    unity.settle ({ { Dsp::limitIndex, 0.0f } });
    driven.settle ({ { Dsp::gainIndex, 1.0f }, { Dsp::limitIndex, 0.0f } });

    const auto a = unity.run ({ s });
    const auto b = driven.run ({ s });

    EXPECT_LT (driven.engine.getMeterValue (1), 0.9) << "the loop still computes its reduction";

    // The audio passes at the Output gain (the saturator is nearly linear here), whatever Gain says.
    EXPECT_NEAR (rms (b[0], 12000, 24000), rms (s, 12000, 24000) * 1.0249107415314254, 0.005);
    // The two rigs differ only in Gain, so this near-exact match shows that the control reaches
    // the detector but not the audio while Limit is off.
    EXPECT_NEAR (rms (a[0], 12000, 24000), rms (b[0], 12000, 24000), 1.0e-9);
}

TEST (EngineSignal, OutputZeroSilencesTheProcessedSignal)
{
    EngineRig rig (48000, 1);
    rig.settle ({ { Dsp::outputIndex, 0.0f } });
    const auto out = rig.run ({ sine (48000, 48000, 300, 0.9) });

    // Only the saturator's constant term is left, and the DC blocker drains it.
    EXPECT_LT (std::abs (out[0][47999]), 1.0e-5);
    // The bound lies just above the saturator's step of about 1.46e-4, which Output does not scale
    // because it is added after that gain.
    EXPECT_LT (rms (out[0], 100, 48000), 2.0e-4);
}

TEST (EngineSignal, SilenceGivesTheSaturatorsSmallDcStepThatTheBlockerRemoves)
{
    EngineRig rig (48000, 1);
    // The step is read at sample 40 below, where a blocker with a time constant of about 7450
    // samples has drained no more than about half a percent of it.
    const auto out = rig.run ({ Signal (48000, 0.0) });

    // c0 = -1.839e-4 internal units, about -1.46e-4 of full scale; the output stage passes it at
    // the 1.025 Output gain before the saturator adds it, so the step is c0 / 1.2604.
    EXPECT_NEAR (out[0][40], -1.459e-4, 0.02e-4);
    EXPECT_NEAR (out[0][40 + 7800], out[0][40] * std::exp (-1.0), 0.1e-4) << "a 1.026 Hz blocker: about 0.155 s";
    // The whole second is more than six time constants, which leaves about 0.2 % of the step, near
    // 2.3e-7.
    EXPECT_LT (std::abs (out[0][47999]), 2.0e-6);
}

TEST (EngineSignal, ExtScWithoutASideChainHearsSilence)
{
    const Signal loud = sine (24000, 48000, 150, 0.9);

    EngineRig internal (48000, 2), external (48000, 2);
    internal.settle ({ { Dsp::gainIndex, 1.0f } });
    external.settle ({ { Dsp::gainIndex, 1.0f }, { Dsp::extScIndex, 1.0f } });

    internal.run ({ loud, loud });
    const auto out = external.run ({ loud, loud });

    // The control case: the same signal does cause reduction through the internal detector, so the
    // zero below is not due to a signal too weak to trigger it.
    EXPECT_LT (internal.engine.getControlVoltage (0), -0.5);
    EXPECT_EQ (external.engine.getControlVoltage (0), 0.0) << "no side-chain: no reduction of its own";
    EXPECT_EQ (external.engine.getMeterValue (0), 1.0);
}

TEST (EngineSignal, ExtScLetsTheSideChainDuckTheMainInput)
{
    const Signal quiet = sine (24000, 48000, 440, 0.1), loud = sine (24000, 48000, 60, 0.9);

    EngineRig rig (48000, 1, 1);
    rig.settle ({ { Dsp::gainIndex, 1.0f }, { Dsp::extScIndex, 1.0f } });
    const auto ducked = rig.run ({ quiet }, { loud });

    // This rig gets the same side-chain signal but leaves Ext SC alone, so the drop to under half
    // the level, over 6 dB, is due to that switch.
    EngineRig plain (48000, 1, 1);
    plain.settle ({ { Dsp::gainIndex, 1.0f } });
    const auto normal = plain.run ({ quiet }, { loud });

    EXPECT_LT (rms (ducked[0], 12000, 24000), 0.5 * rms (normal[0], 12000, 24000));
}

TEST (EngineSignal, OneChannelSideChainKeysOnlyTheFirstChannel)
{
    const Signal quiet = sine (24000, 48000, 440, 0.1), loud = sine (24000, 48000, 60, 0.9);

    EngineRig rig (48000, 2, 1);
    // Link is off to keep the channels apart; with it on, the first channel's reduction would also
    // pull the second one's gain down.
    rig.settle ({ { Dsp::gainIndex, 1.0f }, { Dsp::extScIndex, 1.0f }, { Dsp::linkIndex, 0.0f } });
    rig.run ({ quiet, quiet }, { loud });

    EXPECT_LT (rig.engine.getControlVoltage (0), -0.5);
    EXPECT_EQ (rig.engine.getControlVoltage (1), 0.0) << "the second channel's side-chain is silence";
}

TEST (EngineSignal, LinkGivesBothChannelsTheMeanGain)
{
    const Signal loud = sine (24000, 48000, 150, 0.9), silent (24000, 0.0);

    EngineRig linked (48000, 2), unlinked (48000, 2);
    linked.settle ({ { Dsp::gainIndex, 1.0f } });
    unlinked.settle ({ { Dsp::gainIndex, 1.0f }, { Dsp::linkIndex, 0.0f } });

    linked.run ({ loud, silent });
    unlinked.run ({ loud, silent });

    // Exact, because linked channels must apply one common gain; any difference would shift the
    // stereo image.
    EXPECT_EQ (linked.engine.getVcaGain (0), linked.engine.getVcaGain (1));
    EXPECT_LT (linked.engine.getVcaGain (1), 0.9 * unlinked.engine.getVcaGain (1))
        << "the silent channel is pulled down with the loud one";

    // Unlinked, each channel's gain follows its own detector.
    EXPECT_LT (unlinked.engine.getVcaGain (0), 0.5 * unlinked.engine.getVcaGain (1));
}

TEST (EngineMeters, NeedleFollowsThePiecewiseScale)
{
    EXPECT_EQ (Dsp::needlePosition (0.0), 1.0f);
    EXPECT_EQ (Dsp::needlePosition (-0.5469), 1.0f);
    EXPECT_EQ (Dsp::needlePosition (-3.2812), 0.0f);
    EXPECT_EQ (Dsp::needlePosition (-10.0), 0.0f);
    EXPECT_FLOAT_EQ (Dsp::needlePosition (-1.6406), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (Dsp::needlePosition (-1.0938), 2.0f / 3.0f);

    // Continuous across every breakpoint, rising with d.
    for (double d = -3.4; d < 0.0; d += 0.0001)
    {
        // The small allowance covers float rounding; beyond it the needle may not fall as the
        // voltage rises.
        ASSERT_LE (Dsp::needlePosition (d), Dsp::needlePosition (d + 0.0001) + 1.0e-6f) << d;
        // Between the upper marks the needle climbs a third over about 0.547, so a step of 0.0001
        // moves it some 6.1e-5. The tolerance sits just above that and catches a jump at a
        // breakpoint.
        ASSERT_NEAR (Dsp::needlePosition (d), Dsp::needlePosition (d + 0.0001), 1.0e-4) << d;
    }
}

TEST (EngineMeters, TheReductionAloneGivesTheSameReadout)
{
    // A panel that knows only the host's port (the reduction in dB) shows what the engine's
    // readout shows: the needle to float precision, the threshold meter to the float it is.
    for (double d = -4.0; d < 0.3; d += 0.001)
    {
        const auto engine = Dsp::readoutForVoltage (d);
        // The cast to float mimics what the host's port can carry, so the tolerances below include
        // the precision lost there.
        const auto fromPort = Dsp::readoutForReduction ((float) engine.reductionDb);
        ASSERT_NEAR (fromPort.needle, engine.needle, 2.0e-6) << d;
        // The tolerance scales with the gain because a rounding error in decibels becomes a
        // relative error in gain. At -4.0 the gain is about 0.082, which allows about 8e-8.
        ASSERT_NEAR (fromPort.thresholdGain, engine.thresholdGain, 1.0e-6 * engine.thresholdGain) << d;
        ASSERT_NEAR (engine.reductionDb, -20.0 * std::log10 (engine.thresholdGain), 1.0e-5) << d;
    }

    // The needle's marks, in dB: about 18, 9, 6 and 3.
    const std::pair<double, double> MARKS[] = { { -3.2812, 17.86 }, { -1.6406, 8.93 }, { -1.0938, 5.95 }, { -0.5469, 2.98 } };

    for (const auto& [voltage, decibels] : MARKS)
        EXPECT_NEAR (Dsp::readoutForVoltage (voltage).reductionDb, decibels, 0.005) << voltage;

    const auto rest = Dsp::readoutForReduction (0.0);
    EXPECT_EQ (rest.needle, 1.0);
    EXPECT_EQ (rest.thresholdGain, 1.0);
    EXPECT_EQ (rest.reductionDb, 0.0);
}

TEST (EngineMeters, MetersReadTheMoreReducedChannelAndRestWithPowerOff)
{
    Dsp engine;
    engine.prepareToPlay (48000, 512, 2, 2);

    EXPECT_EQ (engine.getMeterValue (0), 1.0);
    EXPECT_EQ (engine.getMeterValue (1), 1.0);
    EXPECT_EQ (engine.getHostMeterValue (0), 0.0);

    // The second channel is the more reduced one and sits exactly on the needle's one-third mark,
    // so reading the first channel or a mean of the two would fail.
    engine.setMeterVoltagesForTest (-0.2, -1.6406);
    EXPECT_NEAR (engine.getMeterValue (0), 1.0 / 3.0, 1.0e-7);
    // The two constants multiply to about 0.6265 per unit of voltage, so the gain is exp(-1.028),
    // about 0.358, and the same product in decibels gives about 8.93 dB below.
    EXPECT_NEAR (engine.getMeterValue (1), std::exp (-1.6406 * 39.119692371628375 * 0.016015530211113807), 1.0e-7);
    // The host's meter runs the other way from the needle: 0 at rest and 1 minus the needle's
    // position under reduction.
    EXPECT_NEAR (engine.getHostMeterValue (0), 2.0 / 3.0, 1.0e-7);
    EXPECT_NEAR (engine.getMeterValue (Dsp::reductionMeter), 1.6406 * 39.119692371628375 * 0.016015530211113807 * 20.0 / std::log (10.0), 1.0e-9);
    // An index past the last meter reads as 0, for the engine's own meters and the host's alike.
    EXPECT_EQ (engine.getMeterValue (Dsp::numMeters), 0.0);
    EXPECT_EQ (engine.getHostMeterValue (1), 0.0);

    // No new voltages are injected before this call, so the rest readings that follow come from
    // the power change alone.
    engine.parameterChanged (Dsp::powerIndex, 0.0f);

    EXPECT_EQ (engine.getMeterValue (Dsp::needleMeter), 1.0);
    EXPECT_EQ (engine.getMeterValue (Dsp::thresholdMeter), 1.0);
    EXPECT_EQ (engine.getMeterValue (Dsp::reductionMeter), 0.0);

    EXPECT_EQ (engine.getHostMeterValue (0), 0.0);
}

TEST (EngineMeters, MonoMeterReadsChannelZeroOnly)
{
    Dsp engine;
    engine.prepareToPlay (48000, 512, 1, 1);
    // The second voltage would put the needle at 0 if it were read, while -0.1 lies in the rest
    // zone, so 1.0 proves it is ignored.
    engine.setMeterVoltagesForTest (-0.1, -5.0);
    EXPECT_EQ (engine.getMeterValue (0), 1.0);
}

TEST (EngineSignal, EmptyAndZeroLengthBlocksDoNothing)
{
    EngineRig rig (48000, 1);
    double first = 0.3;
    double* firstPointer = &first;
    rig.engine.processDouble (1, &firstPointer, &firstPointer);
    // A copy, since getDryHistory points into the engine's live delay line. The newest sample is
    // last, and the 0.3 there makes any later shift visible.
    const std::vector<double> history (rig.engine.getDryHistory (0), rig.engine.getDryHistory (0) + 32);
    ASSERT_EQ (history.back(), 0.3);

    double sample = 0.7;
    double* pointer = &sample;
    // An empty or negative block must return before touching anything: a single processed sample
    // would overwrite the 0.7 in place and push it into the history.
    rig.engine.processDouble (0, &pointer, &pointer);
    rig.engine.processDouble (-5, &pointer, &pointer);
    EXPECT_EQ (sample, 0.7);
    EXPECT_EQ (std::vector<double> (rig.engine.getDryHistory (0), rig.engine.getDryHistory (0) + 32), history);
}
