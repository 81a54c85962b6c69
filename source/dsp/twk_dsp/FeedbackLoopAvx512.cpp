// The loop for a stereo pair with AVX-512's registers: the same scalar arithmetic, nothing spilled.

#include "FeedbackLoopStep.h"

namespace TWK::DSP
{

template <int L, int n, typename Stage>
TWK_TARGET_AVX512 void FeedbackCircuit::runFewChannelsWide (int count, const ChunkControls& controls, double* const* gains,
                                                            const double* const* inputs, Stage* stage, double* const* stageOutputs) noexcept
{
    stepFewChannels<L, n, false> (count, controls, gains, inputs, stage, stageOutputs);
}

TWK_FEEDBACK_KERNEL_FOR_EVERY_FACTOR (runFewChannelsWide, 2)

} // namespace TWK::DSP
