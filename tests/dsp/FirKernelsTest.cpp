#include "twk_dsp/FirKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using TWK::DSP::FirKernels;

namespace
{
struct KernelCase { int factor; bool baselineOnly; };

const KernelCase KERNELCASES[] = { { 1, true }, { 2, true }, { 4, true }, { 1, false }, { 2, false }, { 4, false } };
} // namespace

class FirKernelPath : public ::testing::TestWithParam<KernelCase> {};

// Against plain left-to-right sums: the vector kernels add in another order (and AVX2 fuses
// each multiply-add), so they agree to a few ulps of the sum of magnitudes, 1e-14 here.
TEST_P (FirKernelPath, KernelsMatchPlainSums)
{
    const auto [L, baselineOnly] = GetParam();
    const auto kernels = FirKernels::select (L, baselineOnly);
    ASSERT_EQ (kernels.path == FirKernels::Path::avx2, ! baselineOnly && FirKernels::hasAvx2());

    std::mt19937 random (42u + (unsigned) L);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const int decimationLength = 32 * L + 1;

    for (int round = 0; round < 100; ++round)
    {
        std::vector<double> coeffs (33 * 4), window (decimationLength + 3 + 6 * 40);

        for (auto& v : coeffs)
            v = uniform (random);

        for (auto& v : window)
            v = uniform (random);

        // An odd offset, as a delay line's moving window has.
        const double* w = window.data() + round % 3;

        // One to six channels at once, each from its own window: the kernels take up to four
        // together and the rest in another pass.
        const int numChannels = 1 + round % 6;
        const double* windows[6];
        double phases[6][4] = {};
        double* out[6];

        for (int c = 0; c < numChannels; ++c)
        {
            windows[c] = w + decimationLength + 40 * c;
            out[c] = phases[c];
        }

        windows[0] = w;
        kernels.interpolateChannels (coeffs.data(), windows, numChannels, out);

        for (int c = 0; c < numChannels; ++c)
        {
            for (int p = 0; p < L; ++p)
            {
                double expected = 0.0;

                for (int k = 0; k < 33; ++k)
                    expected += coeffs[(size_t) (k * L + p)] * windows[c][k];

                ASSERT_NEAR (phases[c][p], expected, 1.0e-14) << "channel " << c << " of " << numChannels << ", phase " << p;
            }
        }

        double expected = 0.0;

        for (int k = 0; k < decimationLength; ++k)
            expected += coeffs[(size_t) k % coeffs.size()] * w[k];

        std::vector<double> decimationCoeffs (decimationLength);

        for (int k = 0; k < decimationLength; ++k)
            decimationCoeffs[(size_t) k] = coeffs[(size_t) k % coeffs.size()];

        // The decimators of one to three channels together: the first from w, the others from
        // windows further along.
        const int numDecimated = 1 + round % 3;
        const double* decimationWindows[3] = { w, w + 1, w + 2 };
        double sums[3] = {};
        kernels.decimateChannels (decimationCoeffs.data(), decimationWindows, numDecimated, sums);
        ASSERT_NEAR (sums[0], expected, 1.0e-14);

        for (int c = 1; c < numDecimated; ++c)
        {
            double other = 0.0;

            for (int k = 0; k < decimationLength; ++k)
                other += decimationCoeffs[(size_t) k] * decimationWindows[c][k];

            ASSERT_NEAR (sums[c], other, 1.0e-14) << "channel " << c << " of " << numDecimated;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FactorsAndPaths, FirKernelPath, ::testing::ValuesIn (KERNELCASES));
