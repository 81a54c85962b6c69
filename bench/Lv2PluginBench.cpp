// The whole plug-in as a session host runs it: the built LV2 bundle loaded through lilv, with
// only run() timed. Beside it the engine alone, on the same input at the same settings, so
// the two figures come from one process in one sitting and their ratio is the plug-in's own
// overhead (parameter delivery, meter publishing, the client's buffer copies).
//
// QUILLON_LV2_BUNDLE in the environment names another build's bundle to measure instead, so
// two builds can be compared in one sitting.

#include "EngineRun.h"
#include "LilvHost.h"

#include <cstdlib>
#include <stdexcept>

namespace
{
using namespace TWK::Bench;

constexpr Layout STEREOSIDECHAIN = LAYOUTS[2];

const char* bundleUnderTest()
{
    const char* other = std::getenv ("QUILLON_LV2_BUNDLE");
    return other != nullptr && *other != '\0' ? other : QUILLON_LV2_BUNDLE;
}

// Ext SC is on in both: the side-chain carries its own groove.
const Setting* const SETTINGS[] = { &DEFAULTS, &SMASHED };

void lv2Plugin (benchmark::State& state)
{
    const Setting& setting = *SETTINGS[state.range (0)];
    const double rate = RATES[state.range (1)];
    const int signalLength = blockSize * 64;

    try
    {
        TWK::LilvHost::Session session (QUILLON_LV2_URI, bundleUnderTest(), rate, blockSize);

        if (&setting == &SMASHED)
            session.loadPreset ("Smashed");

        session.setParameter ("Ext_20SC", 1.0f);
        session.activate();

        const int ins = session.getNumAudioInputs();

        if (ins != STEREOSIDECHAIN.main + STEREOSIDECHAIN.sideChain)
            throw std::runtime_error ("the bundle does not offer stereo with a stereo side-chain");

        std::vector<std::vector<float>> source;

        for (int c = 0; c < ins; ++c)
            source.push_back (makeSignal (signalLength, rate, c));

        int position = 0;
        const double loopStart = threadCpuSeconds();

        for (auto _ : state)
        {
            for (int c = 0; c < ins; ++c)
                std::copy_n (source[(size_t) c].begin() + position, blockSize, session.audioInput (c));

            session.run (blockSize);
            benchmark::DoNotOptimize (session.audioOutput (0)[0]);
            position = (position + blockSize) % signalLength;
        }

        reportRealTimeFactor (state, rate, threadCpuSeconds() - loopStart);
        session.deactivate();
    }
    catch (const std::exception& e)
    {
        state.SkipWithError (e.what());
    }

    state.SetLabel (std::string ("LV2 ") + STEREOSIDECHAIN.name + " @ " + std::to_string ((int) rate) + ", " + setting.name);
}

void engineAlone (benchmark::State& state)
{
    runEngine (state, STEREOSIDECHAIN, RATES[state.range (1)], *SETTINGS[state.range (0)], true);
}

BENCHMARK (lv2Plugin)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAlone)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
