/*
 * Matches the caller's widest allowed path against what the processor reports, trying the widest
 * kernel set first.
 */
#include "FirKernels.h"
#include "FirKernelSets.h"
#include "SimdPortability.h"

namespace TWK::DSP
{

bool FirKernels::hasAvx2() noexcept
{
    return hasAvx2AndFma();
}

bool FirKernels::hasAvx512() noexcept
{
    return hasAvx512Vl();
}

FirKernels FirKernels::select (int oversamplingFactor, Path widest) noexcept
{
    if (widest == Path::avx512 && hasAvx512())
        return FirKernelSets::avx512 (oversamplingFactor);

    // An avx512 request the processor can't meet lands here too, so the test excludes baseline
    // instead of asking for avx2.
    if (widest != Path::baseline && hasAvx2())
        return FirKernelSets::avx2 (oversamplingFactor);

    return FirKernelSets::baseline (oversamplingFactor);
}

} // namespace TWK::DSP
