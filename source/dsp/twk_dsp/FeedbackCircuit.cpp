// The loop's set-up and its choice of kernel for the channels and the processor.

#include "FeedbackCircuit.h"
#include "SimdPortability.h"

#include <algorithm>
#include <type_traits>

namespace TWK::DSP
{

// Picks the kernels from what the processor offers, so the loop can run without a call to
// useBaselineInstructionsOnly().
FeedbackCircuit::FeedbackCircuit() noexcept
{
    useBaselineInstructionsOnly (false);
}

// Stores the rate and nothing else: the coefficients and the channels' states stay as they are.
void FeedbackCircuit::prepare (double rate) noexcept
{
    oversampledRate = rate;
}

void FeedbackCircuit::useBaselineInstructionsOnly (bool baselineOnly) noexcept
{
    // Both flags need the processor check, because the kernels they select contain AVX2 and FMA
    // instructions that would fault on a processor without them.
    fusedMono = ! baselineOnly && hasAvx2AndFma();
    wideSlopes = ! baselineOnly && hasAvx2AndFma();
}

void FeedbackCircuit::reset() noexcept
{
    // No anchor yet either: the first step computes its gain's exp in full.
    states.fill ({});
}

// Detector pass first, then the loop. `keys` must hold a pointer for each channel even when
// `keysHeard` is false, as the detector's pass reads keys[c] either way.
template <int L>
void FeedbackCircuit::run (int count, int numChannels, const double* const* inputs, const double* const* keys, bool keysHeard,
                           const ChunkControls& controls, double* const* gains, OutputStage* stage,
                           double* const* stageOutputs) noexcept
{
    const int n = std::min (numChannels, maxChannels);
    // Has to come before the loop: the loop takes the detector's input from `slopes` alone, and a
    // stage working in place overwrites `inputs` as it goes.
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
                runOneChannelFused<L> (count, controls, gains, inputs, stage, stageOutputs);
            else
                runOneChannel<L> (count, controls, gains, inputs, stage, stageOutputs);
            break;

        case 2:
            runPair<L> (count, controls, gains, inputs, stage, stageOutputs);
            break;

        // No stage goes in here, so the gains for the whole chunk are written first and the stage
        // below reads them back.
        default:
            runManyChannels<L> (count, n, controls, gains);
            break;
    }

    // More channels: the stage after the loop, in place.
    if constexpr (std::is_same_v<Stage, OutputStage>)
    {
        // One channel or a pair has already been through the stage inside its kernel; a second
        // pass would apply it twice.
        if (n > 2)
        {
            // The stage works in place on `stageOutputs`, so the input is copied there unless both
            // are the same buffer. At L = 4, 32 host samples are 128 values a channel.
            for (int c = 0; c < n; ++c)
                if (stageOutputs[c] != inputs[c])
                    std::copy_n (inputs[c], count * L, stageOutputs[c]);

            stage->template run<L> (count, n, stageOutputs, gains, controls);
        }
    }
}

// The template's body is in this file, so other files can link only to the factors built here: 1,
// 2 and 4.
template void FeedbackCircuit::run<1> (int, int, const double* const*, const double* const*, bool, const ChunkControls&, double* const*,
                                       OutputStage*, double* const*) noexcept;
template void FeedbackCircuit::run<2> (int, int, const double* const*, const double* const*, bool, const ChunkControls&, double* const*,
                                       OutputStage*, double* const*) noexcept;
template void FeedbackCircuit::run<4> (int, int, const double* const*, const double* const*, bool, const ChunkControls&, double* const*,
                                       OutputStage*, double* const*) noexcept;

} // namespace TWK::DSP
