// The whole plug-in as a session host runs it: the built LV2 bundle loaded through lilv, with
// only run() timed. Beside it the engine alone, on the same input at the same settings, and
// the two taking turns block for block: their ratio is the plug-in's own overhead (parameter
// delivery, meter publishing, the client's buffer copies).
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

    session->setParameter ("Ext_20SC", 1.0f);
    session->activate();

    if (session->getNumAudioInputs() != STEREOSIDECHAIN.main + STEREOSIDECHAIN.sideChain)
        throw std::runtime_error ("the bundle does not offer stereo with a stereo side-chain");

    return session;
}

std::vector<std::vector<float>> programMaterial (double rate)
{
    std::vector<std::vector<float>> source;

    for (int c = 0; c < STEREOSIDECHAIN.main + STEREOSIDECHAIN.sideChain; ++c)
        source.push_back (makeSignal (blockSize * 64, rate, c));

    return source;
}

void runBlock (TWK::LilvHost::Session& session, const std::vector<std::vector<float>>& source, int position)
{
    for (int c = 0; c < session.getNumAudioInputs(); ++c)
        std::copy_n (source[(size_t) c].begin() + position, blockSize, session.audioInput (c));

    session.run (blockSize);
    benchmark::DoNotOptimize (session.audioOutput (0)[0]);
}

std::string labelFor (const char* what, const Setting& setting, double rate)
{
    return std::string (what) + " " + STEREOSIDECHAIN.name + " @ " + std::to_string ((int) rate) + ", " + setting.name;
}

void lv2Plugin (benchmark::State& state)
{
    const Setting& setting = *SETTINGS[state.range (0)];
    const double rate = RATES[state.range (1)];
    state.SetLabel (labelFor ("LV2", setting, rate));

    try
    {
        const auto session = openSession (setting, rate);
        const auto source = programMaterial (rate);
        int position = 0;
        const double loopStart = threadCpuSeconds();

        for (auto _ : state)
        {
            runBlock (*session, source, position);
            position = (position + blockSize) % (blockSize * 64);
        }

        reportRealTimeFactor (state, rate, threadCpuSeconds() - loopStart);
        session->deactivate();
    }
    catch (const std::exception& e)
    {
        state.SkipWithError (e.what());
    }
}

/** The plug-in and the engine alone, block for block in turn on the same input, each block's
    CPU time charged to the one that ran it. A shared machine's speed drifts by tens of percent
    from one minute to the next; taking turns every block lets the drift fall on both alike, so
    their ratio holds where two separate runs would not. */
void lv2AgainstEngine (benchmark::State& state)
{
    const Setting& setting = *SETTINGS[state.range (0)];
    const double rate = RATES[state.range (1)];
    state.SetLabel (labelFor ("LV2 against engine,", setting, rate));

    try
    {
        const auto session = openSession (setting, rate);
        const auto source = programMaterial (rate);
        const int ins = session->getNumAudioInputs();

        TWK::VX3QuillonDsp engine;
        engine.prepareToPlay (rate, blockSize, ins, STEREOSIDECHAIN.main);

        for (int p = 0; p < TWK::VX3QuillonDsp::numParameterIndices; ++p)
            engine.parameterChanged (p, setting.values[p]);

        engine.parameterChanged (TWK::VX3QuillonDsp::extScIndex, 1.0f);

        std::vector<std::vector<float>> channels ((size_t) ins, std::vector<float> ((size_t) blockSize));
        std::vector<float*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data());

        double pluginSeconds = 0.0, engineSeconds = 0.0;
        int position = 0;

        for (auto _ : state)
        {
            const double t0 = threadCpuSeconds();
            runBlock (*session, source, position);
            const double t1 = threadCpuSeconds();

            for (int c = 0; c < ins; ++c)
                std::copy_n (source[(size_t) c].begin() + position, blockSize, channels[(size_t) c].begin());

            engine.processFloat (blockSize, pointers.data(), pointers.data());
            benchmark::DoNotOptimize (channels[0][0]);
            const double t2 = threadCpuSeconds();

            pluginSeconds += t1 - t0;
            engineSeconds += t2 - t1;
            position = (position + blockSize) % (blockSize * 64);
        }

        const double audioSeconds = (double) state.iterations() * blockSize / rate;
        state.counters["plugin_realtime_x"] = pluginSeconds > 0.0 ? audioSeconds / pluginSeconds : 0.0;
        state.counters["engine_realtime_x"] = engineSeconds > 0.0 ? audioSeconds / engineSeconds : 0.0;
        state.counters["overhead_percent"] = engineSeconds > 0.0 ? 100.0 * (pluginSeconds / engineSeconds - 1.0) : 0.0;
        session->deactivate();
    }
    catch (const std::exception& e)
    {
        state.SkipWithError (e.what());
    }
}

void engineAlone (benchmark::State& state)
{
    runEngine (state, STEREOSIDECHAIN, RATES[state.range (1)], *SETTINGS[state.range (0)], true);
}

BENCHMARK (lv2Plugin)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAlone)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (lv2AgainstEngine)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
