#pragma once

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
*/
struct FirKernels
{
    static constexpr int maxChannels = 16;

    /** `count` host samples of several channels. Sample i of channel c is interpolated from the
        33 values (oldest first) ending at inputs[c][i], so the 32 values before inputs[c][0]
        must be the channel's history; its L phases go to out[c][i * L] onwards. Where the
        kernel can, one load of a coefficient serves every channel. */
    void (*interpolateChunk) (const double* tapMajorCoeffs, const double* const* inputs, int numChannels, int count,
                              double* const* out) noexcept = nullptr;

    /** `count` decimated outputs per channel: output i of channel c, into out[c][i], from the
        32L + 1 values (oldest first) just before inputs[c][i * L]. As for interpolation, one
        load of a coefficient serves every channel. */
    void (*decimateChunk) (const double* coeffs, const double* const* inputs, int numChannels, int count,
                           double* const* out) noexcept = nullptr;

    /** Which instruction set the kernels run on. */
    enum class Path { baseline, avx2 };
    Path path = Path::baseline;

    /** The fastest kernels this processor runs (AVX2 with FMA where it has them), or the
        SSE2 baseline when `baselineOnly` asks for it. */
    static FirKernels select (int oversamplingFactor, bool baselineOnly = false) noexcept;

    /** True where the processor has AVX2 and FMA. */
    static bool hasAvx2() noexcept;
};

} // namespace TWK::DSP
