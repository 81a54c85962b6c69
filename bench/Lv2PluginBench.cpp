// The whole plug-in as a session host runs it: the built LV2 bundle loaded through lilv, with
// only run() timed, taking turns block for block with the engine alone on the same input at
// the same settings. Their ratio is the plug-in's own overhead (parameter delivery, meter
// publishing, the client's buffer copies).
//
// QUILLON_LV2_BUNDLE in the environment names another build's bundle to measure instead, so
// two builds can be compared in one sitting.

#include "EngineRun.h"
#include "LilvHost.h"

#include <cstdlib>
#include <memory>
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

/** The bundle under test, instantiated and set up as a host starting a session would. */
std::unique_ptr<TWK::LilvHost::Session> openSession (const Setting& setting, double rate)
{
    auto session = std::make_unique<TWK::LilvHost::Session> (QUILLON_LV2_URI, bundleUnderTest(), rate, blockSize);

    if (&setting == &SMASHED)
        session->loadPreset ("Smashed");

    session->setControl ("ext_sc", 1.0f);
    session->activate();

    if (session->getNumAudioInputs() != STEREOSIDECHAIN.main + STEREOSIDECHAIN.sideChain)
        throw std::runtime_error ("the bundle does not offer stereo with a stereo side-chain");

    return session;
}

/** The plug-in and the engine alone, taking turns block for block on the same input, at the
    same settings with Ext SC on. */
void lv2AgainstEngine (benchmark::State& state)
{
    const Setting& setting = *SETTINGS[state.range (0)];
    const double rate = RATES[state.range (1)];
    state.SetLabel (std::string ("LV2 against engine, ") + STEREOSIDECHAIN.name + " @ " + std::to_string ((int) rate) + ", " + setting.name);

    try
    {
        const auto session = openSession (setting, rate);
        std::vector<float*> pluginInputs;

        for (int c = 0; c < session->getNumAudioInputs(); ++c)
            pluginInputs.push_back (session->audioInput (c));

        TWK::VX3QuillonDsp engine;
        setUpEngine (engine, STEREOSIDECHAIN, rate, setting, true);
        ProgramFeed feed (STEREOSIDECHAIN.main + STEREOSIDECHAIN.sideChain, rate);
        Turns turns;

        for (auto _ : state)
        {
            feed.copyBlockTo (pluginInputs.data());

            turns.take (0, [&]
            {
                session->run (blockSize);
                benchmark::DoNotOptimize (session->audioOutput (0)[0]);
            });

            float* const* channels = feed.loadBlock();

            turns.take (1, [&]
            {
                engine.processFloat (blockSize, channels, channels);
                benchmark::DoNotOptimize (channels[0][0]);
            });

            feed.advance();
        }

        const double pluginFactor = turns.realTimeFactor (0, state.iterations(), rate);
        const double engineFactor = turns.realTimeFactor (1, state.iterations(), rate);
        state.counters["plugin_realtime_x"] = pluginFactor;
        state.counters["engine_realtime_x"] = engineFactor;
        state.counters["overhead_percent"] = pluginFactor > 0.0 ? 100.0 * (engineFactor / pluginFactor - 1.0) : 0.0;
        session->deactivate();
    }
    catch (const std::exception& e)
    {
        state.SkipWithError (e.what());
    }
}

BENCHMARK (lv2AgainstEngine)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
