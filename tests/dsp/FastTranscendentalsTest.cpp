#include "twk_dsp/AnchoredExp.h"
#include "twk_dsp/Softplus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using TWK::DSP::AnchoredExp;
using TWK::DSP::Softplus;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double epsilon = std::numeric_limits<double>::epsilon();

double relativeError (double actual, double expected)
{
    return std::abs (actual - expected) / std::abs (expected);
}

/** How an argument moves from one call to the next. */
struct Walk
{
    const char* name;
    double start, stepScale;   // steps are uniform in +-stepScale
};

void PrintTo (const Walk& walk, std::ostream* os) { *os << walk.name; }

// The VCA's exponent moves by less than 2^-11 per oversampled step almost always; the larger
// walks cross the anchor's window on most calls.
const Walk WALKS[] = {
    { "still", -3.0, 0.0 },
    { "creeping", -2.0, 0x1p-14 },
    { "typical", -1.0, 0x1p-11 },
    { "windowSized", -0.5, 0x1p-8 },
    { "jumping", 0.0, 0.5 },
    { "wide", -20.0, 4.0 },
};
} // namespace

class AnchoredExpWalk : public ::testing::TestWithParam<Walk> {};

// Series truncation is below 2^-56; the anchor's exp (under 1 ulp), the series' few roundings
// and the final product stay within 4 ulp of the library's exp, however long the walk.
TEST_P (AnchoredExpWalk, StaysWithinFourUlpOfLibraryExp)
{
    const auto walk = GetParam();
    std::mt19937_64 random (7u);
    std::uniform_real_distribution<double> step (-walk.stepScale, walk.stepScale);

    AnchoredExp anchoredExp;
    double x = walk.start, worst = 0.0;

    for (int i = 0; i < 200000; ++i)
    {
        x = std::clamp (x + step (random), -700.0, 700.0);
        worst = std::max (worst, relativeError (anchoredExp (x), std::exp (x)));
    }

    EXPECT_LE (worst, 4.0 * epsilon) << walk.name;
}

INSTANTIATE_TEST_SUITE_P (Walks, AnchoredExpWalk, ::testing::ValuesIn (WALKS),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AnchoredExp, RepeatsAnExactArgumentBitForBit)
{
    // A circuit at rest repeats its exponent: the gain must not wander.
    AnchoredExp anchoredExp;
    const double first = anchoredExp (-0.25);
    EXPECT_EQ (first, std::exp (-0.25));

    anchoredExp (-0.25 + 0x1p-10);
    EXPECT_EQ (anchoredExp (-0.25), first);
}

TEST (AnchoredExp, NonFiniteArgumentsGetTheLibraryAnswerAndDoNotStick)
{
    AnchoredExp anchoredExp;
    anchoredExp (0.5);

    EXPECT_TRUE (std::isnan (anchoredExp (std::nan (""))));
    EXPECT_EQ (anchoredExp (0.5), std::exp (0.5));

    EXPECT_EQ (anchoredExp (inf), inf);
    EXPECT_EQ (anchoredExp (inf), inf);
    EXPECT_EQ (anchoredExp (-inf), 0.0);
    EXPECT_EQ (anchoredExp (1.0), std::exp (1.0));

    // Far out, where exp overflows or underflows, the answer still follows the library's.
    EXPECT_EQ (anchoredExp (710.0), inf);
    EXPECT_LE (relativeError (anchoredExp (-700.0), std::exp (-700.0)), 4.0 * epsilon);
}

/** softplus(z) in long double: eleven bits beyond double, so a double's error shows to a
    fraction of its last bit. */
long double exactSoftplus (long double z)
{
    return z < 0.0L ? std::log1p (std::exp (z)) : z + std::log1p (std::exp (-z));
}

using Drive = double (*) (double);

/** The drive as the loop compiled for FMA works it out, with fused multiply-adds. */
TWK_TARGET_AVX2_FMA double fusedDrive (double z)
{
    return Softplus::driveOfEighths<true> (z * TWK::DSP::SoftplusTable::segmentsPerUnit);
}

double softplusError (double z, Drive drive = Softplus::drive)
{
    const long double exact = exactSoftplus ((long double) z);
    return (double) (std::fabs ((long double) drive (z) - exact) / exact);
}

/** The drives to check on this processor: the baseline one, and the fused one where FMA is. */
std::vector<std::pair<const char*, Drive>> drivesHere()
{
    std::vector<std::pair<const char*, Drive>> drives { { "baseline", Softplus::drive } };

    if (TWK::DSP::hasAvx2AndFma())
        drives.emplace_back ("fused", fusedDrive);

    return drives;
}

// Every segment of the table, densely: both ends (where rounding 8|z| switches segments, halfway
// between the centres), the values either side of each end, and random points between; then
// beyond the table, where the drive must be z itself. The baseline drive and, where the processor
// has FMA, the fused one the mono loop runs.
TEST (Softplus, StaysWithinFourUlpOfTheExactValueEverywhereTheDriveIsNotZero)
{
    using namespace TWK::DSP::SoftplusTable;

    for (const auto& [name, drive] : drivesHere())
    {
        SCOPED_TRACE (name);
        std::mt19937_64 random (16u);
        std::uniform_real_distribution<double> inside (0.0, 1.0);
        double worst = 0.0, worstAt = 0.0;

        const auto check = [&, drive = drive] (double z)
        {
            if (const double e = softplusError (z, drive); e > worst)
            {
                worst = e;
                worstAt = z;
            }
        };

        // Each segment of |z| serves z on both sides of 0.
        for (int segment = 0; segment < numSegments; ++segment)
        {
            const double low = std::max (0.0, (segment - 0.5) / segmentsPerUnit), high = (segment + 0.5) / segmentsPerUnit;

            for (const double sign : { 1.0, -1.0 })
            {
                for (const double edge : { low, high })
                    for (const double a : { edge, std::nextafter (edge, -inf), std::nextafter (edge, inf) })
                        if (a >= 0.0 && sign * a >= Softplus::cutoff)
                            check (sign * a);

                for (int i = 0; i < 2000; ++i)
                    if (const double z = sign * (low + inside (random) * (high - low)); z >= Softplus::cutoff)
                        check (z);
            }
        }

        std::uniform_real_distribution<double> beyond (Softplus::tableTop, 1.0e6);

        for (int i = 0; i < 100000; ++i)
        {
            const double z = beyond (random);
            ASSERT_EQ (drive (z), z) << z;
        }

        // Past the table, where 8z rounds beyond the last segment: either side of the rounding
        // that leaves it, and where the rounded 8z lands, modulo the lookup's 1024 rows, on
        // padding, on a segment of the negative side and on the first segments again.
        const double leaving = (numSegments - 0.5) / segmentsPerUnit;

        for (const double z : { std::nextafter (leaving, 0.0), leaving, std::nextafter (leaving, inf), 297.0 / 8, 64.0, 100.0,
                                1023.0 / 8, 1024.0 / 8, 1025.0 / 8, 2048.25 / 8, 0x1p40 + 1.0 / 8 })
            EXPECT_EQ (drive (z), z) << z;

        std::cout << "softplus (" << name << "): worst " << worst / epsilon << " ulp at z = " << worstAt << std::endl;
        EXPECT_LE (worst, 4.0 * epsilon) << "at z = " << worstAt;
    }
}

TEST (Softplus, IsExactlyZeroBelowTheCutoffAndPassesNaNAndInfinity)
{
    for (const double z : { std::nextafter (Softplus::cutoff, -inf), -37.0, -100.0, -1.0e300, -inf })
        EXPECT_EQ (Softplus::drive (z), 0.0) << z;

    // At the cut-off exp(z) + 1 is no longer 1 in long double: the drive is the tiny exp(z).
    EXPECT_GT (Softplus::drive (Softplus::cutoff), 0.0);
    EXPECT_LE (softplusError (Softplus::cutoff), 4.0 * epsilon);

    EXPECT_TRUE (std::isnan (Softplus::drive (std::nan (""))));
    EXPECT_EQ (Softplus::drive (inf), inf);
    EXPECT_EQ (Softplus::drive (1.0e300), 1.0e300);
}
