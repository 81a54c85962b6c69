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
        std::vector<double> coeffs (33 * 4), window (decimationLength + 3);

        for (auto& v : coeffs)
            v = uniform (random);

        for (auto& v : window)
            v = uniform (random);

        // An odd offset, as a delay line's moving window has.
        const double* w = window.data() + round % 3;

        double phases[4] = {};
        kernels.interpolate (coeffs.data(), w, phases);

        for (int p = 0; p < L; ++p)
        {
            double expected = 0.0;

            for (int k = 0; k < 33; ++k)
                expected += coeffs[(size_t) (k * L + p)] * w[k];

            ASSERT_NEAR (phases[p], expected, 1.0e-14) << "phase " << p;
        }

        double expected = 0.0;

        for (int k = 0; k < decimationLength; ++k)
            expected += coeffs[(size_t) k % coeffs.size()] * w[k];

        std::vector<double> decimationCoeffs (decimationLength);

        for (int k = 0; k < decimationLength; ++k)
            decimationCoeffs[(size_t) k] = coeffs[(size_t) k % coeffs.size()];

        ASSERT_NEAR (kernels.decimate (decimationCoeffs.data(), w), expected, 1.0e-14);
    }
}

INSTANTIATE_TEST_SUITE_P (FactorsAndPaths, FirKernelPath, ::testing::ValuesIn (KERNELCASES));
