// The engine: its preparation, the stages in turn over each chunk, and the bypass.

#include "VX3QuillonDsp.h"
#include "twk_dsp/SimdPortability.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TWK
{

namespace
{
    using namespace DSP::Circuit;
    using Smoothing = DSP::ParameterSmoothing;

    constexpr size_t stride = (size_t) VX3QuillonDsp::chunkSize * DSP::ResamplingFilters::maxFactor;
    static_assert (DSP::Oversampler::maxInterpolatedChannels >= VX3QuillonDsp::maxInputChannels);
    static_assert (DSP::Oversampler::maxChunkLength >= VX3QuillonDsp::chunkSize);

    int oversamplingFactorFor (double sampleRate)
    {
        return sampleRate < 50000.0 ? 4 : (sampleRate < 100000.0 ? 2 : 1);
    }
} // namespace

//==============================================================================
VX3QuillonDsp::VX3QuillonDsp()
{
    latencySamples = fixedLatency;
    resetControls();
    smoothing.settle();
}

VX3QuillonDsp::~VX3QuillonDsp() = default;

int VX3QuillonDsp::numProcessedChannels() const noexcept
{
    return std::min ({ numInputChannels, numOutputChannels, maxProcessedChannels });
}

//==============================================================================
void VX3QuillonDsp::prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs)
{
    if (! isPreparedFor (newSampleRate, newBlockSize, newNumInputs, newNumOutputs))
    {
        rememberPreparation (newSampleRate, newBlockSize, newNumInputs, newNumOutputs);
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numInputChannels = std::clamp (newNumInputs, 0, maxInputChannels);
        numOutputChannels = std::max (0, newNumOutputs);

        const int L = oversamplingFactorFor (sampleRate);
        const int n = numProcessedChannels();
        oversampler.prepare (L, numInputChannels, n);
        dryLine.allocate (n, fixedLatency, chunkSize);
        gainChunk.assign ((size_t) n * stride, 0.0);
        silentChunk.assign (stride, 0.0);

        smoothing.prepare (sampleRate);
        circuit.prepare (L * sampleRate);
        outputStage.prepare (L * sampleRate);
        dcBlock = DSP::designFirstOrder (dcBlockFrequency, sampleRate, true);

        // A new preparation starts from the defaults; the processor delivers every value again.
        resetControls();
    }

    resetRunningState();
}

void VX3QuillonDsp::resetRunningState() noexcept
{
    smoothing.settle();
    controlsHoldSettledValues = false;
    oversampler.reset();
    dryLine.clear();
    circuit.reset();
    outputStage.reset();
    dcBlockState.fill (0.0);
    publishMeterVoltages();
}

//==============================================================================
void VX3QuillonDsp::processFloat (int numSamples, const float* const* inputs, float* const* outputs)
{
    dispatchProcess (numSamples, inputs, outputs);
}

void VX3QuillonDsp::processDouble (int numSamples, const double* const* inputs, double* const* outputs)
{
    dispatchProcess (numSamples, inputs, outputs);
}

template <typename Sample>
void VX3QuillonDsp::dispatchProcess (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    if (numSamples <= 0 || numProcessedChannels() == 0)
        return;

    switch (oversampler.getFactor())
    {
        case 4:  process<4> (numSamples, inputs, outputs); break;
        case 2:  process<2> (numSamples, inputs, outputs); break;
        default: process<1> (numSamples, inputs, outputs); break;
    }

    publishMeterVoltages();
}

template <int L, typename Sample>
void VX3QuillonDsp::process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    const int numIns = numInputChannels, n = numProcessedChannels();
    const Sample* in[maxInputChannels];
    Sample* out[maxProcessedChannels];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        for (int s = 0; s < numIns; ++s)
            in[s] = inputs[s] + start;

        for (int c = 0; c < n; ++c)
            out[c] = outputs[c] + start;

        processChunk<L> (std::min (chunkSize, numSamples - start), in, out);
    }
}

template <int L, typename Sample>
void VX3QuillonDsp::processChunk (int count, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    const int n = numProcessedChannels();

    // Once Ext SC is off and its glide has settled, its weight is a denormal: what it adds to
    // the detector's input vanishes in the rounding of any audible sample, and for a sample
    // that small the charging argument (tens of units) absorbs it. The detector comes out the
    // same without the side-chain, which then need not be interpolated. Settling cannot be
    // undone inside a chunk, so the choice holds for the whole chunk.
    const bool sideChainHeard = ! smoothing.isSettledAt (Smoothing::extScSlot, 0.0);

    glideControls (count);

    // Every input is read before any output is written: they may share memory.
    interpolateChunk<L> (count, inputs, sideChainHeard);

    double* main[maxProcessedChannels];
    const double* keys[maxProcessedChannels];
    double* gains[maxProcessedChannels];

    for (int c = 0; c < n; ++c)
    {
        main[c] = oversampledChannel (c);
        keys[c] = n + c < numInputChannels ? oversampledChannel (n + c) : silentChunk.data();
        gains[c] = gainChunk.data() + (size_t) c * stride;
    }

    // The output stage runs with the loop, its output replacing each step's input in place.
    circuit.run<L> (count, n, main, keys, sideChainHeard, controls, gains, &outputStage, main);

    decimateChunk (count, outputs);
}

//==============================================================================
void VX3QuillonDsp::processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs)
{
    bypass (numSamples, inputs, outputs);
}

void VX3QuillonDsp::processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs)
{
    bypass (numSamples, inputs, outputs);
}

template <typename Sample>
void VX3QuillonDsp::bypass (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    // The dry path alone, so processing takes up its history where bypass leaves it. Each
    // chunk's input is read before its output is written: they may share memory.
    const int n = numProcessedChannels();

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int count = std::min (chunkSize, numSamples - start);

        for (int c = 0; c < n; ++c)
        {
            double* const dry = dryLine.chunk (c);
            std::copy_n (inputs[c] + start, count, dry);

            for (int i = 0; i < count; ++i)
                outputs[c][start + i] = (Sample) dry[i - fixedLatency];
        }

        dryLine.advance (count, n);
    }
}

} // namespace TWK
