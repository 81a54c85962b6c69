#include "FeedbackCircuit.h"
#include "CircuitModel.h"
#include "SimdPortability.h"
#include "Softplus.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace TWK::DSP
{

FeedbackCircuit::FeedbackCircuit() noexcept
{
    useBaselineInstructionsOnly (false);
}

void FeedbackCircuit::prepare (double rate) noexcept
{
    oversampledRate = rate;
}

void FeedbackCircuit::useBaselineInstructionsOnly (bool baselineOnly) noexcept
{
    fusedMono = ! baselineOnly && hasAvx2AndFma();
    wideSlopes = ! baselineOnly && hasAvx2AndFma();
    wideStereo = ! baselineOnly && hasAvx512();
}

void FeedbackCircuit::setTiming (double attackRotation, double releaseRotation) noexcept
{
    using namespace Circuit;

    if (oversampledRate <= 0.0)
        return;   // stays 1 until the first preparation

    releaseCoeff = rcCoefficient (releaseResistance (releaseRotation), storeCapacitor, oversampledRate);
    storeCouplingCoeff = rcCoefficient (couplingResistor, storeCapacitor, oversampledRate);
    attackCoeff = rcCoefficient (attackResistance (attackRotation), timingCapacitor, oversampledRate);
    controlCouplingCoeff = rcCoefficient (couplingResistor, timingCapacitor, oversampledRate);
}

void FeedbackCircuit::reset() noexcept
{
    // No anchor yet either: the first step computes its gain's exp in full.
    states.fill ({});
}

namespace
{
    using namespace Circuit;

    // The detector and charging stage, gathered: the charging argument in eighths (see
    // Softplus) is z8 = control * ratioDivider * chargeGain - chargeBias - gain * slope, where
    // slope is what the detector makes of its input (detectorSlopes below).
    constexpr double eighths = SoftplusTable::segmentsPerUnit;
    constexpr double chargeGain = (1.0 + referenceGain + 2.0 * detectorGain) * chargeSlope * eighths;
    constexpr double chargeBias = (referenceLevel * referenceGain + chargeOffset) * chargeSlope * eighths;
    constexpr double slopeScale = detectorGain * chargeSlope * eighths;
} // namespace

template <int L>
void FeedbackCircuit::detectorSlopes (int count, int n, const double* const* inputs, const double* const* keys,
                                      bool keysHeard, const ChunkControls& controls) noexcept
{
    // The detector hears the VCA output of the previous step, e = x * gain, and the charging
    // argument is linear in e on either side of the rectifier's knee. With the gain positive,
    // the side is the sign of x: so the argument is base - gain * slope, where slope needs
    // nothing from the feedback and is worked out here for the whole chunk before the loop.
    int done = 0;

    if (wideSlopes)
        done = detectorSlopesAvx<L> (count, n, inputs, keys, keysHeard, controls);

    // Two steps at a time where L is even, on baseline SSE2; and the host samples the AVX
    // pass leaves over.
    const __m128d scale = _mm_set1_pd (slopeScale), knee = _mm_set1_pd (rectifierSlope), zero = _mm_setzero_pd();

    for (int c = 0; c < n; ++c)
    {
        const double* const x = inputs[c];
        const double* const key = keys[c];
        double* const slope = slopes.data() + (size_t) c * maxSteps;

        for (int i = done; i < count; ++i)
        {
            const __m128d extSc = _mm_set1_pd (controls.extSc[(size_t) i]);

            for (int p = i * L; p < i * L + L; p += 2)
            {
                // One step at 1x, where L is odd; two otherwise.
                __m128d heard = L == 1 ? _mm_load_sd (x + p) : _mm_loadu_pd (x + p);

                if (keysHeard)
                    heard = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (L == 1 ? _mm_load_sd (key + p) : _mm_loadu_pd (key + p), heard), extSc), heard);

                const __m128d value = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (knee, _mm_max_pd (heard, zero)), heard), scale);

                if (L == 1)
                    _mm_store_sd (slope + p, value);
                else
                    _mm_storeu_pd (slope + p, value);
            }
        }
    }
}

template <int L>
TWK_TARGET_AVX2_FMA int FeedbackCircuit::detectorSlopesAvx (int count, int n, const double* const* inputs, const double* const* keys,
                                                            bool keysHeard, const ChunkControls& controls) noexcept
{
    // The same arithmetic four steps to a register, the same to the bit: 4 / L host samples at
    // a time, each lane with its own sample's Ext SC. Returns the host samples done.
    constexpr int samplesPerVector = 4 / L;
    const int done = count - count % samplesPerVector;
    const __m256d scale = _mm256_set1_pd (slopeScale), knee = _mm256_set1_pd (rectifierSlope), zero = _mm256_setzero_pd();
    const double* const extSc = controls.extSc.data();

    for (int c = 0; c < n; ++c)
    {
        const double* const x = inputs[c];
        const double* const key = keys[c];
        double* const slope = slopes.data() + (size_t) c * maxSteps;

        for (int i = 0; i < done; i += samplesPerVector)
        {
            const int p = i * L;
            __m256d heard = _mm256_loadu_pd (x + p);

            if (keysHeard)
            {
                __m256d weight;

                if constexpr (L == 4)
                    weight = _mm256_broadcast_sd (extSc + i);
                else if constexpr (L == 2)
                    weight = _mm256_set_m128d (_mm_set1_pd (extSc[i + 1]), _mm_set1_pd (extSc[i]));
                else
                    weight = _mm256_loadu_pd (extSc + i);

                heard = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (_mm256_loadu_pd (key + p), heard), weight), heard);
            }

            _mm256_storeu_pd (slope + p, _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (knee, _mm256_max_pd (heard, zero)), heard), scale));
        }
    }

    return done;
}

inline bool FeedbackCircuit::withinRails (const ChannelState& state) noexcept
{
    return state.store >= Circuit::minimumVoltage && state.control >= Circuit::minimumVoltage;
}

// Kept out of line: the loop reaches it only on a rail or a NaN, and inlined it would take
// registers the loop's chain needs at every step.
TWK_NEVER_INLINE void FeedbackCircuit::holdAtRails (ChannelState& state) noexcept
{
    // Only an overflowing input can give a NaN; the network then discharges rather than stick.
    if (std::isnan (state.store) || std::isnan (state.control))
    {
        state.store = state.control = 0.0;
    }
    else
    {
        state.store = std::max (state.store, Circuit::minimumVoltage);
        state.control = std::max (state.control, Circuit::minimumVoltage);
    }
}

template <bool fused>
TWK_ALWAYS_INLINE double FeedbackCircuit::stepTimingNetwork (ChannelState& state, double drive) const noexcept
{
    const double vs = state.store;
    const double vc = state.control;
    const double charged = vc - controlCouplingCoeff * (vc - vs);

    state.store = (storeCouplingCoeff * (vc - vs) - releaseCoeff * vs) + vs;
    state.control = mulAdd<fused> (-(attackCoeff * Circuit::chargeScale), drive, charged);
    return charged;
}

inline double FeedbackCircuit::chargeTimingNetwork (ChannelState& state, double drive) const noexcept
{
    stepTimingNetwork<false> (state, drive);

    // The capacitors cannot charge beyond the rails; that is rare, so it is a branch the
    // processor predicts, not two more steps on the loop's critical path.
    if (! withinRails (state))
        holdAtRails (state);

    return state.control;
}

template <int L>
void FeedbackCircuit::run (int count, int numChannels, const double* const* inputs, const double* const* keys, bool keysHeard,
                           const ChunkControls& controls, double* const* gains, OutputStage* stage,
                           double* const* stageOutputs) noexcept
{
    const int n = std::min (numChannels, maxChannels);
    detectorSlopes<L> (count, n, inputs, keys, keysHeard, controls);

    if (stage != nullptr)
        runWithStage<L> (count, n, controls, gains, inputs, stage, stageOutputs);
    else
        runWithStage<L> (count, n, controls, gains, inputs, static_cast<NoStage*> (nullptr), nullptr);
}

template <int L, typename Stage>
void FeedbackCircuit::runWithStage (int count, int n, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                                    Stage* stage, double* const* stageOutputs) noexcept
{
    switch (n)
    {
        case 1:
            if (fusedMono)
                runFewChannelsFused<L, 1> (count, controls, gains, inputs, stage, stageOutputs);
            else
                runFewChannels<L, 1> (count, controls, gains, inputs, stage, stageOutputs);
            break;

        case 2:
            if (wideStereo)
                runFewChannelsWide<L, 2> (count, controls, gains, inputs, stage, stageOutputs);
            else
                runFewChannels<L, 2> (count, controls, gains, inputs, stage, stageOutputs);
            break;

        default:
            runManyChannels<L> (count, n, controls, gains);
            break;
    }

    // More channels: the stage after the loop, in place.
    if constexpr (std::is_same_v<Stage, OutputStage>)
    {
        if (n > 2)
        {
            for (int c = 0; c < n; ++c)
                if (stageOutputs[c] != inputs[c])
                    std::copy_n (inputs[c], count * L, stageOutputs[c]);

            stage->template run<L> (count, n, stageOutputs, gains, controls);
        }
    }
}

template <int L, int n, typename Stage>
void FeedbackCircuit::runFewChannels (int count, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                                      Stage* stage, double* const* stageOutputs) noexcept
{
    stepFewChannels<L, n, false> (count, controls, gains, inputs, stage, stageOutputs);
}

template <int L, int n, typename Stage>
TWK_TARGET_AVX2_FMA void FeedbackCircuit::runFewChannelsFused (int count, const ChunkControls& controls, double* const* gains,
                                                               const double* const* inputs, Stage* stage, double* const* stageOutputs) noexcept
{
    stepFewChannels<L, n, true> (count, controls, gains, inputs, stage, stageOutputs);
}

template <int L, int n, typename Stage>
TWK_TARGET_AVX512 void FeedbackCircuit::runFewChannelsWide (int count, const ChunkControls& controls, double* const* gains,
                                                            const double* const* inputs, Stage* stage, double* const* stageOutputs) noexcept
{
    stepFewChannels<L, n, false> (count, controls, gains, inputs, stage, stageOutputs);
}

template <int L, int n, bool fused, typename Stage>
TWK_ALWAYS_INLINE void FeedbackCircuit::stepFewChannels (int count, const ChunkControls& controls, double* const* gains,
                                                         const double* const* inputs, Stage* stage, double* const* stageOutputs) noexcept
{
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
    // (measured 2 to 3 % faster with AVX-512's registers, no change without; one channel
    // measured no faster, and runs its stage as each gain comes out). Each input is still read
    // before its output is written.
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

template <int L>
void FeedbackCircuit::runManyChannels (int count, int n, const ChunkControls& controls, double* const* gains) noexcept
{
    const double meanWeight = 1.0 / n;

    for (int i = 0; i < count; ++i)
    {
        const double chargeFactor = controls.ratioDivider[(size_t) i] * chargeGain;
        const double linkedFactor = controls.linkedFactor[(size_t) i];
        const double ownFactor = controls.ownFactor[(size_t) i], exponentOffset = controls.exponentOffset[(size_t) i];

        for (int p = i * L; p < i * L + L; ++p)
        {
            double voltage[maxChannels], meanVoltage = 0.0;

            for (int c = 0; c < n; ++c)
            {
                auto& state = states[(size_t) c];
                const double z8 = (state.control * chargeFactor - chargeBias) - state.gain * slopes[(size_t) c * maxSteps + (size_t) p];
                voltage[c] = chargeTimingNetwork (state, Softplus::driveOfEighths<false> (z8));
                meanVoltage += voltage[c] * meanWeight;
            }

            const double linked = linkedFactor * meanVoltage;

            for (int c = 0; c < n; ++c)
            {
                auto& state = states[(size_t) c];
                state.gain = state.vcaExp (linked + (ownFactor * voltage[c] + exponentOffset));
                gains[c][p] = state.gain;
            }
        }
    }
}

template void FeedbackCircuit::run<1> (int, int, const double* const*, const double* const*, bool, const ChunkControls&, double* const*,
                                       OutputStage*, double* const*) noexcept;
template void FeedbackCircuit::run<2> (int, int, const double* const*, const double* const*, bool, const ChunkControls&, double* const*,
                                       OutputStage*, double* const*) noexcept;
template void FeedbackCircuit::run<4> (int, int, const double* const*, const double* const*, bool, const ChunkControls&, double* const*,
                                       OutputStage*, double* const*) noexcept;

} // namespace TWK::DSP
