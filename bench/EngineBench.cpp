#include "EngineRun.h"
#include "ReferenceQuillonDsp.h"

namespace
{
using namespace TWK::Bench;

/** Every layout and rate; Ext SC follows the side-chain, as before. */
void engineBlock (benchmark::State& state)
{
    runEngine (state, LAYOUTS[state.range (0)], RATES[state.range (1)], DRIVEN, true);
}

/** The default controls, Ext SC on wherever there is a side-chain. */
void engineDefaults (benchmark::State& state)
{
    runEngine (state, LAYOUTS[state.range (0)], RATES[state.range (1)], DEFAULTS, true);
}

/** "Smashed" with Ext SC on: stereo with a stereo side-chain. */
void engineSmashedExtSc (benchmark::State& state)
{
    runEngine (state, LAYOUTS[state.range (0)], RATES[state.range (1)], SMASHED, false);
}

/** The engine against the per-sample reference it replaced (the tests' yardstick), taking
    turns block for block on the same input. Range 2 picks the setting (defaults, "Smashed");
    Ext SC is on wherever there is a side-chain. */
void engineAgainstReference (benchmark::State& state)
{
    const Layout& layout = LAYOUTS[state.range (0)];
    const double rate = RATES[state.range (1)];
    const Setting& setting = state.range (2) == 0 ? DEFAULTS : SMASHED;

    TWK::VX3QuillonDsp engine;
    TWK::Test::ReferenceQuillonDsp reference;
    setUpEngine (engine, layout, rate, setting, true);
    setUpEngine (reference, layout, rate, setting, true);

    ProgramFeed feed (layout.main + layout.sideChain, rate);
    const Turns turns = takeTurns (state, engine, reference, feed);

    const double engineFactor = turns.realTimeFactor (0, state.iterations(), rate);
    const double referenceFactor = turns.realTimeFactor (1, state.iterations(), rate);
    state.counters["realtime_x"] = engineFactor;
    state.counters["cpu_percent"] = engineFactor > 0.0 ? 100.0 / engineFactor : 0.0;
    state.counters["reference_realtime_x"] = referenceFactor;
    state.counters["speedup"] = referenceFactor > 0.0 ? engineFactor / referenceFactor : 0.0;
    state.SetLabel (std::string (layout.name) + " @ " + std::to_string ((int) rate) + ", " + setting.name);
}

/** Heavy compression against the defaults, both with Ext SC on, taking turns block for block on
    the same input, so the machine's drift cannot make one setting look cheaper than the other. */
void smashedAgainstDefaults (benchmark::State& state)
{
    const Layout& layout = LAYOUTS[2];
    const double rate = RATES[state.range (0)];

    TWK::VX3QuillonDsp atDefaults, smashed;
    setUpEngine (atDefaults, layout, rate, DEFAULTS, true);
    setUpEngine (smashed, layout, rate, SMASHED, true);

    ProgramFeed feed (layout.main + layout.sideChain, rate);
    const Turns turns = takeTurns (state, atDefaults, smashed, feed);

    const double defaultsFactor = turns.realTimeFactor (0, state.iterations(), rate);
    const double smashedFactor = turns.realTimeFactor (1, state.iterations(), rate);
    state.counters["defaults_realtime_x"] = defaultsFactor;
    state.counters["smashed_realtime_x"] = smashedFactor;
    state.counters["smashed_above_defaults_percent"] = smashedFactor > 0.0 ? 100.0 * (defaultsFactor / smashedFactor - 1.0) : 0.0;
    state.SetLabel (std::string (layout.name) + " @ " + std::to_string ((int) rate) + ", \"Smashed\" against the defaults");
}

BENCHMARK (engineBlock)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineDefaults)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineSmashedExtSc)->ArgsProduct ({ { 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAgainstReference)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 }, { 0 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAgainstReference)->ArgsProduct ({ { 2 }, { 0, 1, 2, 3 }, { 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (smashedAgainstDefaults)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
