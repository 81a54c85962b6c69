#pragma once

#include <cmath>
#include <vector>

namespace TWK::Bench
{

constexpr int blockSize = 512;

/** Channel layouts the benchmarks cover: main channels and side-chain channels. */
struct Layout { int main; int sideChain; const char* name; };

constexpr Layout LAYOUTS[] = { { 1, 0, "mono" }, { 2, 0, "stereo" }, { 2, 2, "stereo+sc" } };
constexpr double RATES[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

/** A busy, compressing signal: a 110 Hz tone with a pulsing 2 kHz partial at about -3 dBFS. */
inline std::vector<float> makeSignal (int length, double rate, int channel)
{
    std::vector<float> signal ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double pulse = 0.5 + 0.5 * std::sin (2.0 * 3.141592653589793 * 4.0 * t);
        signal[(size_t) i] = (float) (0.5 * std::sin (2.0 * 3.141592653589793 * 110.0 * t + channel)
                                      + 0.2 * pulse * std::sin (2.0 * 3.141592653589793 * 2000.0 * t));
    }

    return signal;
}

/** Real-time factor: seconds of audio per second of processing. */
template <typename State>
void reportRealTimeFactor (State& state, double rate)
{
    state.counters["realtime_x"] = benchmark::Counter ((double) blockSize / rate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace TWK::Bench
