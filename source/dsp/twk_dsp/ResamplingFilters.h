#pragma once

#include <array>

namespace TWK::DSP
{

/** Linear-phase FIR filters that interpolate to, and decimate from, L times the host rate.

    Both are Dolph-Chebyshev windowed sincs of order 32L, so each delays by 16 host samples
    whatever L is; together they make up the engine's fixed latency.
*/
struct ResamplingFilters
{
    /** The prototype's order per unit of L: its delay, 16 host samples, is half of it. */
    static constexpr int orderPerFactor = 32;
    static constexpr int maxFactor = 4;
    static constexpr int tapsPerPhase = orderPerFactor + 1;

    static constexpr int decimationTapsFor (int factor) noexcept { return orderPerFactor * factor + 1; }
    static constexpr int maxDecimationTaps = orderPerFactor * maxFactor + 1;

    int factor = 1;

    /** Polyphase interpolation branches: upCoeffs[p][k] is prototype tap k * L + p. */
    std::array<std::array<double, tapsPerPhase>, maxFactor> upCoeffs {};

    /** Decimation filter, 32L + 1 taps used, DC gain 1. */
    std::array<double, maxDecimationTaps> downCoeffs {};

    int getNumDecimationTaps() const noexcept { return decimationTapsFor (factor); }
};

/** Designs both filters for an oversampling factor of 1, 2 or 4. */
ResamplingFilters designResamplingFilters (int oversamplingFactor);

/** The 72 dB Dolph-Chebyshev window of the filter design, order M (M + 1 points, centre 1). */
double dolphChebyshevWindow (int order, int j);

} // namespace TWK::DSP
