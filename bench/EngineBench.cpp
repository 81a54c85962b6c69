#include "EngineRun.h"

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

BENCHMARK (engineBlock)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineDefaults)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineSmashedExtSc)->ArgsProduct ({ { 2 }, { 0, 1, 2, 3 } })->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
