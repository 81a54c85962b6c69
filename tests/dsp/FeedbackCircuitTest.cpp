#include "twk_dsp/CircuitModel.h"
#include "twk_dsp/FeedbackCircuit.h"
#include "twk_dsp/OutputStage.h"
#include "twk_dsp/SimdPortability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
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

// The loops this processor dispatches to against the baseline, through quiet passages, heavy
// compression, the rails an overload drives the capacitors to, and a NaN in the input. One
// channel's loop, fused for FMA, rounds each multiply-add once where the baseline rounds twice:
// the feedback must not let that grow, so its gains stay within 1e-14 (relative). A stereo pair
// runs the same baseline code everywhere.
TEST (FeedbackCircuit, FastLoopsStayWithTheBaseline)
{
    FeedbackCircuit baseline, fast;
    baseline.useBaselineInstructionsOnly (true);
    fast.useBaselineInstructionsOnly (false);
    EXPECT_FALSE (baseline.fusesMonoLoop());
    EXPECT_EQ (fast.fusesMonoLoop(), TWK::DSP::hasAvx2AndFma());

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
    double worst = 0.0;

    struct Loop { int numChannels; bool runsHere; double tolerance; };
    const Loop loops[] = { { 1, fast.fusesMonoLoop(), 1.0e-14 } };

    for (const auto& [numChannels, runsHere, tolerance] : loops)
    {
        if (! runsHere)
        {
            std::printf ("[ skipped  ] %d channel(s): this processor runs the baseline loop only\n", numChannels);
            continue;
        }

        for (const auto& setting : settings)
        {
            const auto controls = controlsAt (setting.gain, setting.ratio, setting.link);

            for (auto* circuit : { &baseline, &fast })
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
                    inputs[numChannels - 1][17] = std::numeric_limits<double>::quiet_NaN();

                const double* in[] = { inputs[0].data(), inputs[1].data() };
                const double* key[] = { keys[0].data(), keys[1].data() };
                double* outBaseline[] = { gains[0][0].data(), gains[0][1].data() };
                double* outFast[] = { gains[1][0].data(), gains[1][1].data() };

                baseline.run<L> (count, numChannels, in, key, true, controls, outBaseline);
                fast.run<L> (count, numChannels, in, key, true, controls, outFast);

                for (int c = 0; c < numChannels; ++c)
                    for (int p = 0; p < steps; ++p)
                    {
                        const double a = gains[0][c][(size_t) p], b = gains[1][c][(size_t) p];
                        const double difference = a == b ? 0.0 : std::abs (a - b) / std::max (std::abs (a), 1.0e-300);
                        ASSERT_LE (difference, tolerance) << numChannels << " channel(s), level " << setting.level << ", chunk "
                                                          << chunk << ", channel " << c << ", step " << p << ": " << a << " against " << b;
                        worst = std::max (worst, difference);
                    }
            }

            const double voltage = baseline.controlVoltage (0);
            EXPECT_NEAR (voltage, fast.controlVoltage (0), tolerance * std::max (1.0, std::abs (voltage)));

            switch (setting.ends)
            {
                case Ends::atRest:    EXPECT_GT (voltage, -1.0e-6) << "level " << setting.level; break;
                case Ends::charged:   EXPECT_LT (voltage, -1.0) << "level " << setting.level; break;
                case Ends::atTheRail:
                    EXPECT_EQ (voltage, Circuit::minimumVoltage) << "level " << setting.level;
                    EXPECT_EQ (fast.controlVoltage (0), Circuit::minimumVoltage) << "level " << setting.level;
                    break;
            }
        }
    }

    std::printf ("[ worst    ] fast loops against the baseline's gains: %.3g relative\n", worst);
}

// A stereo pair runs both channels in the lanes of one register. Unlinked, each lane must be
// exactly what the single channel's loop makes of that channel alone, from quiet passages to
// heavy compression with the anchors moving in one channel and not the other. (A rail or a NaN
// in one channel sends both of a pair's channels the careful way, so there the pair and the
// single channel part in the last bits; FastLoopsStayWithTheBaseline and the engine's
// reference comparisons cover those.)
TEST (FeedbackCircuit, AnUnlinkedPairIsTwoSingleChannelsToTheBit)
{
    constexpr int L = 4, count = ChunkControls::maxLength, steps = count * L;
    std::mt19937 random (11u);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    struct Setting { double gain, ratio, attack, release, level0, level1; };
    const Setting settings[] = { { 0.8, 0.2, 1.0, 1.0, 0.05, 0.5 }, { 1.0, 1.0, 0.0, 0.2, 1.2, 0.01 },
                                 { 0.9, 0.5, 0.5, 0.5, 0.5, 0.9 } };

    for (const auto& setting : settings)
    {
        const auto controls = controlsAt (setting.gain, setting.ratio, 0.0);
        FeedbackCircuit pair, alone[2];

        for (auto* circuit : { &pair, &alone[0], &alone[1] })
        {
            circuit->useBaselineInstructionsOnly (true);
            circuit->prepare (L * 48000.0);
            circuit->setTiming (setting.attack, setting.release);
            circuit->reset();
        }

        std::vector<double> inputs[2], keys[2], pairGains[2], aloneGains[2];

        for (int c = 0; c < 2; ++c)
        {
            inputs[c].resize (steps);
            keys[c].resize (steps);
            pairGains[c].resize (steps);
            aloneGains[c].resize (steps);
        }

        for (int chunk = 0; chunk < 120; ++chunk)
        {
            for (int c = 0; c < 2; ++c)
                for (int p = 0; p < steps; ++p)
                {
                    inputs[c][(size_t) p] = (c == 0 ? setting.level0 : setting.level1) * uniform (random);
                    keys[c][(size_t) p] = uniform (random);
                }

            const double* in[] = { inputs[0].data(), inputs[1].data() };
            const double* key[] = { keys[0].data(), keys[1].data() };
            double* out[] = { pairGains[0].data(), pairGains[1].data() };
            pair.run<L> (count, 2, in, key, true, controls, out);

            for (int c = 0; c < 2; ++c)
            {
                const double* oneIn[] = { inputs[c].data() };
                const double* oneKey[] = { keys[c].data() };
                double* oneOut[] = { aloneGains[c].data() };
                alone[c].run<L> (count, 1, oneIn, oneKey, true, controls, oneOut);

                for (int p = 0; p < steps; ++p)
                    ASSERT_EQ (std::memcmp (&pairGains[c][(size_t) p], &aloneGains[c][(size_t) p], sizeof (double)), 0)
                        << "level " << setting.level0 << ", chunk " << chunk << ", channel " << c << ", step " << p << ": "
                        << pairGains[c][(size_t) p] << " against " << aloneGains[c][(size_t) p];
            }
        }

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (pair.controlVoltage (c), alone[c].controlVoltage (0)) << c;
    }
}

namespace
{
/** Gains of three channels (the loop's plain form, the same code on every path) over chunks of
    `count` host samples, with Ext SC gliding from 0 to 1 across each chunk. */
template <int L>
std::vector<double> gainsOfThreeChannels (FeedbackCircuit& circuit, int count, bool keysHeard)
{
    constexpr int numChannels = 3;
    auto controls = controlsAt (1.0, 0.8, 0.3);

    for (int i = 0; i < count; ++i)
        controls.extSc[(size_t) i] = (double) (i + 1) / (double) count;

    circuit.prepare (L * 48000.0);
    circuit.setTiming (0.2, 0.4);
    circuit.reset();

    std::mt19937 random (11u);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> inputs[numChannels], keys[numChannels], gains[numChannels], all;

    for (int c = 0; c < numChannels; ++c)
    {
        inputs[c].resize ((size_t) (count * L));
        keys[c].resize ((size_t) (count * L));
        gains[c].resize ((size_t) (count * L));
    }

    for (int chunk = 0; chunk < 20; ++chunk)
    {
        for (int c = 0; c < numChannels; ++c)
            for (size_t p = 0; p < inputs[c].size(); ++p)
            {
                inputs[c][p] = 0.9 * uniform (random);
                keys[c][p] = 1.5 * uniform (random);
            }

        const double* in[] = { inputs[0].data(), inputs[1].data(), inputs[2].data() };
        const double* key[] = { keys[0].data(), keys[1].data(), keys[2].data() };
        double* out[] = { gains[0].data(), gains[1].data(), gains[2].data() };
        circuit.run<L> (count, numChannels, in, key, keysHeard, controls, out);

        for (const auto& g : gains)
            all.insert (all.end(), g.begin(), g.end());
    }

    return all;
}

template <int L>
void expectTheSameDetectorPassOnEveryPath()
{
    for (int count : { 1, 37, 64 })
        for (bool keysHeard : { false, true })
        {
            FeedbackCircuit baseline, fast;
            baseline.useBaselineInstructionsOnly (true);
            fast.useBaselineInstructionsOnly (false);
            ASSERT_FALSE (baseline.widensDetectorPass());
            ASSERT_EQ (fast.widensDetectorPass(), TWK::DSP::hasAvx2AndFma());
            const auto expected = gainsOfThreeChannels<L> (baseline, count, keysHeard);
            const auto got = gainsOfThreeChannels<L> (fast, count, keysHeard);
            ASSERT_EQ (got.size(), expected.size());
            const auto firstDifference = std::mismatch (got.begin(), got.end(), expected.begin()).first - got.begin();
            EXPECT_EQ (firstDifference, (std::ptrdiff_t) got.size())
                << L << "x, chunks of " << count << ", side-chain " << (keysHeard ? "heard" : "unheard") << ": gain " << firstDifference
                << " differs";
        }
}
} // namespace

// What the detector makes of each step's input is worked out before the loop, four steps to a
// register where the processor has AVX: the same to the bit as the baseline, each step with its
// own host sample's Ext SC, and for chunks whose length leaves samples over.
TEST (FeedbackCircuit, DetectorPassIsTheSameOnEveryPath)
{
    expectTheSameDetectorPassOnEveryPath<1>();
    expectTheSameDetectorPassOnEveryPath<2>();
    expectTheSameDetectorPassOnEveryPath<4>();
}

// With an output stage, one channel and a stereo pair (two lanes of a register) run it inside the
// loop (the pair one step behind), and more channels after it: each way must give exactly what
// the stage's own scalar pass gives over the loop's gains, the low-pass carried from chunk to
// chunk, whether the outputs go elsewhere (leaving the inputs alone) or replace the inputs, as the
// engine runs it. Chunks of one host sample and of odd lengths as well as whole ones.
TEST (FeedbackCircuit, OutputStageInTheLoopMatchesTheStageAfterIt)
{
    constexpr int L = 4, count = ChunkControls::maxLength, steps = count * L;
    std::mt19937 random (11u);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    auto controls = controlsAt (0.9, 0.6, 0.5);

    for (int i = 0; i < count; ++i)
    {
        controls.limit[(size_t) i] = i < count / 2 ? 1.0 : 0.25;   // Limit gliding off mid-chunk
        controls.outputGain[(size_t) i] = 2.0;
    }

    for (const int numChannels : { 1, 2, 3 })
    {
        FeedbackCircuit together, inPlaceTogether, apart;
        TWK::DSP::OutputStage stageTogether, stageInPlace, stageApart;

        for (auto* circuit : { &together, &inPlaceTogether, &apart })
        {
            circuit->prepare (L * 48000.0);
            circuit->setTiming (0.3, 0.6);
            circuit->reset();
        }

        for (auto* stage : { &stageTogether, &stageInPlace, &stageApart })
        {
            stage->prepare (L * 48000.0);
            stage->reset();
        }

        std::vector<std::vector<double>> inputs (3, std::vector<double> (steps)), outputs = inputs, gains = inputs, gainsApart = inputs;

        for (int chunk = 0; chunk < 20; ++chunk)
        {
            const int length = std::array { count, 1, 37, count, 2 }[(size_t) chunk % 5];

            for (auto& channel : inputs)
                for (auto& x : channel)
                    x = 0.8 * uniform (random);

            const auto inputsBefore = inputs;
            auto inPlace = inputs, inPlaceTogetherOutputs = inputs;
            auto gainsInPlace = gains;

            const double* in[] = { inputs[0].data(), inputs[1].data(), inputs[2].data() };
            double* out[] = { outputs[0].data(), outputs[1].data(), outputs[2].data() };
            double* g[] = { gains[0].data(), gains[1].data(), gains[2].data() };
            double* place[] = { inPlace[0].data(), inPlace[1].data(), inPlace[2].data() };
            double* gApart[] = { gainsApart[0].data(), gainsApart[1].data(), gainsApart[2].data() };
            double* both[] = { inPlaceTogetherOutputs[0].data(), inPlaceTogetherOutputs[1].data(), inPlaceTogetherOutputs[2].data() };
            double* gInPlace[] = { gainsInPlace[0].data(), gainsInPlace[1].data(), gainsInPlace[2].data() };

            together.run<L> (length, numChannels, in, in, false, controls, g, &stageTogether, out);
            inPlaceTogether.run<L> (length, numChannels, both, both, false, controls, gInPlace, &stageInPlace, both);
            apart.run<L> (length, numChannels, place, place, false, controls, gApart);
            stageApart.run<L> (length, numChannels, place, gApart, controls);

            EXPECT_EQ (inputs, inputsBefore) << numChannels << " channel(s): the inputs were written";

            for (int c = 0; c < numChannels; ++c)
            {
                const auto where = [&] { return std::to_string (numChannels) + " channel(s), chunk " + std::to_string (chunk) + " of "
                                                + std::to_string (length) + " samples, channel " + std::to_string (c); };
                // The chunk's steps; the rest of each buffer is left from before.
                const auto chunkOf = [length] (const std::vector<double>& v) { return std::vector<double> (v.begin(), v.begin() + length * L); };
                ASSERT_EQ (chunkOf (gains[(size_t) c]), chunkOf (gainsApart[(size_t) c])) << where();
                ASSERT_EQ (chunkOf (gainsInPlace[(size_t) c]), chunkOf (gainsApart[(size_t) c])) << where() << ", in place";
                ASSERT_EQ (chunkOf (outputs[(size_t) c]), chunkOf (inPlace[(size_t) c])) << where();
                ASSERT_EQ (chunkOf (inPlaceTogetherOutputs[(size_t) c]), chunkOf (inPlace[(size_t) c])) << where() << ", in place";
            }
        }
    }
}
