#include "twk_dsp/CircuitModel.h"
#include "twk_dsp/FeedbackCircuit.h"
#include "twk_dsp/SimdPortability.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

using TWK::DSP::ChunkControls;
using TWK::DSP::FeedbackCircuit;
namespace Circuit = TWK::DSP::Circuit;

namespace
{
/** A chunk's controls at a Gain, Ratio and Link rotation, as the engine hands them to the loop. */
ChunkControls controlsAt (double gain, double ratio, double link)
{
    ChunkControls controls;

    for (int i = 0; i < ChunkControls::maxLength; ++i)
    {
        const auto s = (size_t) i;
        controls.ratioDivider[s] = Circuit::ratioDivider (ratio);
        controls.extSc[s] = 0.5;
        controls.linkedFactor[s] = Circuit::vcaSlope * Circuit::controlScale * link;
        controls.halfLinkedFactor[s] = 0.5 * controls.linkedFactor[s];
        controls.ownFactor[s] = Circuit::vcaSlope * Circuit::controlScale * (1.0 - link);
        controls.exponentOffset[s] = Circuit::vcaSlope * Circuit::gainOffset (gain);
    }

    return controls;
}
} // namespace

// The stereo loop compiled for AVX-512's registers runs the same scalar arithmetic as the
// baseline one, so the gains must agree to the bit, through quiet passages, heavy compression,
// the rails an overload drives the capacitors to, and a NaN in the input.
TEST (FeedbackCircuit, WideRegisterLoopMatchesTheBaselineToTheBit)
{
    FeedbackCircuit baseline, wide;
    baseline.useBaselineInstructionsOnly (true);
    wide.useBaselineInstructionsOnly (false);
    EXPECT_FALSE (baseline.usesWideRegisters());
    ASSERT_EQ (wide.usesWideRegisters(), TWK::DSP::hasAvx512());

    if (! wide.usesWideRegisters())
        GTEST_SKIP() << "this processor has no AVX-512: only the baseline loop runs here";

    constexpr int L = 4, count = ChunkControls::maxLength, steps = count * L;
    std::mt19937 random (7u);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    // Where each run leaves the timing network: at rest, charged, or held at the rail.
    enum class Ends { atRest, charged, atTheRail };
    struct Setting { double gain, ratio, link, attack, release, level; Ends ends; };
    const Setting settings[] = { { 0.8, 0.2, 0.5, 1.0, 1.0, 0.05, Ends::atRest },
                                 { 0.9, 0.5, 0.0, 0.5, 0.5, 0.5, Ends::charged },
                                 { 1.0, 1.0, 1.0, 0.0, 0.2, 1.2, Ends::charged },
                                 { 1.0, 1.0, 0.3, 0.1, 0.0, 1.0e6, Ends::atTheRail } };

    for (const auto& setting : settings)
    {
        const auto controls = controlsAt (setting.gain, setting.ratio, setting.link);

        for (auto* circuit : { &baseline, &wide })
        {
            circuit->prepare (L * 48000.0);
            circuit->setTiming (setting.attack, setting.release);
            circuit->reset();
        }

        std::vector<double> inputs[2], keys[2], gains[2][2];

        for (int c = 0; c < 2; ++c)
        {
            inputs[c].resize (steps);
            keys[c].resize (steps);
            gains[0][c].resize (steps);
            gains[1][c].resize (steps);
        }

        for (int chunk = 0; chunk < 200; ++chunk)
        {
            for (int c = 0; c < 2; ++c)
                for (int p = 0; p < steps; ++p)
                {
                    inputs[c][(size_t) p] = setting.level * uniform (random);
                    keys[c][(size_t) p] = setting.level * uniform (random);
                }

            if (chunk == 150)
                inputs[1][17] = std::numeric_limits<double>::quiet_NaN();

            const double* in[] = { inputs[0].data(), inputs[1].data() };
            const double* key[] = { keys[0].data(), keys[1].data() };
            double* outBaseline[] = { gains[0][0].data(), gains[0][1].data() };
            double* outWide[] = { gains[1][0].data(), gains[1][1].data() };

            baseline.run<L> (count, 2, in, key, true, controls, outBaseline);
            wide.run<L> (count, 2, in, key, true, controls, outWide);

            for (int c = 0; c < 2; ++c)
                for (int p = 0; p < steps; ++p)
                    ASSERT_EQ (std::memcmp (&gains[0][c][(size_t) p], &gains[1][c][(size_t) p], sizeof (double)), 0)
                        << "level " << setting.level << ", chunk " << chunk << ", channel " << c << ", step " << p << ": "
                        << gains[0][c][(size_t) p] << " against " << gains[1][c][(size_t) p];
        }

        const double voltage = baseline.controlVoltage (0);
        EXPECT_EQ (voltage, wide.controlVoltage (0));

        switch (setting.ends)
        {
            case Ends::atRest:    EXPECT_GT (voltage, -1.0e-6) << "level " << setting.level; break;
            case Ends::charged:   EXPECT_LT (voltage, -1.0) << "level " << setting.level; break;
            case Ends::atTheRail: EXPECT_EQ (voltage, Circuit::minimumVoltage) << "level " << setting.level; break;
        }
    }
}
