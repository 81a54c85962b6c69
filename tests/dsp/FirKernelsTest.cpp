#include "twk_dsp/FirKernels.h"
#include "twk_dsp/ResamplingFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using TWK::DSP::FirKernels;
using TWK::DSP::ResamplingFilters;

namespace
{
using Path = FirKernels::Path;
struct KernelCase { int factor; Path widest; };

const KernelCase KERNELCASES[] = { { 1, Path::baseline }, { 2, Path::baseline }, { 4, Path::baseline },
                                   { 1, Path::avx2 },     { 2, Path::avx2 },     { 4, Path::avx2 },
                                   { 1, Path::avx512 },   { 2, Path::avx512 },   { 4, Path::avx512 } };

/** Random filters, the interpolator's prototype cut into its L polyphase branches. Linear-phase
    (each prototype symmetric about its centre) for the fast kernels, which require it; any taps
    at all for the baseline, which does not, so a window read the wrong way round shows. */
ResamplingFilters randomFilters (int L, bool linearPhase, std::mt19937& random)
{
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const int order = ResamplingFilters::orderPerFactor * L;
    std::vector<double> up ((size_t) order + 1), down ((size_t) order + 1);

    for (int j = 0; j <= order; ++j)
    {
        const bool mirror = linearPhase && j > order / 2;
        up[(size_t) j] = mirror ? up[(size_t) (order - j)] : uniform (random);
        down[(size_t) j] = mirror ? down[(size_t) (order - j)] : uniform (random);
    }

    ResamplingFilters f;
    f.factor = L;

    for (int p = 0; p < L; ++p)
        for (int k = 0; k < ResamplingFilters::tapsPerPhase; ++k)
            f.upCoeffs[(size_t) p][(size_t) k] = k * L + p <= order ? up[(size_t) (k * L + p)] : 0.0;

    for (int j = 0; j <= order; ++j)
        f.downCoeffs[(size_t) j] = down[(size_t) j];

    return f;
}
} // namespace

class FirKernelPath : public ::testing::TestWithParam<KernelCase> {};

// Against plain left-to-right sums over the filters' taps, read through each set's
// own layout of them: the vector kernels add in another order (AVX2 fuses each multiply-add and
// adds mirror-image values before multiplying), so they agree to a few ulps of the sum of the
// terms' magnitudes. Chunks of 1 to 37 host samples, so the blocks (4, 8 or 16 samples) and the
// samples left over all run. The AVX-512 set must give what the AVX2 set gives, to the bit.
TEST_P (FirKernelPath, KernelsMatchPlainSums)
{
    const auto [L, widest] = GetParam();
    const auto kernels = FirKernels::select (L, widest);
    ASSERT_LE ((int) kernels.path, (int) widest) << "a wider path than asked for";
    const auto avx2Kernels = FirKernels::select (L, Path::avx2);

    std::mt19937 random (42u + (unsigned) L);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    constexpr int taps = 33, history = taps - 1;
    constexpr double fewUlps = 8.0 * std::numeric_limits<double>::epsilon();
    const int decimationLength = 32 * L + 1;

    for (int round = 0; round < 100; ++round)
    {
        const auto filters = randomFilters (L, kernels.path != Path::baseline, random);
        FirKernels::Taps laidOut;
        kernels.layOutTaps (filters, laidOut);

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

        kernels.interpolateChunk (laidOut.interpolation.data(), inputs, numChannels, count, out);

        if (kernels.path == Path::avx512)
        {
            std::vector<double> narrow[6];
            double* narrowOut[6];

            for (int c = 0; c < numChannels; ++c)
            {
                narrow[c].assign ((size_t) (count * L), 0.0);
                narrowOut[c] = narrow[c].data();
            }

            avx2Kernels.interpolateChunk (laidOut.interpolation.data(), inputs, numChannels, count, narrowOut);

            for (int c = 0; c < numChannels; ++c)
                ASSERT_EQ (narrow[c], phases[c]) << "channel " << c << " of " << numChannels << ", " << count << " samples";
        }

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < count; ++i)
            {
                for (int p = 0; p < L; ++p)
                {
                    double expected = 0.0, magnitudes = 0.0;

                    // Tap k weighs the value k samples back.
                    for (int k = 0; k < taps; ++k)
                    {
                        const double term = filters.upCoeffs[(size_t) p][(size_t) k] * inputs[c][i - k];
                        expected += term;
                        magnitudes += std::abs (term);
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

        kernels.decimateChunk (laidOut.decimation.data(), decimationInputs, numDecimated, count, decimated);

        if (kernels.path == Path::avx512)
        {
            std::vector<double> narrow[3];
            double* narrowOut[3];

            for (int c = 0; c < numDecimated; ++c)
            {
                narrow[c].assign ((size_t) count, 0.0);
                narrowOut[c] = narrow[c].data();
            }

            avx2Kernels.decimateChunk (laidOut.decimation.data(), decimationInputs, numDecimated, count, narrowOut);

            for (int c = 0; c < numDecimated; ++c)
                ASSERT_EQ (narrow[c], sums[c]) << "channel " << c << " of " << numDecimated << ", " << count << " outputs";
        }

        for (int c = 0; c < numDecimated; ++c)
        {
            for (int i = 0; i < count; ++i)
            {
                // Read before the push: tap k weighs the value k samples before sample i * L,
                // and tap 0, whose slot the push has not filled yet, the oldest value.
                double expected = 0.0, magnitudes = 0.0;

                for (int k = 0; k < decimationLength; ++k)
                {
                    const double term = filters.downCoeffs[(size_t) k] * decimationInputs[c][i * L - (k == 0 ? decimationLength : k)];
                    expected += term;
                    magnitudes += std::abs (term);
                }

                ASSERT_NEAR (sums[c][(size_t) i], expected, fewUlps * magnitudes) << "channel " << c << " of " << numDecimated << ", sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FactorsAndPaths, FirKernelPath, ::testing::ValuesIn (KERNELCASES));
