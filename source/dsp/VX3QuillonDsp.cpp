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
void VX3QuillonDsp::parameterChanged (int index, float value)
{
    setControl (index, value);
}

void VX3QuillonDsp::resetControls() noexcept
{
    for (int i = 0; i < numParameterIndices; ++i)
        setControl (i, DEFAULTVALUES[i]);
}

void VX3QuillonDsp::setControl (int index, double v) noexcept
{
    const bool on = v > 0.5;
    controlsHoldSettledValues = false;

    switch (index)
    {
        case powerIndex:
            powerOn.store (on, std::memory_order_relaxed);
            smoothing.setTarget (Smoothing::powerSlot, on ? 1.0 : 0.0);
            break;

        case limitIndex:   smoothing.setTarget (Smoothing::limitSlot, on ? 1.0 : 0.0); break;
        case linkIndex:    smoothing.setTarget (Smoothing::linkSlot, on ? 1.0 : 0.0); break;
        case extScIndex:   smoothing.setTarget (Smoothing::extScSlot, on ? 1.0 : 0.0); break;
        case gainIndex:    smoothing.setTarget (Smoothing::gainOffsetSlot, gainOffset (v)); break;
        case ratioIndex:   smoothing.setTarget (Smoothing::ratioDividerSlot, ratioDivider (v)); break;
        case outputIndex:  smoothing.setTarget (Smoothing::outputGainSlot, outputGain (v)); break;

        case attackIndex:
            attackValue = v;
            circuit.setTiming (attackValue, releaseValue);
            break;

        case releaseIndex:
            releaseValue = v;
            circuit.setTiming (attackValue, releaseValue);
            break;

        default:
            break;
    }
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

void VX3QuillonDsp::glideControls (int count) noexcept
{
    // Settled, every control holds its value at every sample: the arrays are filled once, for
    // any chunk length, and left so until a target moves or the glide is reset.
    if (smoothing.isSettled())
    {
        if (! controlsHoldSettledValues)
        {
            for (int i = 0; i < DSP::ChunkControls::maxLength; ++i)
                setChunkControls (i);

            controlsHoldSettledValues = true;
        }

        return;
    }

    controlsHoldSettledValues = false;

    for (int i = 0; i < count; ++i)
    {
        smoothing.advance();
        setChunkControls (i);
    }
}

void VX3QuillonDsp::setChunkControls (int i) noexcept
{
    // Switched off and settled, the glide has left Power a denormal above 0, where the mix
    // is the dry signal to the last bit but for a zero's sign: make it exactly 0 so the
    // plug-in is exactly transparent.
    controls.power[(size_t) i] = smoothing.isSettledAt (Smoothing::powerSlot, 0.0) ? 0.0 : smoothing[Smoothing::powerSlot];
    controls.limit[(size_t) i] = smoothing[Smoothing::limitSlot];
    controls.outputGain[(size_t) i] = smoothing[Smoothing::outputGainSlot];
    controls.ratioDivider[(size_t) i] = smoothing[Smoothing::ratioDividerSlot];
    controls.extSc[(size_t) i] = smoothing[Smoothing::extScSlot];

    // The VCA's exponent: slope * (link * mean control + (1 - link) * own control), each
    // control being voltage * scale + offset, gathered into factors per host sample that
    // the feedback loop applies to its voltages and drives.
    const double link = smoothing[Smoothing::linkSlot];
    const double linkedFactor = vcaSlope * controlScale * link;
    controls.linkedFactor[(size_t) i] = linkedFactor;
    controls.halfLinkedFactor[(size_t) i] = 0.5 * linkedFactor;
    controls.ownFactor[(size_t) i] = vcaSlope * controlScale * (1.0 - link);
    controls.exponentOffset[(size_t) i] = vcaSlope * smoothing[Smoothing::gainOffsetSlot];
}

template <int L, typename Sample>
void VX3QuillonDsp::interpolateChunk (int count, const Sample* const* inputs, bool sideChainHeard) noexcept
{
    const int n = numProcessedChannels();

    // The dry path keeps the input as it is, for the Power crossfade 32 samples later; the
    // circuit hears it scaled, and silence for a sample that is not finite.
    for (int c = 0; c < n; ++c)
        std::copy_n (inputs[c], count, dryLine.chunk (c));

    for (int s = 0; s < numInputChannels; ++s)
    {
        double* const host = oversampler.hostInput (s);

        if (s < n)
            toCircuitLevel (dryLine.chunk (s), host, count);
        else
            toCircuitLevel (inputs[s], host, count);
    }

    // An unheard side-chain keeps its history only. The heard channels are interpolated
    // together, so the filter's coefficients are loaded once for all of them.
    int heard[maxInputChannels];
    int numHeard = 0;

    for (int s = 0; s < numInputChannels; ++s)
        if (s < n || sideChainHeard)
            heard[numHeard++] = s;

    oversampler.interpolate (count, heard, numHeard);
}

namespace
{
    /** Two input samples as doubles. */
    inline __m128d loadTwo (const double* in) noexcept   { return _mm_loadu_pd (in); }
    inline __m128d loadTwo (const float* in) noexcept
    {
        // Eight bytes through the integer load, whose type may alias the floats.
        return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in))));
    }

    /** All ones in the lanes that hold a finite value, zero where an infinity or a NaN is. */
    inline __m128d finiteLanes (__m128d x) noexcept
    {
        const __m128d magnitude = _mm_and_pd (x, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL)));
        return _mm_cmple_pd (magnitude, _mm_set1_pd (std::numeric_limits<double>::max()));   // false for a NaN
    }
} // namespace

template <typename Sample>
void VX3QuillonDsp::toCircuitLevel (const Sample* in, double* out, int count) noexcept
{
    // Input samples that are not finite would poison the feedback loop for good: the circuit
    // hears silence instead. Two samples to a register, the test a mask rather than a branch
    // (left to itself the compiler branches on every sample).
    const __m128d scale = _mm_set1_pd (internalScale);
    int i = 0;

    for (; i + 2 <= count; i += 2)
    {
        const __m128d x = loadTwo (in + i);
        _mm_storeu_pd (out + i, _mm_and_pd (_mm_mul_pd (x, scale), finiteLanes (x)));
    }

    for (; i < count; ++i)
    {
        const double x = (double) in[i];
        out[i] = std::abs (x) <= std::numeric_limits<double>::max() ? x * internalScale : 0.0;
    }
}

inline double VX3QuillonDsp::powerCrossfade (double wet, double dry, double power) const noexcept
{
    // Fully off, the input passes as it is, bit for bit (a negative zero or a NaN included).
    if (power == 0.0)
        return dry;

    if (std::isfinite (dry))
        return (wet - dry) * power + dry;

    // A non-finite input sample would poison the mix. Switched on, the dry side contributes
    // nothing (fully on, the output is the wet signal alone); switched off, the input passes
    // as it is, as it does in bypass.
    return powerOn.load (std::memory_order_relaxed) ? wet * power : dry;
}

template <typename Sample>
void VX3QuillonDsp::decimateChunk (int count, Sample* const* outputs) noexcept
{
    const int n = numProcessedChannels();

    double* wet[maxProcessedChannels] {};

    for (int c = 0; c < n; ++c)
        wet[c] = wetChunk[(size_t) c].data();

    oversampler.decimate (count, wet);

    // Channels two at a time, one to a lane: the DC blocker's recursions overlap, and each
    // sample's division and crossfade are one instruction for both.
    int c = 0;

    for (; c + 2 <= n; c += 2)
        finishPair (c, count, outputs);

    for (; c < n; ++c)
        finishChannel (c, count, outputs);

    dryLine.advance (count, n);
}

namespace
{
    /** A pair of output samples, one from each lane, in the host's sample type. */
    inline void storePair (__m128d pair, double* first, double* second) noexcept
    {
        _mm_store_sd (first, pair);
        _mm_storeh_pd (second, pair);
    }

    inline void storePair (__m128d pair, float* first, float* second) noexcept
    {
        const __m128 rounded = _mm_cvtpd_ps (pair);
        *first = _mm_cvtss_f32 (rounded);
        *second = _mm_cvtss_f32 (_mm_shuffle_ps (rounded, rounded, 1));
    }
} // namespace

template <typename Sample>
void VX3QuillonDsp::finishPair (int first, int count, Sample* const* outputs) noexcept
{
    // DC blocker and the Power crossfade, with the input of 32 samples ago: the same operations
    // as finishChannel, lane by lane, so the same values to the bit.
    const double* const wet0 = wetChunk[(size_t) first].data();
    const double* const wet1 = wetChunk[(size_t) first + 1].data();
    const double* const dry0 = dryLine.chunk (first) - fixedLatency;
    const double* const dry1 = dryLine.chunk (first + 1) - fixedLatency;
    Sample* const out0 = outputs[first];
    Sample* const out1 = outputs[first + 1];

    const __m128d scale = _mm_set1_pd (internalScale);
    const __m128d b0 = _mm_set1_pd (dcBlock.b0), b1 = _mm_set1_pd (dcBlock.b1), a1 = _mm_set1_pd (dcBlock.a1);
    __m128d state = _mm_set_pd (dcBlockState[(size_t) first + 1], dcBlockState[(size_t) first]);

    for (int i = 0; i < count; ++i)
    {
        const __m128d x = _mm_div_pd (_mm_set_pd (wet1[i], wet0[i]), scale);
        const __m128d h = _mm_add_pd (_mm_mul_pd (b0, x), state);
        state = _mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, h));

        const __m128d dry = _mm_set_pd (dry1[i], dry0[i]);
        const double power = controls.power[(size_t) i];
        __m128d mixed = dry;

        if (power != 0.0)
        {
            if (_mm_movemask_pd (finiteLanes (dry)) == 3)
                mixed = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (h, dry), _mm_set1_pd (power)), dry);
            else   // rare: a non-finite input sample, which powerCrossfade handles
                mixed = _mm_set_pd (powerCrossfade (_mm_cvtsd_f64 (_mm_unpackhi_pd (h, h)), dry1[i], power),
                                    powerCrossfade (_mm_cvtsd_f64 (h), dry0[i], power));
        }

        storePair (mixed, out0 + i, out1 + i);
    }

    storePair (state, &dcBlockState[(size_t) first], &dcBlockState[(size_t) first + 1]);
}

template <typename Sample>
void VX3QuillonDsp::finishChannel (int channel, int count, Sample* const* outputs) noexcept
{
    // DC blocker and the Power crossfade, with the input of 32 samples ago.
    const double* const dry = dryLine.chunk (channel) - fixedLatency;
    const double* const wet = wetChunk[(size_t) channel].data();
    double state = dcBlockState[(size_t) channel];

    for (int i = 0; i < count; ++i)
    {
        const double x = wet[i] / internalScale;
        const double h = dcBlock.b0 * x + state;
        state = dcBlock.b1 * x - dcBlock.a1 * h;

        outputs[channel][i] = (Sample) powerCrossfade (h, dry[i], controls.power[(size_t) i]);
    }

    dcBlockState[(size_t) channel] = state;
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
