/*
 * Test doubles that show the tests what the processor asks of its engine and what a client hears
 * from the processor. RecordingDsp notes each call it overrides and then forwards it, so the sound
 * stays the product's own. ObservedProcessor puts it in the engine's place.
 */
#pragma once

#include "VX3QuillonProcessor.h"
#include "VX3QuillonDsp.h"
#include "../common/BusLayouts.h"
#include "../common/FloatingPointModes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace TWK::Test
{

/** The product's engine, with a record of how the processor called it. */
struct RecordingDsp final : public VX3QuillonDsp
{
    struct Delivery { int index; float value; };

    int prepares = 0, floatBlocks = 0, doubleBlocks = 0, floatBypasses = 0, doubleBypasses = 0;
    unsigned long long controlRegisterInBlock = 0;   // the floating-point control register seen while processing
    std::vector<Delivery> deliveries;

    // Reserved up front, so that recording does not allocate inside a block until 4096 deliveries
    // have piled up.
    RecordingDsp() { deliveries.reserve (4096); }

    void prepareToPlay (double r, int b, int i, int o) override  { ++prepares; VX3QuillonDsp::prepareToPlay (r, b, i, o); }
    void parameterChanged (int index, float value) override       { deliveries.push_back ({ index, value }); VX3QuillonDsp::parameterChanged (index, value); }
    // The register is read before forwarding, and only on this path; a double block leaves the
    // previous value standing.
    void processFloat (int n, const float* const* in, float* const* out) override    { ++floatBlocks; controlRegisterInBlock = floatingPointControl(); VX3QuillonDsp::processFloat (n, in, out); }
    void processDouble (int n, const double* const* in, double* const* out) override { ++doubleBlocks; VX3QuillonDsp::processDouble (n, in, out); }
    void processBypassedFloat (int n, const float* const* in, float* const* out) override    { ++floatBypasses; VX3QuillonDsp::processBypassedFloat (n, in, out); }
    void processBypassedDouble (int n, const double* const* in, double* const* out) override { ++doubleBypasses; VX3QuillonDsp::processBypassedDouble (n, in, out); }
};

/** The product processor with its engine swapped for a recording one. */
struct ObservedProcessor final : public VX3QuillonProcessor
{
    RecordingDsp* engine;

    ObservedProcessor()
    {
        auto recording = std::make_unique<RecordingDsp>();
        // Taken before the move empties recording. The processor's dsp owns the engine, so this
        // pointer is good only while dsp is not replaced.
        engine = recording.get();
        dsp = std::move (recording);
    }
};

/** Counts latency notifications the way a plug-in client hears them. */
struct LatencyListener final : public juce::AudioProcessorListener
{
    int latencyChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

} // namespace TWK::Test
