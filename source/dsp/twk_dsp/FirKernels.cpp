#include "FirKernels.h"
#include "FirKernelSets.h"
#include "SimdPortability.h"

namespace TWK::DSP
{

bool FirKernels::hasAvx2() noexcept
{
    return hasAvx2AndFma();
}

FirKernels FirKernels::select (int oversamplingFactor, bool baselineOnly) noexcept
{
    if (! baselineOnly && hasAvx2())
        return FirKernelSets::avx2 (oversamplingFactor);

    return FirKernelSets::baseline (oversamplingFactor);
}

} // namespace TWK::DSP
