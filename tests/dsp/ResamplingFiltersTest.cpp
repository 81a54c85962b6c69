#include "twk_dsp/ResamplingFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using TWK::DSP::designResamplingFilters;

class ResamplingFilterFactor : public ::testing::TestWithParam<int> {};

TEST_P (ResamplingFilterFactor, FiltersHaveTheirTapCountsAndUnityDcGain)
{
    const int L = GetParam();
    const auto f = designResamplingFilters (L);
    const int taps = f.getNumDecimationTaps();

    EXPECT_EQ (taps, 32 * L + 1);

    // Unity DC gain to 1e-3: the windowed sinc's passband ripple at DC is below 72 dB.
    const double decimationGain = std::accumulate (f.downCoeffs.begin(), f.downCoeffs.begin() + taps, 0.0);
    EXPECT_NEAR (decimationGain, 1.0, 1.0e-3);

    for (int p = 0; p < L; ++p)
    {
        const double phaseGain = std::accumulate (f.upCoeffs[(size_t) p].begin(), f.upCoeffs[(size_t) p].end(), 0.0);
        EXPECT_NEAR (phaseGain, 1.0, 1.5e-4) << "phase " << p;
    }

    for (int p = L; p < 4; ++p)
        for (double c : f.upCoeffs[(size_t) p])
            EXPECT_EQ (c, 0.0) << "unused phase " << p;

    // Linear phase: symmetric about the centre tap, so the delay is 16L oversampled samples.
    // Exactly, to the bit: the fast kernels keep one tap of each mirror pair. The interpolator's
    // branches are cut from a symmetric prototype: tap k of phase p is prototype tap kL + p.
    for (int j = 0; j < taps; ++j)
        EXPECT_EQ (f.downCoeffs[(size_t) j], f.downCoeffs[(size_t) (taps - 1 - j)]) << "tap " << j;

    const auto prototype = [&] (int n) { return f.upCoeffs[(size_t) (n % L)][(size_t) (n / L)]; };

    for (int n = 0; n < taps; ++n)
        EXPECT_EQ (prototype (n), prototype (taps - 1 - n)) << "interpolator tap " << n;

    // Beyond the prototype's end, the other phases' last taps are zero.
    for (int p = 1; p < L; ++p)
        EXPECT_EQ (f.upCoeffs[(size_t) p][32], 0.0) << "phase " << p;
}

INSTANTIATE_TEST_SUITE_P (Factors, ResamplingFilterFactor, ::testing::Values (1, 2, 4));

TEST (ResamplingFilters, KnownTapsAtFourTimesOversampling)
{
    const auto f = designResamplingFilters (4);

    // Centre tap: 0.95 / 4 times a window value of exactly 1.
    EXPECT_NEAR (f.downCoeffs[64], 0.2375, 1.0e-15);
    EXPECT_NEAR (f.downCoeffs[0], -2.82e-5, 0.01e-5);

    // The interpolator's centre tap lands in phase 0 at k = 16 and carries the factor L.
    EXPECT_NEAR (f.upCoeffs[0][16], 0.95, 1.0e-15);
}

TEST (ResamplingFilters, AtTheHostRateBothFiltersAreAPureSixteenSampleDelay)
{
    const auto f = designResamplingFilters (1);

    for (int j = 0; j <= 32; ++j)
    {
        const double expected = j == 16 ? 1.0 : 0.0;
        EXPECT_NEAR (f.downCoeffs[(size_t) j], expected, 4.0e-17) << "tap " << j;
        EXPECT_NEAR (f.upCoeffs[0][(size_t) j], expected, 4.0e-17) << "tap " << j;
    }
}

TEST (ResamplingFilters, WindowIsOneAtTheCentreAndSymmetric)
{
    for (int order : { 32, 64, 128 })
    {
        EXPECT_DOUBLE_EQ (TWK::DSP::dolphChebyshevWindow (order, order / 2), 1.0);
        EXPECT_EQ (TWK::DSP::dolphChebyshevWindow (order, -1), 0.0);
        EXPECT_EQ (TWK::DSP::dolphChebyshevWindow (order, order + 1), 0.0);

        for (int j = 0; j <= order; ++j)
            EXPECT_NEAR (TWK::DSP::dolphChebyshevWindow (order, j), TWK::DSP::dolphChebyshevWindow (order, order - j), 1.0e-14);
    }
}
