// The loop for one channel and for a stereo pair on baseline x86-64.

#include "FeedbackLoopPair.h"
#include "FeedbackLoopStep.h"

namespace TWK::DSP
{

// Built without a target attribute, so the inlined step stays on baseline instructions, with
// separate multiplies and adds.
template <int L, typename Stage>
void FeedbackCircuit::runOneChannel (int count, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                                     Stage* stage, double* const* stageOutputs) noexcept
{
    stepOneChannel<L, false> (count, controls, gains, inputs, stage, stageOutputs);
}

// Needs both channels' slopes in place, since the step reads channel 1's from `maxSteps` onwards.
template <int L, typename Stage>
void FeedbackCircuit::runPair (int count, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                               Stage* stage, double* const* stageOutputs) noexcept
{
    stepPair<L> (count, controls, gains, inputs, stage, stageOutputs);
}

// Each line builds six versions, three factors with and without the stage, for runWithStage() to
// link to.
TWK_FEEDBACK_KERNEL_FOR_EVERY_FACTOR (runOneChannel)
TWK_FEEDBACK_KERNEL_FOR_EVERY_FACTOR (runPair)

} // namespace TWK::DSP
