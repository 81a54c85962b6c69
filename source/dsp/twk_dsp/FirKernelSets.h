#pragma once

// Inside the resamplers' kernels, shared by the instruction-set builds: the sets' declarations
// and the taps in window order, which every layout starts from. Only the FirKernels sources
// include this.

#include "FirKernels.h"
#include "ResamplingFilters.h"

#include <cstddef>

namespace TWK::DSP::FirKernelSets
{

/** The SSE2 kernels every x86-64 processor runs. */
FirKernels baseline (int oversamplingFactor) noexcept;

/** The AVX2 kernels with fused multiply-adds, for a processor that has both. */
FirKernels avx2 (int oversamplingFactor) noexcept;

/** The same kernels with AVX-512's 32 registers, more channels per pass. */
FirKernels avx512 (int oversamplingFactor) noexcept;

/** One set's kernels for an oversampling factor, from its makers for 4x, 2x and 1x. */
inline FirKernels forFactor (int oversamplingFactor, FirKernels (*at4x)() noexcept, FirKernels (*at2x)() noexcept,
                             FirKernels (*at1x)() noexcept) noexcept
{
    switch (oversamplingFactor)
    {
        case 4:  return at4x();
        case 2:  return at2x();
        default: return at1x();
    }
}

constexpr int taps = ResamplingFilters::tapsPerPhase;

/** The taps in the order the windows hold their values, oldest first: the baseline's layout,
    and what the AVX2 layout folds. */
inline void layOutInWindowOrder (const ResamplingFilters& filters, FirKernels::Taps& out) noexcept
{
    // Interpolation: the value pushed k pushes ago (k = 0 is the newest) sits at window index
    // taps - 1 - k; tap-major, so window index j holds the L phases at j * L ... j * L + L - 1.
    const int L = filters.factor;

    for (int p = 0; p < L; ++p)
        for (int k = 0; k < taps; ++k)
            out.interpolation[(std::size_t) ((taps - 1 - k) * L + p)] = filters.upCoeffs[(std::size_t) p][(std::size_t) k];

    // Decimation reads before its push: tap 0 takes the oldest value (window index 0) and tap k
    // the value pushed k pushes ago, at window index length - k.
    const int length = filters.getNumDecimationTaps();
    out.decimation[0] = filters.downCoeffs[0];

    for (int k = 1; k < length; ++k)
        out.decimation[(std::size_t) (length - k)] = filters.downCoeffs[(std::size_t) k];
}

} // namespace TWK::DSP::FirKernelSets
