#pragma once

#include "ResamplingFilters.h"

#include <array>

namespace TWK::DSP
{

/** The inner products the resamplers spend their time in, chosen once per preparation.

    Interpolation keeps its taps tap-major (the L phases of tap k side by side), so one vector
    multiply-add serves several phases at once: the polyphase branches never see the zeros
    that zero-stuffing would put between input samples, and no horizontal add is needed.
    Decimation is one dot product per host sample over the whole window; the L - 1 outputs in
    between are never computed.

    Baseline x86-64 runs them two doubles wide with SSE2, which every such processor has.
    Where the processor has AVX2 and FMA they run four wide with fused multiply-adds; the rest
    of the engine stays baseline. Either way the sums come out in another order than a plain
    left-to-right loop, a difference at the level of the last bit.

    Each set reads the filters' taps in a layout of its own, made by layOutTaps. The AVX2 set
    folds them: both filters are linear-phase, so the two window values a tap and its mirror
    image weigh are added first and multiplied once, about half the multiply-adds. The
    baseline keeps the taps in window order, as the kernels below describe their windows.
*/
struct FirKernels
{
    static constexpr int maxChannels = 16;

    /** The taps of both filters, laid out for one set of kernels. */
    struct Taps
    {
        // Room for the larger layout: the AVX2 set keeps 17 rows of L taps, each tap four times.
        static constexpr int maxInterpolationTaps = 4 * ResamplingFilters::maxFactor * (ResamplingFilters::tapsPerPhase / 2 + 1);
        alignas (32) std::array<double, maxInterpolationTaps> interpolation {};
        alignas (32) std::array<double, ResamplingFilters::maxDecimationTaps> decimation {};
    };

    /** Lays out `filters` for this set's kernels. The filters must be linear-phase, as
        designResamplingFilters makes them: the AVX2 layout keeps one tap of each mirror pair. */
    void (*layOutTaps) (const ResamplingFilters& filters, Taps& taps) noexcept = nullptr;

    /** `count` host samples of several channels. Sample i of channel c is interpolated from the
        33 values (oldest first) ending at inputs[c][i], so the 32 values before inputs[c][0]
        must be the channel's history; its L phases go to out[c][i * L] onwards. Where the
        kernel can, one load of a coefficient serves every channel. `coeffs` is
        Taps::interpolation. */
    void (*interpolateChunk) (const double* coeffs, const double* const* inputs, int numChannels, int count,
                              double* const* out) noexcept = nullptr;

    /** `count` decimated outputs per channel: output i of channel c, into out[c][i], from the
        32L + 1 values (oldest first) just before inputs[c][i * L]. As for interpolation, one
        load of a coefficient serves every channel. `coeffs` is Taps::decimation. */
    void (*decimateChunk) (const double* coeffs, const double* const* inputs, int numChannels, int count,
                           double* const* out) noexcept = nullptr;

    /** Which instruction set the kernels run on. avx512 is the AVX2 set with AVX-512's 32
        registers, more channels per pass, and the same results to the bit. */
    enum class Path { baseline, avx2, avx512 };
    Path path = Path::baseline;

    /** The fastest kernels this processor runs, up to `widest`: AVX2 with FMA where it has
        them, with AVX-512's registers where it has those too. Tests ask for narrower sets to
        run every path on one machine. */
    static FirKernels select (int oversamplingFactor, Path widest = Path::avx512) noexcept;

    /** True where the processor has AVX2 and FMA. */
    static bool hasAvx2() noexcept;

    /** True where it also has AVX-512 on 256-bit registers. */
    static bool hasAvx512() noexcept;
};

} // namespace TWK::DSP
