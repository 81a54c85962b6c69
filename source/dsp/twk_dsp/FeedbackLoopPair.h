#pragma once

// A stereo pair's loop with the two channels in the lanes of one register, inlined into its
// kernels (the loop's own files only).

#include "FeedbackCircuit.h"
#include "FeedbackCharge.h"
#include "FeedbackTimingNetwork.h"
#include "SimdPortability.h"
#include "Softplus.h"

#include <type_traits>

namespace TWK::DSP
{

namespace PairLanes
{
    /** Channel 0 in the low lane, channel 1 in the high one. */
    TWK_ALWAYS_INLINE __m128d pair (double channel0, double channel1) noexcept   { return _mm_set_pd (channel1, channel0); }
    TWK_ALWAYS_INLINE __m128d swapped (__m128d x) noexcept                        { return _mm_shuffle_pd (x, x, 1); }
    TWK_ALWAYS_INLINE double low (__m128d x) noexcept                             { return _mm_cvtsd_f64 (x); }
    TWK_ALWAYS_INLINE double high (__m128d x) noexcept                            { return _mm_cvtsd_f64 (swapped (x)); }
    TWK_ALWAYS_INLINE __m128d add (__m128d a, __m128d b) noexcept                 { return _mm_add_pd (a, b); }
    TWK_ALWAYS_INLINE __m128d sub (__m128d a, __m128d b) noexcept                 { return _mm_sub_pd (a, b); }
    TWK_ALWAYS_INLINE __m128d mul (__m128d a, __m128d b) noexcept                 { return _mm_mul_pd (a, b); }
    TWK_ALWAYS_INLINE __m128d all (double x) noexcept                             { return _mm_set1_pd (x); }
} // namespace PairLanes

template <int L, typename Stage>
TWK_ALWAYS_INLINE void FeedbackCircuit::stepPair (int count, const ChunkControls& controls, double* const* gains,
                                                  const double* const* inputs, Stage* stage, double* const* stageOutputs) noexcept
{
    // One channel's arithmetic (stepOneChannel, not fused), each operation on both channels at
    // once, with the link between them: each lane comes out as that channel's scalar arithmetic
    // would to the bit, and the pair's state takes half the registers, so nothing it needs from
    // one step to the next waits in memory. The rare steps (a rail, or an anchor that moves) go
    // channel by channel.
    using namespace FeedbackCharge;
    using namespace PairLanes;
    constexpr bool staged = std::is_same_v<Stage, OutputStage>;

    const double chargeStep = attackCoeff * Circuit::chargeScale;
    const __m128d minusChargeStep = all (-(attackCoeff * Circuit::chargeScale));
    const __m128d release = all (releaseCoeff), storeCoupling = all (storeCouplingCoeff), controlCoupling = all (controlCouplingCoeff);
    const __m128d rail = all (Circuit::minimumVoltage), window = all (AnchoredExp::window);
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d signMask = _mm_castsi128_pd (_mm_set1_epi64x ((long long) 0x8000000000000000ULL));

    __m128d store = pair (states[0].store, states[1].store);
    __m128d control = pair (states[0].control, states[1].control);
    __m128d gain = pair (states[0].gain, states[1].gain);
    AnchoredExp vca[2] = { states[0].vcaExp, states[1].vcaExp };

    __m128d anchor, k0, k1, k2, k3, k4, k5;
    const auto loadAnchors = [&]
    {
        anchor = pair (vca[0].anchor, vca[1].anchor);
        k0 = pair (vca[0].k0, vca[1].k0);
        k1 = pair (vca[0].k1, vca[1].k1);
        k2 = pair (vca[0].k2, vca[1].k2);
        k3 = pair (vca[0].k3, vca[1].k3);
        k4 = pair (vca[0].k4, vca[1].k4);
        k5 = pair (vca[0].k5, vca[1].k5);
    };
    loadAnchors();

    const double* const slope0 = slopes.data();
    const double* const slope1 = slopes.data() + maxSteps;

    __m128d z8 = sub (sub (mul (control, all (controls.ratioDivider[0] * chargeGain)), all (chargeBias)),
                      mul (gain, pair (slope0[0], slope1[0])));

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
    __m128d stageState = _mm_setzero_pd();

    if constexpr (staged)
        stageState = pair (stage->getLowpassState (0), stage->getLowpassState (1));

    // The stage runs one step behind the loop, its two channels in the lanes of one register, on
    // the step before's gains (read back) and controls, long known by then: its arithmetic waits
    // on nothing and leaves the processor's queues to the loop's chains. Each input is still
    // read before its output is written.
    [[maybe_unused]] const auto stageBehind = [&] (int q)
    {
        if constexpr (staged)
        {
            const auto hostSample = (size_t) (q / L);
            const __m128d out = pairSteps.step (pair (inputs[0][q], inputs[1][q]), pair (gains[0][q], gains[1][q]),
                                                all (controls.limit[hostSample]), all (controls.outputGain[hostSample]), stageState);
            _mm_store_sd (stageOutputs[0] + q, out);
            _mm_storeh_pd (stageOutputs[1] + q, out);
        }
    };

    for (int i = 0; i < count; ++i)
    {
        // The linked part of the exponent is linkedFactor times the pair's mean voltage, the
        // mean's halving in the factor, exactly (a power of two).
        const SampleFactors factors (controls, i, count, controls.halfLinkedFactor[(size_t) i], chargeStep);
        const double chargeFactor = factors.charge, nextSampleFactor = factors.nextSampleCharge;
        const double ownFactor = factors.own, exponentOffset = factors.exponentOffset, linkWeight = factors.link;
        const double crossStep = factors.cross, selfStep = factors.self;

        for (int p = i * L; p < i * L + L; ++p)
        {
            const __m128d drive = Softplus::drivesOfEighths (z8);

            // The timing network's step (stepTimingNetwork), both channels.
            const __m128d apart = sub (control, store);
            const __m128d charged = sub (control, mul (controlCoupling, apart));
            store = add (sub (mul (storeCoupling, apart), mul (release, store)), store);
            control = add (mul (minusChargeStep, drive), charged);

            const bool railed = _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (store, rail), _mm_cmpge_pd (control, rail))) != 3;

            if (railed)
            {
                ChannelState held[2];
                held[0].store = low (store);    held[0].control = low (control);
                held[1].store = high (store);   held[1].control = high (control);
                holdAtRails (held[0]);
                holdAtRails (held[1]);
                store = pair (held[0].store, held[1].store);
                control = pair (held[0].control, held[1].control);
            }

            const __m128d chargedSum = add (charged, swapped (charged));
            const double nextFactor = p + 1 < i * L + L ? chargeFactor : nextSampleFactor;

            const __m128d beforeDrive = add (mul (all (linkWeight), chargedSum),
                                             add (mul (all (ownFactor), charged), sub (all (exponentOffset), anchor)));
            const __m128d offset = sub (beforeDrive, add (mul (all (selfStep), drive), mul (all (crossStep), swapped (drive))));
            const __m128d nextSlope = pair (slope0[p + 1], slope1[p + 1]);
            const __m128d level = sub (mul (control, all (nextFactor)), all (chargeBias));
            const bool covered = _mm_movemask_pd (_mm_cmple_pd (_mm_and_pd (offset, magnitudeMask), window)) == 3;

            if (! railed && covered)
            {
                const __m128d scale = _mm_xor_pd (nextSlope, signMask);
                gain = AnchoredExp::seriesInLanes (offset, k0, k1, k2, k3, k4, k5);
                z8 = AnchoredExp::seriesInLanes (offset, add (mul (scale, k0), level), mul (scale, k1), mul (scale, k2),
                                                 mul (scale, k3), mul (scale, k4), mul (scale, k5));
            }
            else
            {
                // Rare: channel by channel, the linked part from both voltages as they are held.
                const double offsets[2] = { low (offset), high (offset) };
                const double levels[2] = { low (level), high (level) };
                const double slopesNext[2] = { low (nextSlope), high (nextSlope) };
                const double controlsNow[2] = { low (control), high (control) };
                double gainOut[2], z8Out[2];

                for (int c = 0; c < 2; ++c)
                {
                    if (! railed && AnchoredExp::covers (offsets[c]))
                    {
                        gainOut[c] = vca[c].nearAnchor<false> (offsets[c]);
                        z8Out[c] = vca[c].nearAnchorScaled<false> (offsets[c], -slopesNext[c], levels[c]);
                    }
                    else
                    {
                        const double linked = (controlsNow[0] + controlsNow[1]) * linkWeight;
                        gainOut[c] = vca[c] (linked + (ownFactor * controlsNow[c] + exponentOffset));
                        z8Out[c] = (controlsNow[c] * nextFactor - chargeBias) - gainOut[c] * slopesNext[c];
                    }
                }

                gain = pair (gainOut[0], gainOut[1]);
                z8 = pair (z8Out[0], z8Out[1]);
                loadAnchors();
            }

            _mm_store_sd (gains[0] + p, gain);
            _mm_storeh_pd (gains[1] + p, gain);

            if (p > 0)
                stageBehind (p - 1);
        }
    }

    if (count > 0)
        stageBehind (count * L - 1);

    states[0].store = low (store);      states[1].store = high (store);
    states[0].control = low (control);  states[1].control = high (control);
    states[0].gain = low (gain);        states[1].gain = high (gain);
    states[0].vcaExp = vca[0];
    states[1].vcaExp = vca[1];

    if constexpr (staged)
    {
        stage->setLowpassState (0, low (stageState));
        stage->setLowpassState (1, high (stageState));
    }
}

} // namespace TWK::DSP
