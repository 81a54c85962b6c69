#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

namespace TWK::Bench
{

// Host block length; a build of a benchmark may ask for another (short blocks show per-block costs).
#ifndef QUILLON_BENCH_BLOCK_SIZE
 #define QUILLON_BENCH_BLOCK_SIZE 512
#endif
constexpr int blockSize = QUILLON_BENCH_BLOCK_SIZE;

/** Channel layouts the benchmarks cover: main channels and side-chain channels. */
struct Layout { int main; int sideChain; const char* name; };

constexpr Layout LAYOUTS[] = { { 1, 0, "mono" }, { 2, 0, "stereo" }, { 2, 2, "stereo+sc" } };
constexpr double RATES[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

/** Program material: two bars of drums and bass at 120 BPM, peaking near -3 dBFS.

    A pitch-falling kick on every beat, a noise snare on two and four, closed hats on the
    eighths and a plucked bass line, panned a little differently per channel so linked stereo
    has real work to do. The side-chain channels (2 and 3) get the same groove from another
    noise seed. Compression comes and goes with the hits, as it does on a mix bus.
*/
inline std::vector<float> makeSignal (int length, double rate, int channel)
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double beat = 0.5;   // seconds at 120 BPM
    constexpr double BASSLINE[8] = { 55.0, 55.0, 65.41, 49.0, 55.0, 73.42, 65.41, 49.0 };

    std::uint32_t noiseState = 0x9e3779b9u + 7919u * (std::uint32_t) channel;
    auto noise = [&noiseState]
    {
        noiseState = noiseState * 1664525u + 1013904223u;
        return (double) (noiseState >> 8) * (1.0 / 8388608.0) - 1.0;
    };

    const double pan = 1.0 - 0.15 * (channel % 2);
    double hatState = 0.0;
    std::vector<float> signal ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double inBeat = std::fmod (t, beat);
        const int beatIndex = (int) (t / beat);
        const double inEighth = std::fmod (t, beat * 0.5);

        const double kick = std::sin (twoPi * (45.0 * inBeat + 110.0 / 28.0 * (1.0 - std::exp (-inBeat * 28.0))))
                            * std::exp (-inBeat * 6.0);

        const double n = noise();
        const double snare = (beatIndex % 2 == 1) ? n * std::exp (-inBeat * 18.0) : 0.0;

        const double highPassed = n - hatState;   // a crude first difference: the hiss of the hats
        hatState = n;
        const double hat = 0.5 * highPassed * std::exp (-inEighth * 60.0);

        const double f = BASSLINE[beatIndex % 8];
        auto saw = [] (double phase) { return 2.0 * (phase - std::floor (phase + 0.5)); };
        const double bass = std::tanh (1.6 * 0.5 * (saw (f * inBeat) + saw (f * 1.006 * inBeat))) * std::exp (-inBeat * 3.5);

        signal[(size_t) i] = (float) (pan * (0.38 * kick + 0.16 * snare + 0.08 * hat) + (1.1 - pan) * 0.3 * bass + 0.05 * bass);
    }

    return signal;
}

/** CPU time of the calling thread in seconds: what Google Benchmark measures by default. */
inline double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** Reports the real-time factor (seconds of audio per second of processing) and the share of
    one core that one instance takes to keep up, in percent, from the CPU time the benchmark
    loop took. */
template <typename State>
void reportRealTimeFactor (State& state, double rate, double loopCpuSeconds)
{
    const double blockSeconds = (double) blockSize / rate;
    const double audioSeconds = (double) state.iterations() * blockSeconds;

    state.counters["realtime_x"] = benchmark::Counter (blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_percent"] = benchmark::Counter (audioSeconds > 0.0 ? 100.0 * loopCpuSeconds / audioSeconds : 0.0);
}

} // namespace TWK::Bench
