#pragma once

#include "CircularBuffer.h"
#include "FirKernels.h"
#include "ResamplingFilters.h"

#include <array>
#include <memory>

namespace TWK::DSP
{

/** Interpolation to L times the host rate and decimation back, with their delay lines.

    The filters are laid out in window order (oldest value first), so each output is one
    contiguous pass over a delay line's window: interpolation tap-major, the L phases of a tap
    side by side; decimation reads its window before the new values go in.
*/
class Oversampler
{
public:
    Oversampler();
    ~Oversampler();

    /** Designs the filters for `factor` and sizes the lines: one interpolator per input
        channel, one decimator per processed channel. Allocates. */
    void prepare (int factor, int numInputChannels, int numProcessedChannels);
    void reset() noexcept;

    int getFactor() const noexcept { return filters.factor; }

    /** Pushes one host sample of an input channel into its interpolator. */
    void push (int channel, double x) noexcept { upLine->push (channel, x); }

    /** The L oversampled values of the sample last pushed into each of `channels`, into `out`. */
    void interpolate (const int* channels, int numChannels, double* const* out) const noexcept
    {
        const double* windows[maxInterpolatedChannels];

        for (int i = 0; i < numChannels; ++i)
            windows[i] = upLine->window (channels[i]);

        kernels.interpolateChannels (interpolationTaps.data(), windows, numChannels, out);
    }

    static constexpr int maxInterpolatedChannels = 16;

    /** One host sample of each of the first `numChannels` processed channels: the decimated
        value of the window so far into sums[c], after which the channel's next L oversampled
        values, from oversampled[c], go in. */
    void decimate (int numChannels, const double* const* oversampled, double* sums) noexcept
    {
        const double* windows[maxInterpolatedChannels];

        for (int c = 0; c < numChannels; ++c)
            windows[c] = downLine->window (c);

        kernels.decimateChannels (decimationTaps.data(), windows, numChannels, sums);

        for (int c = 0; c < numChannels; ++c)
            downLine->pushBlock (c, oversampled[c], filters.factor);
    }

    /** Keeps the kernels on baseline SSE2 even where AVX2 is there, so tests can run both. */
    void useBaselineInstructionsOnly (bool baselineOnly) noexcept;
    FirKernels::Path getPath() const noexcept { return kernels.path; }

    const CircularBuffer* getUpLine() const noexcept   { return upLine.get(); }
    const CircularBuffer* getDownLine() const noexcept { return downLine.get(); }

private:
    void layOutTaps() noexcept;

    ResamplingFilters filters;
    FirKernels kernels = FirKernels::select (1);
    bool baselineOnly = false;

    alignas (32) std::array<double, ResamplingFilters::maxFactor * ResamplingFilters::tapsPerPhase> interpolationTaps {};
    alignas (32) std::array<double, ResamplingFilters::maxDecimationTaps> decimationTaps {};
    std::unique_ptr<CircularBuffer> upLine, downLine;
};

} // namespace TWK::DSP
