/*
 * Synthesises a stereo test loop sample by sample, with no state outside the call, so equal
 * arguments give equal samples. Each sample's time is split into a sixteenth step and a position
 * within it; the step picks which drums sound, and the position drives their envelopes. One noise
 * source feeds snare and hats, so the order and number of its draws are part of the result.
 */
#include "DemoSignal.h"

#include <cmath>

namespace TWK::Render
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    /** Deterministic noise for snare and hats: the same sequence on every machine. */
    struct Noise
    {
        juce::uint32 state = 0x1234567u;

        float next() noexcept
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state divided by 2^23 give 0 up to 2, shifted to -1 up to but
            // not including 1.
            return (float) ((state >> 8) * (1.0 / 8388608.0) - 1.0);
        }
    };

    float kick (double t)
    {
        // A sine whose pitch falls from 155 Hz to 45 Hz: the phase is the integral of that sweep.
        const double phase = twoPi * (45.0 * t + 110.0 / 28.0 * (1.0 - std::exp (-t * 28.0)));
        return (float) (std::sin (phase) * std::exp (-t * 6.0));
    }

    float bassNote (double t, double frequency)
    {
        // Two detuned saws, softly rounded, with a plucked envelope.
        auto saw = [] (double phase) { return 2.0 * (phase - std::floor (phase + 0.5)); };
        // Each saw runs from -1 to 1; at 41.2 Hz the second is about 0.25 Hz sharp, giving a slow
        // beat.
        const double raw = 0.5 * (saw (frequency * t) + saw (frequency * 1.006 * t));
        return (float) (std::tanh (1.6 * raw) * std::exp (-t * 3.5));
    }
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds)
{
    const int length = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> out (2, length);
    out.clear();

    const double beat = 60.0 / 112.0;   // 112 BPM
    const double sixteenth = beat / 4.0;
    const double BASSLINE[8] = { 41.2, 41.2, 49.0, 41.2, 55.0, 41.2, 36.7, 49.0 };   // E1, G1, A1, D1

    Noise noise;
    float snareTone = 0.0f, hatState = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const int step = (int) (t / sixteenth);
        const double inStep = t - step * sixteenth;
        const int stepInBar = step % 16;

        float kickSample = 0.0f, snareSample = 0.0f, hatSample = 0.0f;

        if (stepInBar == 0 || stepInBar == 6 || stepInBar == 8 || stepInBar == 11)
            kickSample = 0.9f * kick (inStep);

        if (stepInBar == 4 || stepInBar == 12)
        {
            const float n = noise.next();
            snareTone = 0.6f * snareTone + 0.4f * n;
            snareSample = (float) ((0.55 * snareTone + 0.25 * std::sin (twoPi * 190.0 * inStep)) * std::exp (-inStep * 18.0));
        }
        else
        {
            // The draw is thrown away so that every sample uses two, and the hats get the same
            // noise whichever steps carry the snare.
            noise.next();
        }

        {
            const float n = noise.next();
            hatSample = n - hatState;   // crude high-pass leaves the sizzle
            hatState = n;
            hatSample *= (float) (0.12 * std::exp (-inStep * (stepInBar % 2 == 0 ? 60.0 : 120.0)));
        }

        // A bass note lasts two steps, so the eight notes fill one bar of sixteen.
        const int bassStep = (int) (t / (2.0 * sixteenth));
        const double inBassStep = t - bassStep * 2.0 * sixteenth;
        const float bass = 0.45f * bassNote (inBassStep, BASSLINE[bassStep % 8]);

        const float centre = kickSample + snareSample + bass;
        out.setSample (0, i, 0.8f * centre + hatSample * 0.8f);
        out.setSample (1, i, 0.8f * centre + hatSample * 1.2f);
    }

    return out;
}

} // namespace TWK::Render
