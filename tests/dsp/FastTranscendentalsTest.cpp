#include "twk_dsp/AnchoredExp.h"
#include "twk_dsp/PairedLibm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>

using TWK::DSP::AnchoredExp;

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

// The paired functions come from glibc's vector library, documented as accurate to 4 ulp. The
// table spans the charging argument's working range and the values around it.
TEST (PairedLibm, ExpAndLogAgreeWithTheScalarLibraryWithinFourUlp)
{
    std::mt19937_64 random (11u);
    std::uniform_real_distribution<double> argument (-745.0, 709.0), charging (-40.0, 40.0);
    double worstExp = 0.0, worstLog = 0.0;

    // Relative where the log is positive; of exactly 1 the answer must be exactly 0.
    const auto logError = [] (double actual, double x)
    {
        const double expected = std::log (x);
        return expected > 0.0 ? relativeError (actual, expected) : (actual == 0.0 ? 0.0 : inf);
    };

    for (int i = 0; i < 100000; ++i)
    {
        const double a = i % 2 == 0 ? charging (random) : argument (random);
        const double b = charging (random);
        double e[2], l[2];

        _mm_storeu_pd (e, TWK::DSP::expPair (_mm_set_pd (b, a)));
        worstExp = std::max ({ worstExp, relativeError (e[0], std::exp (a)), relativeError (e[1], std::exp (b)) });

        // log where the circuit calls it: of exp(z) + 1, from 1 up.
        const double p = std::exp (a) + 1.0, q = std::exp (b) + 1.0;
        _mm_storeu_pd (l, TWK::DSP::logPair (_mm_set_pd (q, p)));

        worstLog = std::max ({ worstLog, logError (l[0], p), logError (l[1], q) });
    }

    EXPECT_LE (worstExp, 4.0 * epsilon);
    EXPECT_LE (worstLog, 4.0 * epsilon);
}

TEST (PairedLibm, SpecialValuesFollowTheScalarLibrary)
{
    double e[2], l[2];

    _mm_storeu_pd (e, TWK::DSP::expPair (_mm_set_pd (inf, -inf)));
    EXPECT_EQ (e[0], 0.0);
    EXPECT_EQ (e[1], inf);

    _mm_storeu_pd (e, TWK::DSP::expPair (_mm_set_pd (std::nan (""), 0.0)));
    EXPECT_EQ (e[0], 1.0);
    EXPECT_TRUE (std::isnan (e[1]));

    _mm_storeu_pd (l, TWK::DSP::logPair (_mm_set_pd (inf, 1.0)));
    EXPECT_EQ (l[0], 0.0);
    EXPECT_EQ (l[1], inf);
}
