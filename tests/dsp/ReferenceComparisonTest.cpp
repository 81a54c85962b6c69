#include "ReferenceQuillonDsp.h"
#include "VX3QuillonDsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using Dsp = TWK::VX3QuillonDsp;
using Reference = TWK::Test::ReferenceQuillonDsp;

namespace
{
/** The processor's factory presets, in parameter-index order (Power, Limit, Link, Gain, Ratio,
    Attack, Release, Output, Ext SC). Duplicated here so the engine is checked at the very
    settings users reach first; "engine defaults" delivers nothing at all. */
struct Setting
{
    const char* name;
    bool deliver;
    float values[Dsp::numParameterIndices];
};

const Setting SETTINGS[] = {
    { "EngineDefaults", false, {} },
    { "Default",   true, { 1, 1, 1, 0.5f,   0.0f,      0.5f,   0.5f,      0.611f,    0 } },
    { "GainRider", true, { 1, 1, 1, 0.62f,  0.19f,     0.485f, 0.36f,     0.467667f, 0 } },
    { "Tight",     true, { 1, 1, 1, 0.79f,  0.44f,     0.18f,  0.195f,    0.251f,    0 } },
    { "Punchy",    true, { 1, 1, 1, 1.0f,   0.58f,     0.265f, 0.09667f,  0.201f,    0 } },
    { "Smashed",   true, { 1, 1, 1, 1.0f,   1.0f,      0.0f,   0.0f,      0.286f,    0 } },
    { "Presence",  true, { 1, 1, 1, 0.675f, 1.0f,      0.15f,  0.226667f, 0.396f,    0 } },
    { "Subtle",    true, { 1, 1, 1, 0.685f, 0.175001f, 0.45f,  0.566666f, 0.366f,    0 } },
};

struct Layout { int main; int sideChain; const char* name; };

const Layout LAYOUTS[] = { { 1, 0, "Mono" }, { 2, 0, "Stereo" }, { 1, 1, "MonoSideChain" }, { 2, 2, "StereoSideChain" } };
const double RATES[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

// Host blocks of changing length, a single sample among them, as hosts deliver at loop points.
const int BLOCKSIZES[] = { 512, 37, 256, 1, 480, 129 };

constexpr double seconds = 10.0;

/** A control change delivered at the start of the first block at or after `at` seconds. */
struct Change { double at; int index; float value; };

// Ext SC is switched on at the start wherever there is a side-chain, off at 4 s (its smoothing
// then settles at 0 and the side-chain goes unheard) and on again at 5 s; Gain moves at 6 s;
// Power glides off at 7 s and back on at 7.5 s, so every shortcut's switching is crossed.
const Change CHANGES[] = { { 4.0, Dsp::extScIndex, 0.0f }, { 5.0, Dsp::extScIndex, 1.0f },
                           { 6.0, Dsp::gainIndex, 0.9f }, { 7.0, Dsp::powerIndex, 0.0f },
                           { 7.5, Dsp::powerIndex, 1.0f } };

/** Seeded program-like material in float-representable values: noise bursts, low tones that
    swell and fade, silences and near-full-scale hits, so the network charges, holds and rests. */
std::vector<double> makeSignal (int length, double rate, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> s ((size_t) length);

    double level = 0.3, smoothNoise = 0.0, phase = 0.0, frequency = 60.0;

    for (int i = 0; i < length; ++i)
    {
        if (i % (int) (0.05 * rate) == 0)
        {
            // Every 50 ms a new loudness, from silence to hits above full scale's headroom.
            const double pick = 0.5 * (uniform (random) + 1.0);
            level = pick < 0.1 ? 0.0 : (pick > 0.9 ? 1.2 : pick);
            frequency = 40.0 + 400.0 * 0.5 * (uniform (random) + 1.0);
        }

        smoothNoise += 0.2 * (uniform (random) - smoothNoise);
        phase += 2.0 * 3.141592653589793 * frequency / rate;
        s[(size_t) i] = (double) (float) (level * (0.6 * std::sin (phase) + 0.4 * smoothNoise));
    }

    return s;
}

struct Case
{
    double rate;
    Layout layout;
    Setting setting;
    bool doubleOnBaseline;   // which sample type runs on the baseline resamplers; the other dispatches
};

/** Every rate meets every layout at the engine's defaults; the factory presets then rotate
    through the layouts from rate to rate, so across the four rates each preset runs once in
    every layout and each rate still sees every layout. The baseline and the dispatched
    resamplers swap sample types from case to case, so each runs in double and in float on
    half the cases. The whole product would repeat the same code paths at eight times the
    test time. */
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    constexpr int numLayouts = (int) std::size (LAYOUTS);

    for (int r = 0; r < (int) std::size (RATES); ++r)
    {
        for (const auto& layout : LAYOUTS)
            cases.push_back ({ RATES[r], layout, SETTINGS[0], cases.size() % 2 == 0 });

        for (int s = 1; s < (int) std::size (SETTINGS); ++s)
            cases.push_back ({ RATES[r], LAYOUTS[(r + s) % numLayouts], SETTINGS[s], cases.size() % 2 == 0 });
    }

    return cases;
}

/** Runs an engine over whole signals with the control changes of CHANGES, in place, in the
    changing block lengths; returns the main outputs. */
template <typename Sample, typename Engine>
std::vector<std::vector<Sample>> runEngine (Engine& engine, const Case& c, const std::vector<std::vector<double>>& ins)
{
    const int numIns = c.layout.main + c.layout.sideChain;
    engine.prepareToPlay (c.rate, 512, numIns, c.layout.main);

    // Delivered after preparation, as a host's first block does: the smoothed controls glide there.
    if (c.setting.deliver)
        for (int p = 0; p < Dsp::numParameterIndices; ++p)
            engine.parameterChanged (p, c.setting.values[p]);

    if (c.layout.sideChain > 0)
        engine.parameterChanged (Dsp::extScIndex, 1.0f);

    std::vector<std::vector<Sample>> buffers;

    for (const auto& channel : ins)
        buffers.emplace_back (channel.begin(), channel.end());

    const int length = (int) ins[0].size();
    size_t nextChange = 0, blockIndex = 0;
    std::vector<Sample*> pointers ((size_t) numIns);

    for (int start = 0; start < length;)
    {
        for (; nextChange < std::size (CHANGES) && CHANGES[nextChange].at * c.rate <= start; ++nextChange)
            if (CHANGES[nextChange].index != Dsp::extScIndex || c.layout.sideChain > 0)
                engine.parameterChanged (CHANGES[nextChange].index, CHANGES[nextChange].value);

        const int count = std::min (BLOCKSIZES[blockIndex++ % std::size (BLOCKSIZES)], length - start);

        for (int ch = 0; ch < numIns; ++ch)
            pointers[(size_t) ch] = buffers[(size_t) ch].data() + start;

        if constexpr (std::is_same_v<Sample, float>)
            engine.processFloat (count, pointers.data(), pointers.data());
        else
            engine.processDouble (count, pointers.data(), pointers.data());

        start += count;
    }

    buffers.resize ((size_t) c.layout.main);
    return buffers;
}
} // namespace

class EngineMatchesReference : public ::testing::TestWithParam<Case>
{
public:
    static inline double worstOfAll = 0.0;

    static void TearDownTestSuite()
    {
        std::printf ("[ worst    ] over every case, double or float beyond its rounding: %.3g of full scale\n", worstOfAll);
    }
};

// The engine vectorises and takes shortcuts, but it must stay the same circuit: against the
// straightforward reference its output differs by at most 1e-9 of full scale (the reordered
// filter sums and vectorised exp/log leave differences near 1e-15). The float path is compared
// with the reference's double output: it adds only the final rounding to float, half a float
// ulp of the sample, to the same 1e-9. Worst differences are printed.
TEST_P (EngineMatchesReference, WithinOneBillionthOfFullScale)
{
    const auto& c = GetParam();
    const int length = (int) (seconds * c.rate);
    const int numIns = c.layout.main + c.layout.sideChain;

    std::vector<std::vector<double>> ins;

    for (int ch = 0; ch < numIns; ++ch)
        ins.push_back (makeSignal (length, c.rate, 1000u * (unsigned) c.rate + 17u * (unsigned) ch + 3u));

    Reference reference;
    const auto expected = runEngine<double> (reference, c, ins);

    // One engine on the baseline SSE2 resamplers and feedback loop, the other on those this
    // machine dispatches to (AVX2 resamplers and the AVX-512 loop where it has them, else the
    // same baseline).
    Dsp asDouble, asFloat;
    asDouble.useBaselineInstructionsOnly (c.doubleOnBaseline);
    asFloat.useBaselineInstructionsOnly (! c.doubleOnBaseline);
    const auto gotDouble = runEngine<double> (asDouble, c, ins);
    const auto gotFloat = runEngine<float> (asFloat, c, ins);

    constexpr double tolerance = 1.0e-9;
    double worstDouble = 0.0, worstFloat = 0.0;

    for (int ch = 0; ch < c.layout.main; ++ch)
    {
        for (int i = 0; i < length; ++i)
        {
            const double e = expected[(size_t) ch][(size_t) i];
            const double dd = std::abs (gotDouble[(size_t) ch][(size_t) i] - e);
            const float magnitude = std::abs ((float) e);
            const double floatRounding = 0.5 * (double) (std::nextafter (magnitude, HUGE_VALF) - magnitude);
            const double df = std::abs ((double) gotFloat[(size_t) ch][(size_t) i] - e);

            ASSERT_LE (dd, tolerance) << "double path, channel " << ch << " sample " << i;
            ASSERT_LE (df, tolerance + floatRounding) << "float path, channel " << ch << " sample " << i;

            worstDouble = std::max (worstDouble, dd);
            worstFloat = std::max (worstFloat, std::max (0.0, df - floatRounding));
        }
    }

    worstOfAll = std::max ({ worstOfAll, worstDouble, worstFloat });

    const auto pathName = [] (const Dsp& d)
    {
        switch (d.getResamplerPath())
        {
            case TWK::DSP::FirKernels::Path::avx512: return "avx512";
            case TWK::DSP::FirKernels::Path::avx2:   return "avx2";
            default:                                 return "baseline";
        }
    };
    std::printf ("[ worst    ] %s: double (%s) %.3g, float (%s) beyond its rounding %.3g\n",
                 ::testing::UnitTest::GetInstance()->current_test_info()->name(), pathName (asDouble), worstDouble,
                 pathName (asFloat), worstFloat);
}

INSTANTIATE_TEST_SUITE_P (RatesLayoutsAndPresets, EngineMatchesReference, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          {
                              return std::string (info.param.setting.name) + "_" + info.param.layout.name + "_"
                                     + std::to_string ((int) info.param.rate);
                          });
