/*
 * Feeds NaN and infinities to the engine in four running modes and checks every main output
 * sample. Each row of the case table fixes a bad value, a mode and a sample rate. The test settles
 * the rig, plants the bad value in three sines, runs them through normal or bypassed processing,
 * then examines the output. With power on each sample must be finite; with power off or in bypass
 * it must equal the input of 32 samples earlier, bit for bit.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace TWK::Test;
using Dsp = TWK::VX3QuillonDsp;

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

/** How the engine is running when the bad samples arrive. */
enum class Mode { powerOn, powerOnGlidingIn, powerOff, bypass };

struct Case
{
    const char* name;
    double bad;
    Mode mode;
    double rate;
};

const Case CASES[] = {
    { "NanPowerOn", nan, Mode::powerOn, 48000 },         { "PlusInfPowerOn", inf, Mode::powerOn, 44100 },
    { "MinusInfPowerOn", -inf, Mode::powerOn, 96000 },   { "NanPowerOn192k", nan, Mode::powerOn, 192000 },
    { "NanGlidingIn", nan, Mode::powerOnGlidingIn, 48000 }, { "PlusInfGlidingIn", inf, Mode::powerOnGlidingIn, 48000 },
    { "NanPowerOff", nan, Mode::powerOff, 48000 },       { "PlusInfPowerOff", inf, Mode::powerOff, 44100 },
    { "MinusInfPowerOff", -inf, Mode::powerOff, 192000 }, { "NanBypass", nan, Mode::bypass, 48000 },
    { "PlusInfBypass", inf, Mode::bypass, 96000 },       { "MinusInfBypass", -inf, Mode::bypass, 44100 },
};

bool sameBits (double a, double b)
{
    // NaN compares unequal to itself, so == would reject a NaN that passed through intact.
    // Comparing bytes also tells 0.0 from -0.0.
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}
} // namespace

class NonFiniteInput : public ::testing::TestWithParam<Case> {};

// Bursts of the bad value, single samples and runs, in both channels and the side-chain.
TEST_P (NonFiniteInput, PowerOnStaysFinitePowerOffAndBypassPassItThrough32SamplesLate)
{
    const auto& c = GetParam();
    constexpr int length = 4000;

    EngineRig rig (c.rate, 2, 2);
    // Gliding in settles with power at 0, so that the switch to 1 below starts the crossfade.
    // Bypass settles with power at 1.
    rig.settle ({ { Dsp::gainIndex, 1.0f }, { Dsp::extScIndex, 1.0f },
                  { Dsp::powerIndex, c.mode == Mode::powerOff || c.mode == Mode::powerOnGlidingIn ? 0.0f : 1.0f } });

    if (c.mode == Mode::powerOnGlidingIn)
        rig.engine.parameterChanged (Dsp::powerIndex, 1.0f);   // the crossfade is mid-way when the bursts come

    Signal left = sine (length, c.rate, 220, 0.7), right = sine (length, c.rate, 97, -0.4), side = sine (length, c.rate, 330, 0.9);

    // The right channel is hit 7 samples after the left and the side-chain: 300 there becomes 307.
    for (int at : { 300, 1000, 1001, 1002, 1003, 2500 })
        left[(size_t) at] = right[(size_t) at + 7] = side[(size_t) at] = c.bad;

    std::fill (left.begin() + 3000, left.begin() + 3100, c.bad);

    Channels out;

    if (c.mode == Mode::bypass)
    {
        // Bypass runs in place, so it gets copies: left and right must keep their input for the
        // comparison at the end.
        std::vector<double> l (left), r (right), s (side), s2 (side);

        // 4000 samples make seven blocks of 512 and a last one of 416.
        for (int start = 0; start < length; start += 512)
        {
            std::vector<double*> pointers { l.data() + start, r.data() + start, s.data() + start, s2.data() + start };
            rig.engine.processBypassedDouble (std::min (512, length - start), pointers.data(), pointers.data());
        }

        out = { l, r };
    }
    else
    {
        out = rig.run ({ left, right }, { side, side });
    }

    const Signal* ins[] = { &left, &right };

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < length; ++i)
        {
            const double y = out[(size_t) ch][(size_t) i];

            if (c.mode == Mode::powerOn || c.mode == Mode::powerOnGlidingIn)
                ASSERT_TRUE (std::isfinite (y)) << "channel " << ch << " sample " << i;
            else
                ASSERT_TRUE (sameBits (y, i < 32 ? 0.0 : (*ins[ch])[(size_t) i - 32])) << "channel " << ch << " sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Bursts, NonFiniteInput, ::testing::ValuesIn (CASES),
                          [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
