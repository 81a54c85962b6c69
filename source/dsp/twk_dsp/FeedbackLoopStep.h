#pragma once

// One channel's loop, inlined into each instruction set's kernel (the loop's own files only).

#include "FeedbackCircuit.h"
#include "FeedbackCharge.h"
#include "FeedbackTimingNetwork.h"
#include "SimdPortability.h"
#include "Softplus.h"

#include <algorithm>
#include <type_traits>

namespace TWK::DSP
{

template <int L, bool fused, typename Stage>
TWK_ALWAYS_INLINE void FeedbackCircuit::stepOneChannel (int count, const ChunkControls& controls, double* const* gains,
                                                        const double* const* inputs, Stage* stage, double* const* stageOutputs) noexcept
{
    using namespace FeedbackCharge;
    constexpr bool staged = std::is_same_v<Stage, OutputStage>;

    // Held in registers while the chunk runs.
    ChannelState state = states[0];
    AnchoredExp& vca = state.vcaExp;

    // Volts the timing capacitor takes per unit of charging drive.
    const double chargeStep = attackCoeff * Circuit::chargeScale;
    const double* const slope = slopes.data();

    // Each step's charging argument, z8 = level - gain * slope, is worked out at the end of
    // the step before; the chunk's first here.
    double z8 = (state.control * (controls.ratioDivider[0] * chargeGain) - chargeBias) - state.gain * slope[0];

    // The output stage's coefficients and low-pass state, held here while the chunk runs: a
    // copy the outputs cannot alias, so they stay in registers. It runs as each gain comes out.
    [[maybe_unused]] const Stage outputStage = [stage]
    {
        if constexpr (staged)
            return *stage;
        else
            return Stage {};
    }();
    double stageState = 0.0;

    if constexpr (staged)
        stageState = stage->getLowpassState (0);

    for (int i = 0; i < count; ++i)
    {
        // The linked part of the exponent is linkedFactor times the channel's own voltage here.
        const SampleFactors factors (controls, i, count, controls.linkedFactor[(size_t) i], chargeStep);
        const double chargeFactor = factors.charge, nextSampleFactor = factors.nextSampleCharge;
        const double ownFactor = factors.own, exponentOffset = factors.exponentOffset, linkWeight = factors.link;
        const double selfStep = factors.self;

        for (int p = i * L; p < i * L + L; ++p)
        {
            const double drive = Softplus::driveOfEighths<fused> (z8);
            const double charged = stepTimingNetwork<fused> (state, drive);

            // Rare: a capacitor reached a rail (or went NaN). The gain then comes from the
            // voltages as they are held, below.
            const bool railed = ! withinRails (state);

            if (railed)
                holdAtRails (state);

            const double nextFactor = p + 1 < i * L + L ? chargeFactor : nextSampleFactor;

            // The exponent's distance from the VCA's anchor, worked out from the drive: the share
            // of the voltages before this step's drive is known early, so only the drive's own
            // share lies on the loop, and the exponent itself is needed only where the anchor
            // moves.
            const double beforeDrive = linkWeight * charged + (ownFactor * charged + (exponentOffset - vca.anchor));
            double offset = 0.0;

            if constexpr (fused)
                offset = mulAdd<true> (-selfStep, drive, beforeDrive);
            else
                offset = beforeDrive - selfStep * drive;

            // The next step's argument: its level is known once the voltages are. Fused, it is
            // worked out from the drive directly, without waiting for the new voltage.
            const double nextSlope = slope[p + 1];
            double level = 0.0;

            if constexpr (fused)
                level = mulAdd<true> (-(chargeStep * nextFactor), drive, mulAdd<true> (charged, nextFactor, -chargeBias));
            else
                level = state.control * nextFactor - chargeBias;

            if (! railed && AnchoredExp::covers (offset))
            {
                // The slope and the level go into the gain's series, so the argument does not
                // wait for the gain and then a multiply and a subtraction.
                state.gain = vca.nearAnchor<fused> (offset);
                z8 = vca.nearAnchorScaled<fused> (offset, -nextSlope, level);
            }
            else
            {
                // Rare: a capacitor was held at a rail, or the anchor moves. The exponent from
                // the voltage itself, as the circuit defines it, and the level from the voltage
                // as it is held.
                state.gain = vca (linkWeight * state.control + (ownFactor * state.control + exponentOffset));
                z8 = (state.control * nextFactor - chargeBias) - state.gain * nextSlope;
            }

            gains[0][p] = state.gain;

            if constexpr (staged)
                stageOutputs[0][p] = outputStage.step (inputs[0][p], state.gain, controls.limit[(size_t) i],
                                                       controls.outputGain[(size_t) i], stageState);
        }
    }

    states[0] = state;

    if constexpr (staged)
        stage->setLowpassState (0, stageState);
}

/** A kernel's builds for every oversampling factor, with and without the output stage. */
#define TWK_FEEDBACK_KERNEL_FOR_EVERY_FACTOR(kernel) \
    TWK_FEEDBACK_KERNEL (kernel, 1) \
    TWK_FEEDBACK_KERNEL (kernel, 2) \
    TWK_FEEDBACK_KERNEL (kernel, 4)

#define TWK_FEEDBACK_KERNEL(kernel, L) \
    template void FeedbackCircuit::kernel<L, OutputStage> (int, const ChunkControls&, double* const*, const double* const*, \
                                                           OutputStage*, double* const*) noexcept; \
    template void FeedbackCircuit::kernel<L, FeedbackCircuit::NoStage> (int, const ChunkControls&, double* const*, \
                                                                        const double* const*, FeedbackCircuit::NoStage*, \
                                                                        double* const*) noexcept;

} // namespace TWK::DSP
