// The loop for one channel or a stereo pair on baseline x86-64.

#include "FeedbackLoopStep.h"

namespace TWK::DSP
{

template <int L, int n, typename Stage>
void FeedbackCircuit::runFewChannels (int count, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                                      Stage* stage, double* const* stageOutputs) noexcept
{
    stepFewChannels<L, n, false> (count, controls, gains, inputs, stage, stageOutputs);
}

TWK_FEEDBACK_KERNEL_FOR_EVERY_FACTOR (runFewChannels, 1)
TWK_FEEDBACK_KERNEL_FOR_EVERY_FACTOR (runFewChannels, 2)

} // namespace TWK::DSP
