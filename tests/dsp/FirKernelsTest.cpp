#include "twk_dsp/FirKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
// each multiply-add), so they agree to a few ulps of the sum of the terms' magnitudes. Chunks
// of 1 to 37 host samples, so the blocks (4, 8 or 16 samples) and the samples left over all run.
TEST_P (FirKernelPath, KernelsMatchPlainSums)
{
    const auto [L, baselineOnly] = GetParam();
    const auto kernels = FirKernels::select (L, baselineOnly);
    ASSERT_EQ (kernels.path == FirKernels::Path::avx2, ! baselineOnly && FirKernels::hasAvx2());

    std::mt19937 random (42u + (unsigned) L);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    constexpr int taps = 33, history = taps - 1;
    constexpr double fewUlps = 8.0 * std::numeric_limits<double>::epsilon();
    const int decimationLength = 32 * L + 1;

    for (int round = 0; round < 100; ++round)
    {
        std::vector<double> coeffs (taps * 4), decimationCoeffs ((size_t) decimationLength);

        for (auto& v : coeffs)
            v = uniform (random);

        for (auto& v : decimationCoeffs)
            v = uniform (random);

        const int count = 1 + (round * 7) % 37;

        // One to six channels at once, each from its own buffer, its history in front: the
        // kernels take up to four (or two) together and the rest in another pass. An odd
        // offset, as a chunk's windows have.
        const int numChannels = 1 + round % 6;
        std::vector<double> buffers[6], phases[6];
        const double* inputs[6];
        double* out[6];

        for (int c = 0; c < numChannels; ++c)
        {
            buffers[c].resize ((size_t) (history + count + 3));

            for (auto& v : buffers[c])
                v = uniform (random);

            inputs[c] = buffers[c].data() + history + round % 3;
            phases[c].assign ((size_t) (count * L), 0.0);
            out[c] = phases[c].data();
        }

        kernels.interpolateChunk (coeffs.data(), inputs, numChannels, count, out);

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < count; ++i)
            {
                for (int p = 0; p < L; ++p)
                {
                    double expected = 0.0, magnitudes = 0.0;

                    for (int k = 0; k < taps; ++k)
                    {
                        expected += coeffs[(size_t) (k * L + p)] * inputs[c][i - history + k];
                        magnitudes += std::abs (coeffs[(size_t) (k * L + p)] * inputs[c][i - history + k]);
                    }

                    ASSERT_NEAR (phases[c][(size_t) (i * L + p)], expected, fewUlps * magnitudes)
                        << "channel " << c << " of " << numChannels << ", sample " << i << " of " << count << ", phase " << p;
                }
            }
        }

        // The decimators of one to three channels together, each from its own buffer.
        const int numDecimated = 1 + round % 3;
        std::vector<double> decimationBuffers[3], sums[3];
        const double* decimationInputs[3];
        double* decimated[3];

        for (int c = 0; c < numDecimated; ++c)
        {
            decimationBuffers[c].resize ((size_t) (decimationLength + count * L + 3));

            for (auto& v : decimationBuffers[c])
                v = uniform (random);

            decimationInputs[c] = decimationBuffers[c].data() + decimationLength + round % 3;
            sums[c].assign ((size_t) count, 0.0);
            decimated[c] = sums[c].data();
        }

        kernels.decimateChunk (decimationCoeffs.data(), decimationInputs, numDecimated, count, decimated);

        for (int c = 0; c < numDecimated; ++c)
        {
            for (int i = 0; i < count; ++i)
            {
                double expected = 0.0, magnitudes = 0.0;

                for (int k = 0; k < decimationLength; ++k)
                {
                    expected += decimationCoeffs[(size_t) k] * decimationInputs[c][i * L - decimationLength + k];
                    magnitudes += std::abs (decimationCoeffs[(size_t) k] * decimationInputs[c][i * L - decimationLength + k]);
                }

                ASSERT_NEAR (sums[c][(size_t) i], expected, fewUlps * magnitudes) << "channel " << c << " of " << numDecimated << ", sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FactorsAndPaths, FirKernelPath, ::testing::ValuesIn (KERNELCASES));
