#pragma once

#include "ChunkControls.h"
#include "FirKernels.h"
#include "HistoryBuffer.h"
#include "ResamplingFilters.h"

#include <array>

namespace TWK::DSP
{

/** Interpolation to L times the host rate and decimation back, over a chunk at a time.

    It holds the chunk's values at both rates, each channel's with the history its filter
    needs kept just in front (HistoryBuffer), so every output is one contiguous pass over a
    window: interpolation tap-major, the L phases of a tap side by side; decimation over the
    32L + 1 oversampled values before each host sample's own.
*/
class Oversampler
{
public:
    /** The most host samples a chunk holds. */
    static constexpr int maxChunkLength = ChunkControls::maxLength;

    /** Designs the filters for `factor` and sizes the buffers: every input channel is
        interpolated, the first `numProcessedChannels` are decimated. Allocates. */
    void prepare (int factor, int numInputChannels, int numProcessedChannels);

    /** Silences the histories. */
    void reset() noexcept;

    int getFactor() const noexcept               { return filters.factor; }
    int getNumDecimationTaps() const noexcept    { return filters.getNumDecimationTaps(); }

    /** Where a chunk's host-rate input of a channel goes, before interpolate(). */
    double* hostInput (int channel) noexcept     { return upLine.chunk (channel); }

    /** A channel's oversampled values for the chunk, L per host sample. interpolate() writes
        them; a processed channel's are then replaced by what decimate() is to read. */
    double* oversampled (int channel) noexcept   { return downLine.chunk (channel); }

    static constexpr int maxInterpolatedChannels = FirKernels::maxChannels;

    /** Interpolates `count` host samples of each of `channels` from hostInput() into
        oversampled(); then every input channel's history moves on, interpolated or not. */
    void interpolate (int count, const int* channels, int numChannels) noexcept;

    /** Decimates `count` host samples of each processed channel from oversampled() into
        out[c], then moves the histories on. */
    void decimate (int count, double* const* out) noexcept;

    /** Keeps the kernels on baseline SSE2 even where AVX2 is there, so tests can run both. */
    void useBaselineInstructionsOnly (bool baselineOnly) noexcept;
    FirKernels::Path getPath() const noexcept { return kernels.path; }

private:
    void selectKernels() noexcept;

    ResamplingFilters filters;
    FirKernels kernels = FirKernels::select (1);
    FirKernels::Taps taps;
    bool baselineOnly = false;
    int numInputs = 0, numProcessed = 0;

    // Host-rate input with the interpolator's 32 previous samples; oversampled values with
    // the decimator's 32L + 1 previous ones (more for a smaller L: the buffer fits every L).
    HistoryBuffer upLine, downLine;
};

} // namespace TWK::DSP
