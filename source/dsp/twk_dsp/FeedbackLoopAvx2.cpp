// The loop for one channel with AVX2 and FMA: each multiply and add on its chain fused.

#include "FeedbackLoopStep.h"

namespace TWK::DSP
{

template <int L, typename Stage>
TWK_TARGET_AVX2_FMA void FeedbackCircuit::runOneChannelFused (int count, const ChunkControls& controls, double* const* gains,
                                                              const double* const* inputs, Stage* stage, double* const* stageOutputs) noexcept
{
    stepOneChannel<L, true> (count, controls, gains, inputs, stage, stageOutputs);
}

TWK_FEEDBACK_KERNEL_FOR_EVERY_FACTOR (runOneChannelFused)

} // namespace TWK::DSP
