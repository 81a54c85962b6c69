#pragma once

// One channel's or a stereo pair's loop, inlined into each instruction set's kernel (the loop's
// own files only).

#include "FeedbackCircuit.h"
#include "FeedbackCharge.h"
#include "FeedbackTimingNetwork.h"
#include "SimdPortability.h"
#include "Softplus.h"

#include <algorithm>
#include <type_traits>

namespace TWK::DSP
{

template <int L, int n, bool fused, typename Stage>
TWK_ALWAYS_INLINE void FeedbackCircuit::stepFewChannels (int count, const ChunkControls& controls, double* const* gains,
                                                         const double* const* inputs, Stage* stage, double* const* stageOutputs) noexcept
{
    using namespace FeedbackCharge;
    constexpr bool staged = std::is_same_v<Stage, OutputStage>;
    static_assert (n == 1 || n == 2, "one channel, or a stereo pair");

    // Held in registers while the chunk runs: the compiler unrolls the channel loops.
    ChannelState state[n];
    std::copy_n (states.begin(), n, state);

    // Volts the timing capacitor takes per unit of charging drive.
    const double chargeStep = attackCoeff * Circuit::chargeScale;

    const double* slope[n];

    for (int c = 0; c < n; ++c)
        slope[c] = slopes.data() + (size_t) c * maxSteps;

    // Each step's charging argument, z8 = level - gain * slope, is worked out at the end of
    // the step before; the chunk's first here.
    double z8[n];

    for (int c = 0; c < n; ++c)
        z8[c] = (state[c].control * (controls.ratioDivider[0] * chargeGain) - chargeBias) - state[c].gain * slope[c][0];

    // The output stage's coefficients and low-pass states, held here while the chunk runs: a
    // copy the outputs cannot alias, so they stay in registers.
    [[maybe_unused]] const Stage outputStage = [stage]
    {
        if constexpr (staged)
            return *stage;
        else
            return Stage {};
    }();
    [[maybe_unused]] const auto pairSteps = [&outputStage]
    {
        if constexpr (staged)
            return OutputStage::PairSteps (outputStage);
        else
            return 0;
    }();
    double stageState[n] {};
    __m128d pairState = _mm_setzero_pd();

    if constexpr (staged)
    {
        for (int c = 0; c < n; ++c)
            stageState[c] = stage->getLowpassState (c);

        if constexpr (n == 2)
            pairState = _mm_set_pd (stageState[1], stageState[0]);
    }

    // A stereo pair's stage runs one step behind the loop, its two steps together in the lanes
    // of one register, on the step before's gains (read back) and controls, long known by then:
    // its arithmetic waits on nothing and leaves the processor's queues to the loop's chains
    // (it pays with AVX-512's registers; one channel gains nothing by it and runs its stage as
    // each gain comes out: docs/performance.md). Each input is still read before its output is
    // written.
    [[maybe_unused]] const auto pairStageBehind = [&] (int q)
    {
        if constexpr (staged && n == 2)
        {
            const auto hostSample = (size_t) (q / L);
            const __m128d out = pairSteps.step (_mm_set_pd (inputs[1][q], inputs[0][q]), _mm_set_pd (gains[1][q], gains[0][q]),
                                                _mm_set1_pd (controls.limit[hostSample]), _mm_set1_pd (controls.outputGain[hostSample]),
                                                pairState);
            _mm_store_sd (stageOutputs[0] + q, out);
            _mm_storeh_pd (stageOutputs[1] + q, out);
        }
    };

    for (int i = 0; i < count; ++i)
    {
        const double chargeFactor = controls.ratioDivider[(size_t) i] * chargeGain;
        const double nextSampleFactor = controls.ratioDivider[(size_t) std::min (i + 1, count - 1)] * chargeGain;
        const double ownFactor = controls.ownFactor[(size_t) i], exponentOffset = controls.exponentOffset[(size_t) i];

        // The linked part of the exponent is linkedFactor times the channels' mean voltage; for
        // two channels the mean's halving goes into the factor, exactly, being a power of two.
        const double linkWeight = n == 2 ? controls.halfLinkedFactor[(size_t) i] : controls.linkedFactor[(size_t) i];

        // A channel's drive moves its own exponent by selfStep, the other channel's by crossStep.
        const double crossStep = linkWeight * chargeStep, selfStep = crossStep + ownFactor * chargeStep;

        for (int p = i * L; p < i * L + L; ++p)
        {
            double drive[n], charged[n];

            for (int c = 0; c < n; ++c)
            {
                drive[c] = Softplus::driveOfEighths<fused> (z8[c]);
                charged[c] = stepTimingNetwork<fused> (state[c], drive[c]);
            }

            // Rare: a capacitor reached a rail (or went NaN). The gains then come from the
            // voltages as they are held, below.
            const bool railed = n == 2 ? ! (withinRails (state[0]) && withinRails (state[1])) : ! withinRails (state[0]);

            if (railed)
                for (auto& s : state)
                    holdAtRails (s);

            const double chargedSum = n == 2 ? charged[0] + charged[1] : charged[0];
            const double nextFactor = p + 1 < i * L + L ? chargeFactor : nextSampleFactor;

            for (int c = 0; c < n; ++c)
            {
                // The exponent's distance from the VCA's anchor, worked out from the drives: the
                // share of the voltages before this step's drive is known early, so only the
                // drive's own share lies on the loop, and the exponent itself is needed only
                // where the anchor moves.
                AnchoredExp& vca = state[c].vcaExp;
                const double beforeDrive = linkWeight * chargedSum + (ownFactor * charged[c] + (exponentOffset - vca.anchor));
                double offset = 0.0;

                if constexpr (fused)
                    offset = mulAdd<true> (-selfStep, drive[c], n == 2 ? mulAdd<true> (-crossStep, drive[1 - c], beforeDrive) : beforeDrive);
                else
                    offset = beforeDrive - (n == 2 ? selfStep * drive[c] + crossStep * drive[1 - c] : selfStep * drive[c]);

                // The next step's argument: its level is known once the voltages are. Fused, it
                // is worked out from the drive directly, without waiting for the new voltage.
                const double nextSlope = slope[c][p + 1];
                double level = 0.0;

                if constexpr (fused)
                    level = mulAdd<true> (-(chargeStep * nextFactor), drive[c], mulAdd<true> (charged[c], nextFactor, -chargeBias));
                else
                    level = state[c].control * nextFactor - chargeBias;

                if (! railed && AnchoredExp::covers (offset))
                {
                    // The slope and the level go into the gain's series, so the argument does
                    // not wait for the gain and then a multiply and a subtraction.
                    state[c].gain = vca.nearAnchor<fused> (offset);
                    z8[c] = vca.nearAnchorScaled<fused> (offset, -nextSlope, level);
                }
                else
                {
                    // Rare: a capacitor was held at a rail, or the anchor moves. The exponent
                    // from the voltages themselves, as the circuit defines it, and the level
                    // from the voltage as it is held.
                    const double linked = n == 2 ? (state[0].control + state[1].control) * linkWeight : linkWeight * state[0].control;
                    state[c].gain = vca (linked + (ownFactor * state[c].control + exponentOffset));
                    z8[c] = (state[c].control * nextFactor - chargeBias) - state[c].gain * nextSlope;
                }

                gains[c][p] = state[c].gain;

                if constexpr (staged && n == 1)
                    stageOutputs[c][p] = outputStage.step (inputs[c][p], state[c].gain, controls.limit[(size_t) i],
                                                           controls.outputGain[(size_t) i], stageState[c]);
            }

            // A stereo pair's stage, one step behind the loop (see pairStageBehind).
            if constexpr (staged && n == 2)
                if (p > 0)
                    pairStageBehind (p - 1);
        }
    }

    if constexpr (staged && n == 2)
        if (count > 0)
            pairStageBehind (count * L - 1);

    std::copy_n (state, n, states.begin());

    if constexpr (staged)
    {
        if constexpr (n == 2)
        {
            _mm_store_sd (&stageState[0], pairState);
            _mm_storeh_pd (&stageState[1], pairState);
        }

        for (int c = 0; c < n; ++c)
            stage->setLowpassState (c, stageState[c]);
    }
}

/** A kernel's builds for every oversampling factor, with and without the output stage. */
#define TWK_FEEDBACK_KERNEL_FOR_EVERY_FACTOR(kernel, n) \
    TWK_FEEDBACK_KERNEL (kernel, 1, n) \
    TWK_FEEDBACK_KERNEL (kernel, 2, n) \
    TWK_FEEDBACK_KERNEL (kernel, 4, n)

#define TWK_FEEDBACK_KERNEL(kernel, L, n) \
    template void FeedbackCircuit::kernel<L, n, OutputStage> (int, const ChunkControls&, double* const*, const double* const*, \
                                                              OutputStage*, double* const*) noexcept; \
    template void FeedbackCircuit::kernel<L, n, FeedbackCircuit::NoStage> (int, const ChunkControls&, double* const*, \
                                                                           const double* const*, FeedbackCircuit::NoStage*, \
                                                                           double* const*) noexcept;

} // namespace TWK::DSP
