#include "Oversampler.h"

namespace TWK::DSP
{

void Oversampler::prepare (int factor, int numInputChannels, int numProcessedChannels)
{
    filters = designResamplingFilters (factor);
    layOutTaps();
    kernels = FirKernels::select (factor, baselineOnly);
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

    kernels.interpolateChunk (interpolationTaps.data(), inputs, numChannels, count, out);
    upLine.advance (count, numInputs);
}

void Oversampler::decimate (int count, double* const* out) noexcept
{
    const double* inputs[maxInterpolatedChannels];

    for (int c = 0; c < numProcessed; ++c)
        inputs[c] = downLine.chunk (c);

    kernels.decimateChunk (decimationTaps.data(), inputs, numProcessed, count, out);
    downLine.advance (count * filters.factor, numProcessed);
}

void Oversampler::useBaselineInstructionsOnly (bool baseline) noexcept
{
    baselineOnly = baseline;
    kernels = FirKernels::select (filters.factor, baseline);
}

void Oversampler::layOutTaps() noexcept
{
    constexpr int taps = ResamplingFilters::tapsPerPhase;

    // Interpolation: the value pushed k pushes ago (k = 0 is the newest) sits at window index
    // taps - 1 - k; tap-major, so window index j holds the L phases at j * L ... j * L + L - 1.
    const int L = filters.factor;

    for (int p = 0; p < L; ++p)
        for (int k = 0; k < taps; ++k)
            interpolationTaps[(size_t) ((taps - 1 - k) * L + p)] = filters.upCoeffs[(size_t) p][(size_t) k];

    // Decimation reads before its push: tap 0 takes the oldest value (window index 0) and tap k
    // the value pushed k pushes ago, at window index length - k.
    const int length = filters.getNumDecimationTaps();
    decimationTaps[0] = filters.downCoeffs[0];

    for (int k = 1; k < length; ++k)
        decimationTaps[(size_t) (length - k)] = filters.downCoeffs[(size_t) k];
}

} // namespace TWK::DSP
