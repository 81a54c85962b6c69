/*
 * Runs chunks up to the oversampled rate and back through FIR kernels chosen at run time.
 * interpolate() filters upLine's host-rate input straight into downLine, and decimate() later
 * filters what downLine then holds. prepare() has to come first, and within a chunk interpolate()
 * precedes decimate(), because each ends by moving its own buffer's history on.
 */
#include "Oversampler.h"

namespace TWK::DSP
{

void Oversampler::prepare (int factor, int numInputChannels, int numProcessedChannels)
{
    filters = designResamplingFilters (factor);
    // Has to follow the filter design: both the kernel choice and the tap layout are worked out
    // from the new factor and coefficients.
    selectKernels();
    numInputs = numInputChannels;
    numProcessed = numProcessedChannels;

    upLine.allocate (numInputChannels, ResamplingFilters::tapsPerPhase - 1, maxChunkLength);
    downLine.allocate (numInputChannels, ResamplingFilters::maxDecimationTaps, maxChunkLength * ResamplingFilters::maxFactor);
}

void Oversampler::reset() noexcept
{
    upLine.clear();
    downLine.clear();
}

void Oversampler::interpolate (int count, const int* channels, int numChannels) noexcept
{
    const double* inputs[maxInterpolatedChannels];
    double* out[maxInterpolatedChannels];

    for (int h = 0; h < numChannels; ++h)
    {
        inputs[h] = upLine.chunk (channels[h]);
        out[h] = downLine.chunk (channels[h]);
    }

    kernels.interpolateChunk (taps.interpolation.data(), inputs, numChannels, count, out);
    upLine.advance (count, numInputs);
}

void Oversampler::decimate (int count, double* const* out) noexcept
{
    const double* inputs[maxInterpolatedChannels];

    for (int c = 0; c < numProcessed; ++c)
        inputs[c] = downLine.chunk (c);

    kernels.decimateChunk (taps.decimation.data(), inputs, numProcessed, count, out);
    // downLine counts oversampled values, so 8 host samples at factor 4 move it on by 32.
    downLine.advance (count * filters.factor, numProcessed);
}

void Oversampler::useBaselineInstructionsOnly (bool baseline) noexcept
{
    baselineOnly = baseline;
    selectKernels();
}

void Oversampler::selectKernels() noexcept
{
    // Each set of kernels reads the taps in its own layout.
    kernels = FirKernels::select (filters.factor, baselineOnly ? FirKernels::Path::baseline : FirKernels::Path::avx512);
    kernels.layOutTaps (filters, taps);
}

} // namespace TWK::DSP
