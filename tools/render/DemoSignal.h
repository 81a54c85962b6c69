#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace TWK::Render
{

/** A few bars of drums and bass, synthesised the same way on every run, for the demo. */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds);

} // namespace TWK::Render
