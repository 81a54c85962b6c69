#include "VX3QuillonDsp.h"

#include "twk_dsp/ChebyWaveshaper.h"
#include "twk_dsp/PairedLibm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TWK
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Fraction of a potentiometer's resistance at rotations 0, 0.1, ..., 1.0 (audio taper).
    constexpr double AUDIOTAPER[11] = { 0.0, 0.011, 0.035, 0.068, 0.101, 0.143, 0.258, 0.479, 0.703, 0.909, 1.0 };

    // Full scale inside the oversampled circuit, in the circuit's own units.
    constexpr double internalScale = 1.260419164186;

    // Scale from timing-network voltage to VCA control (1.2 * 66000 / 4945200), and the
    // VCA's exponent per unit of control.
    constexpr double defaultControlScale = 0.016015530211113807;
    constexpr double defaultVcaSlope = 39.119692371628375;

    constexpr double storeCapacitor = 9.89e-7;    // 0.989 uF
    constexpr double timingCapacitor = 1.035e-6;  // 1.035 uF
    constexpr double couplingResistor = 68000.0;  // joins the two capacitors
    constexpr double minimumVoltage = -15.0;      // the capacitors cannot charge beyond the rail

    // Saturator: harmonic amplitudes for a sine of 6.5 units (1 / scale).
    constexpr int shaperOrder = 5;
    constexpr double HARMONICS[shaperOrder + 1] = { 0.0, 6.187283275532346, 0.00042657951880159214,
                                                    -0.09885530946569386, 0.00024266100950824144,
                                                    -0.00016730156363986432 };
    constexpr double shaperScale = 0.15384615384615385;

    constexpr double dcBlockFrequency = 1.026144056040589;
    constexpr double lowpassFrequency = 31200.0;

    // Targets for Power On, Limit On, Gain 0.5, Ratio 0, Output 0.611, Link On, Ext SC Off.
    constexpr double DEFAULTTARGETS[VX3QuillonDsp::numSlots] = { 1.0, 1.0, 0.0, 0.9092723643621847,
                                                                 1.0249107415314254, 1.0, 0.0 };

    int oversamplingFactorFor (double sampleRate)
    {
        return sampleRate < 50000.0 ? 4 : (sampleRate < 100000.0 ? 2 : 1);
    }

    /** First-order section for the DC blocker (high-pass) or the output low-pass. */
    struct Bilinear { double b0, b1, a1; };

    Bilinear designFirstOrder (double frequency, double rate, bool highPass)
    {
        const double f = std::min (frequency, 0.995 * 0.5 * rate);
        const double w = 2.0 * pi * f / rate;
        const double s = std::sin (w), c = std::cos (w), d = 1.0 + s + c;
        const double a1 = (s - 1.0 - c) / d;

        if (highPass)
            return { (1.0 + c) / d, -(1.0 + c) / d, a1 };

        return { s / d, s / d, a1 };
    }

    // Below this charging argument exp(z) is under half an ulp of 1, so exp(z) + 1 rounds to
    // exactly 1 and the drive ln(exp(z) + 1) is exactly 0: no exp or log is needed.
    // (ln 2^-53 = -36.7368; the margin covers the last-bit error of exp.)
    constexpr double chargeCutoff = -36.75;

    /** Input samples that are not finite would poison the feedback loop for good; the circuit hears silence instead. */
    inline double finiteOrSilence (double x) noexcept
    {
        return std::isfinite (x) ? x : 0.0;
    }
} // namespace

//==============================================================================
VX3QuillonDsp::VX3QuillonDsp()
    : upLine (std::make_unique<DSP::CircularBuffer>()),
      downLine (std::make_unique<DSP::CircularBuffer>()),
      dryDelay (std::make_unique<DSP::CircularBuffer>())
{
    latencySamples = fixedLatency;
    controlScale = defaultControlScale;
    vcaSlope = defaultVcaSlope;
    vcaGain.fill (1.0);
    resetTargets();
    smoothed = targets;
}

VX3QuillonDsp::~VX3QuillonDsp() = default;

double VX3QuillonDsp::taper (double x)
{
    const double t = x > 1.0 ? 10.0 : 10.0 * std::max (0.0, x);
    const int i = (int) t;
    const double f = t - i;
    return AUDIOTAPER[i] + (AUDIOTAPER[std::min (i, 9) + 1] - AUDIOTAPER[i]) * f;
}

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

        smoothingCoeff = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));   // 50 ms per host sample

        const int L = oversamplingFactorFor (sampleRate);
        filters = DSP::designResamplingFilters (L);
        layOutFilterTaps();
        firKernels = DSP::FirKernels::select (L, baselineInstructionsOnly);

        const int n = numProcessedChannels();
        DSP::CircularBuffer::realloc (upLine, numInputChannels, DSP::ResamplingFilters::tapsPerPhase);
        DSP::CircularBuffer::realloc (downLine, n, filters.getNumDecimationTaps());
        DSP::CircularBuffer::realloc (dryDelay, n, fixedLatency);
        oversampledChunk.assign ((size_t) (numInputChannels * chunkSize * L), 0.0);

        rectifierSlope = -2.0134228187919465;   // -300 / 149
        detectorGain = 4.7;
        referenceGain = 1.0;
        referenceLevel = 7.0;
        chargeScale = 0.19706827309236946;
        chargeSlope = 4.98;
        chargeOffset = 0.7;
        vcaSlope = defaultVcaSlope;

        DSP::chebyWaveshaper (shaperOrder, shaperCoeffs.data(), HARMONICS, shaperScale);
        DSP::chebyLimits (shaperOrder, shaperCoeffs.data(), &shaperLow, &shaperHigh);

        const auto dc = designFirstOrder (dcBlockFrequency, sampleRate, true);
        dcBlockCoeffs = { dc.b0, dc.b1, dc.a1 };

        const auto lp = designFirstOrder (lowpassFrequency, L * sampleRate, false);
        lowpassCoeffs = { lp.b0, lp.b1, lp.a1 };

        resetTargets();
    }

    resetRunningState();
}

void VX3QuillonDsp::layOutFilterTaps() noexcept
{
    constexpr int taps = DSP::ResamplingFilters::tapsPerPhase;

    // Interpolation: the value pushed k pushes ago (k = 0 is the newest) sits at window index
    // 32 - k; tap-major, so window index j holds the L phases at j * L ... j * L + L - 1.
    const int L = filters.factor;

    for (int p = 0; p < L; ++p)
        for (int k = 0; k < taps; ++k)
            interpolationTaps[(size_t) ((taps - 1 - k) * L + p)] = filters.upCoeffs[(size_t) p][(size_t) k];

    // Decimation reads before its push: tap 0 takes the oldest value (window index 0) and tap k
    // the value pushed k pushes ago, at window index length - k.
    const int length = filters.getNumDecimationTaps();
    decimationTaps[0] = filters.downCoeffs[0];

    for (int k = 1; k < length; ++k)
        decimationTaps[(size_t) (length - k)] = filters.downCoeffs[(size_t) k];
}

void VX3QuillonDsp::resetTargets() noexcept
{
    powerOn.store (true, std::memory_order_relaxed);
    std::copy (std::begin (DEFAULTTARGETS), std::end (DEFAULTTARGETS), targets.begin());
    controlScale = defaultControlScale;
    attackValue = 0.5f;
    releaseValue = 0.5f;
    updateTimingCoefficients();
}

void VX3QuillonDsp::resetRunningState() noexcept
{
    smoothed = targets;
    smoothingSettled = true;

    for (auto* line : { upLine.get(), downLine.get(), dryDelay.get() })
        line->clear();

    lowpassState.fill (0.0);
    dcBlockState.fill (0.0);
    storeVoltage.fill (0.0);
    controlVoltage.fill (0.0);

    for (int c = 0; c < numProcessedChannels(); ++c)
        vcaGain[(size_t) c] = 1.0;

    // No anchor yet: the first step computes its gain's exp in full.
    vcaExp.fill ({});

    publishMeterVoltages();
}

void VX3QuillonDsp::updateTimingCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;   // stays 1 until the first preparation

    const double oversampledRate = filters.factor * sampleRate;

    const double releaseResistance = releaseValue * 1000000.0 + 100000.0;   // 1 M linear pot + 100 k
    releaseCoeff = 1.0 - std::exp (-1.0 / (releaseResistance * storeCapacitor * oversampledRate));
    storeCouplingCoeff = 1.0 - std::exp (-1.0 / (couplingResistor * storeCapacitor * oversampledRate));

    const double attackResistance = 10000.0 * taper (attackValue) + 100.0;   // 10 k audio pot + 100 R
    attackCoeff = 1.0 - std::exp (-1.0 / (attackResistance * timingCapacitor * oversampledRate));
    controlCouplingCoeff = 1.0 - std::exp (-1.0 / (oversampledRate * couplingResistor * timingCapacitor));
}

//==============================================================================
void VX3QuillonDsp::parameterChanged (int index, float value)
{
    const double v = value;
    const bool on = v > 0.5;
    const auto before = targets;

    switch (index)
    {
        case powerIndex:
            powerOn.store (on, std::memory_order_relaxed);
            targets[powerSlot] = on ? 1.0 : 0.0;
            break;

        case limitIndex: targets[limitSlot] = on ? 1.0 : 0.0; break;
        case linkIndex:  targets[linkSlot] = on ? 1.0 : 0.0; break;
        case extScIndex: targets[extScSlot] = on ? 1.0 : 0.0; break;

        case gainIndex:
            // +-7 units across the pot, scaled by 2000 * 33 / 4945200 into VCA control
            controlScale = defaultControlScale;
            targets[gainOffsetSlot] = (14.0 * v - 7.0) * 2000.0 * 33.0 / 4945200.0;
            break;

        case ratioIndex:
            // 10 k audio pot turned the other way, 22 R in series, over 10 k + 22 R + 1 k
            targets[ratioDividerSlot] = (10000.0 * taper (1.0 - v) + 22.0) / 11022.0;
            break;

        case attackIndex:
            attackValue = value;
            updateTimingCoefficients();
            break;

        case releaseIndex:
            releaseValue = value;
            updateTimingCoefficients();
            break;

        case outputIndex:
        {
            // 10 k audio pot loaded by 3.3 k, into a stage of gain 1 + 10 k / (11 k - R)
            const double r = 10000.0 * taper (v);
            targets[outputGainSlot] = (10000.0 / (10000.0 - r + 1000.0) + 1.0) * r / (3300.0 + r);
            break;
        }

        default:
            break;
    }

    if (targets != before)
        smoothingSettled = false;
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

    switch (filters.factor)
    {
        case 4:  process<4> (numSamples, inputs, outputs); break;
        case 2:  process<2> (numSamples, inputs, outputs); break;
        default: process<1> (numSamples, inputs, outputs); break;
    }

    publishMeterVoltages();
}

void VX3QuillonDsp::advanceSmoothing() noexcept
{
    if (smoothingSettled)
        return;

    bool moved = false;

    for (int s = 0; s < numSlots; ++s)
    {
        const double next = smoothed[(size_t) s] + (targets[(size_t) s] - smoothed[(size_t) s]) * smoothingCoeff;
        moved = moved || next != smoothed[(size_t) s];
        smoothed[(size_t) s] = next;
    }

    // A step that moved nothing will move nothing again until a target changes.
    smoothingSettled = ! moved;
}

void VX3QuillonDsp::useBaselineInstructionsOnly (bool baselineOnly) noexcept
{
    baselineInstructionsOnly = baselineOnly;
    firKernels = DSP::FirKernels::select (filters.factor, baselineOnly);
}

inline void VX3QuillonDsp::interpolate (int channel, double* oversampled) const noexcept
{
    firKernels.interpolate (interpolationTaps.data(), upLine->window (channel), oversampled);
}

inline double VX3QuillonDsp::chargingArgument (const ChannelState& state, double x, double ratioDivider) const noexcept
{
    // The detector hears the VCA output of the previous oversampled sample, e = x * gain, and
    // its charging argument z is linear in e on either side of the rectifier's knee. With the
    // gain positive, the side is the sign of x; so z = base - gain * slope, where base and
    // slope need nothing from the feedback. Only one multiply and one subtraction then lie
    // between the previous gain and the charging exp: the loop runs in series, one step after
    // another, and this is its critical path.
    const double u = ratioDivider * state.control;
    const double base = ((u - (referenceLevel - u) * referenceGain - chargeOffset) + 2.0 * detectorGain * u) * chargeSlope;
    const double slope = (rectifierSlope * std::max (x, 0.0) + x) * detectorGain * chargeSlope;
    return base - state.gain * slope;
}

inline double VX3QuillonDsp::chargingDrive (double z) noexcept
{
    return z < chargeCutoff ? 0.0 : std::log (std::exp (z) + 1.0);
}

inline void VX3QuillonDsp::chargingDrives (const double* z, double* drives) noexcept
{
    // A stereo pair: one vector exp and one vector log serve both channels, and neither is
    // called while both arguments lie below the cut-off.
    if (z[0] < chargeCutoff && z[1] < chargeCutoff)
    {
        drives[0] = drives[1] = 0.0;
        return;
    }

    // Built and taken apart in registers: a round trip through memory would add its store
    // forwarding to the loop's critical path.
    const __m128d arguments = _mm_set_pd (z[1], z[0]);
    const __m128d charging = _mm_cmpnlt_pd (arguments, _mm_set1_pd (chargeCutoff));
    const __m128d sum = _mm_add_pd (DSP::expPair (arguments), _mm_set1_pd (1.0));
    const __m128d result = _mm_and_pd (charging, DSP::logPair (sum));
    drives[0] = _mm_cvtsd_f64 (result);
    drives[1] = _mm_cvtsd_f64 (_mm_unpackhi_pd (result, result));
}

inline double VX3QuillonDsp::chargeTimingNetwork (ChannelState& state, double drive) const noexcept
{
    const double vs = state.store;
    const double vc = state.control;

    double newStore = std::max ((storeCouplingCoeff * (vc - vs) - releaseCoeff * vs) + vs, minimumVoltage);
    double newControl = std::max ((vc - controlCouplingCoeff * (vc - vs)) - attackCoeff * chargeScale * drive, minimumVoltage);

    // Only an overflowing input can get here; the network discharges rather than stick.
    if (std::isnan (newStore) || std::isnan (newControl))
        newStore = newControl = 0.0;

    state.store = newStore;
    state.control = newControl;
    return newControl;
}

template <int fixedChannels>
inline void VX3QuillonDsp::chargeAll (ChannelState* state, const double* heard, double ratioDivider, double* voltages) const noexcept
{
    const int n = fixedChannels > 0 ? fixedChannels : numProcessedChannels();
    double z[maxProcessedChannels], drive[maxProcessedChannels];

    for (int c = 0; c < n; ++c)
        z[c] = chargingArgument (state[c], heard[c], ratioDivider);

    if constexpr (fixedChannels == 2)
        chargingDrives (z, drive);
    else
        for (int c = 0; c < n; ++c)
            drive[c] = chargingDrive (z[c]);

    for (int c = 0; c < n; ++c)
        voltages[c] = chargeTimingNetwork (state[c], drive[c]);
}

inline double VX3QuillonDsp::vcaGainFor (ChannelState& state, double exponent) noexcept
{
    state.gain = state.vcaExp (exponent);
    return state.gain;
}

inline double VX3QuillonDsp::outputStage (ChannelState& state, double x, double limit, double outputGain) const noexcept
{
    const double y = ((state.gain * x - x) * limit + x) * outputGain;

    // The 31.2 kHz low-pass after the output stage.
    const double w = lowpassCoeffs.b0 * y + state.lowpass;
    const double newState = lowpassCoeffs.b1 * y - lowpassCoeffs.a1 * w;
    state.lowpass = std::isfinite (newState) ? newState : 0.0;
    return w;
}

inline double VX3QuillonDsp::saturate (double w) const noexcept
{
    // Clamped to the turning points, where the polynomial stops rising.
    w = w > shaperHigh ? shaperHigh : std::max (shaperLow, w);

    const auto& a = shaperCoeffs;
    const double w2 = w * w, w3 = w2 * w, w4 = w3 * w, w5 = w4 * w;
    return a[0] + a[1] * w + a[2] * w2 + a[3] * w3 + a[4] * w4 + a[5] * w5;
}

inline double VX3QuillonDsp::decimate (int c) const noexcept
{
    return firKernels.decimate (decimationTaps.data(), downLine->window (c));
}

double VX3QuillonDsp::powerCrossfade (double wet, double dry, double power) const noexcept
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
    // Once Ext SC is off and its glide has settled, its weight is a denormal: what it adds to
    // the detector's input vanishes in the rounding of any audible sample, and for a sample
    // that small the charging argument (tens of units) absorbs it. The detector comes out the
    // same without the side-chain, which then need not be interpolated. Settling cannot be
    // undone inside a chunk, so the choice holds for the whole chunk.
    const bool sideChainHeard = ! (smoothingSettled && targets[extScSlot] == 0.0);

    // Every input is read before any output is written: they may share memory.
    interpolateChunk<L> (count, inputs, sideChainHeard);

    switch (numProcessedChannels())
    {
        case 1:  runCircuitChunk<L, 1> (count, sideChainHeard); break;
        case 2:  runCircuitChunk<L, 2> (count, sideChainHeard); break;
        default: runCircuitChunk<L, 0> (count, sideChainHeard); break;
    }

    decimateChunk<L> (count, outputs);
}

template <int L, typename Sample>
void VX3QuillonDsp::interpolateChunk (int count, const Sample* const* inputs, bool sideChainHeard) noexcept
{
    const int n = numProcessedChannels();

    // Dry path: the input of 32 samples ago, for the Power crossfade.
    for (int c = 0; c < n; ++c)
    {
        for (int i = 0; i < count; ++i)
        {
            dryChunk[(size_t) c][(size_t) i] = dryDelay->oldest (c);
            dryDelay->push (c, (double) inputs[c][i]);
        }
    }

    // After the push the window's last value is the one just pushed (k = 0). An unheard
    // side-chain keeps its history only.
    for (int s = 0; s < numInputChannels; ++s)
    {
        double* oversampled = oversampledChunk.data() + (size_t) s * chunkSize * L;
        const bool heard = s < n || sideChainHeard;

        for (int i = 0; i < count; ++i)
        {
            upLine->push (s, finiteOrSilence ((double) inputs[s][i]) * internalScale);

            if (heard)
                interpolate (s, oversampled + i * L);
        }
    }
}

template <int L, int fixedChannels>
void VX3QuillonDsp::runCircuitChunk (int count, bool sideChainHeard) noexcept
{
    // Mono and stereo get loops the compiler unrolls, so each channel's state stays in registers.
    const int n = fixedChannels > 0 ? fixedChannels : numProcessedChannels();
    const int numIns = numInputChannels;
    const double meanWeight = 1.0 / n;
    constexpr size_t stride = (size_t) chunkSize * L;

    double* const chunk = oversampledChunk.data();
    ChannelState state[maxProcessedChannels];
    double voltage[maxProcessedChannels];

    for (int c = 0; c < n; ++c)
        state[c] = { storeVoltage[(size_t) c], controlVoltage[(size_t) c], vcaGain[(size_t) c],
                     vcaExp[(size_t) c], lowpassState[(size_t) c] };

    for (int i = 0; i < count; ++i)
    {
        if (! smoothingSettled)
            advanceSmoothing();

        // Switched off and settled, the glide has left Power a denormal above 0, where the mix
        // is the dry signal to the last bit but for a zero's sign: make it exactly 0 so the
        // plug-in is exactly transparent.
        const bool settledOff = smoothingSettled && targets[powerSlot] == 0.0;
        powerChunk[(size_t) i] = settledOff ? 0.0 : smoothed[powerSlot];

        const double limit = smoothed[limitSlot], outputGain = smoothed[outputGainSlot];
        const double gainOffset = smoothed[gainOffsetSlot], ratioDivider = smoothed[ratioDividerSlot];
        const double link = smoothed[linkSlot], extSc = smoothed[extScSlot];

        // The VCA's exponent: slope * (link * mean control + (1 - link) * own control), each
        // control being voltage * scale + offset. The offset and scale are gathered into
        // per-sample factors so that, after the network's new voltages, only a mean, a
        // multiply and an add stand before the gain's exp.
        const double linkedFactor = vcaSlope * controlScale * link, halfLinkedFactor = 0.5 * linkedFactor;
        const double ownFactor = vcaSlope * controlScale * (1.0 - link);
        const double exponentOffset = vcaSlope * gainOffset;

        for (int p = i * L; p < i * L + L; ++p)
        {
            double heard[maxProcessedChannels];

            for (int c = 0; c < n; ++c)
            {
                const double x = chunk[(size_t) c * stride + (size_t) p];
                heard[c] = x;

                if (sideChainHeard)
                {
                    const double sc = n + c < numIns ? chunk[(size_t) (n + c) * stride + (size_t) p] : 0.0;
                    heard[c] = (sc - x) * extSc + x;
                }
            }

            chargeAll<fixedChannels> (state, heard, ratioDivider, voltage);

            // The linked part of the exponent, linkedFactor times the channels' mean voltage. For
            // one or two channels the mean's division is by a power of two, which commutes with
            // the multiply exactly: the same value, one add and one multiply sooner.
            double linked = 0.0;

            if constexpr (fixedChannels == 1)
            {
                linked = linkedFactor * voltage[0];
            }
            else if constexpr (fixedChannels == 2)
            {
                linked = (voltage[0] + voltage[1]) * halfLinkedFactor;
            }
            else
            {
                double meanVoltage = 0.0;

                for (int c = 0; c < n; ++c)
                    meanVoltage += voltage[c] * meanWeight;

                linked = linkedFactor * meanVoltage;
            }

            for (int c = 0; c < n; ++c)
            {
                double& x = chunk[(size_t) c * stride + (size_t) p];
                vcaGainFor (state[c], linked + (ownFactor * voltage[c] + exponentOffset));
                x = saturate (outputStage (state[c], x, limit, outputGain));
            }
        }
    }

    for (int c = 0; c < n; ++c)
    {
        storeVoltage[(size_t) c] = state[c].store;
        controlVoltage[(size_t) c] = state[c].control;
        vcaGain[(size_t) c] = state[c].gain;
        vcaExp[(size_t) c] = state[c].vcaExp;
        lowpassState[(size_t) c] = state[c].lowpass;
    }
}

template <int L, typename Sample>
void VX3QuillonDsp::decimateChunk (int count, Sample* const* outputs) noexcept
{
    constexpr size_t stride = (size_t) chunkSize * L;

    for (int c = 0; c < numProcessedChannels(); ++c)
    {
        const double* oversampled = oversampledChunk.data() + (size_t) c * stride;

        for (int i = 0; i < count; ++i)
        {
            // The decimator reads its window before the new values go in.
            const double sum = decimate (c);

            for (int p = 0; p < L; ++p)
                downLine->push (c, oversampled[i * L + p]);

            // DC blocker and the Power crossfade.
            const double wet = sum / internalScale;
            const double h = dcBlockCoeffs.b0 * wet + dcBlockState[(size_t) c];
            dcBlockState[(size_t) c] = dcBlockCoeffs.b1 * wet - dcBlockCoeffs.a1 * h;

            outputs[c][i] = (Sample) powerCrossfade (h, dryChunk[(size_t) c][(size_t) i], powerChunk[(size_t) i]);
        }
    }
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
    const int n = numProcessedChannels();

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < n; ++c)
        {
            const double delayed = dryDelay->oldest (c);
            dryDelay->push (c, (double) inputs[c][i]);
            outputs[c][i] = (Sample) delayed;
        }
    }
}

//==============================================================================
void VX3QuillonDsp::publishMeterVoltages() noexcept
{
    meterVoltage[0].store (controlVoltage[0], std::memory_order_relaxed);
    meterVoltage[1].store (controlVoltage[1], std::memory_order_relaxed);
}

void VX3QuillonDsp::setMeterVoltagesForTest (double channel0, double channel1) noexcept
{
    controlVoltage[0] = channel0;
    controlVoltage[1] = channel1;
    publishMeterVoltages();
}

float VX3QuillonDsp::needlePosition (double d)
{
    // Breakpoints at about 18, 9, 6 and 3 dB of reduction.
    if (d <= -3.2812) return 0.0f;
    if (d < -1.6406)  return (float) ((d + 3.2812) * 0.20317769921573406);
    if (d < -1.0938)  return (float) (1.0 / 3.0 + (d + 1.6406) * 0.60960741282614);
    if (d < -0.5469)  return (float) (2.0 / 3.0 + (d + 1.0938) * 0.6094959468519533);
    return 1.0f;
}

float VX3QuillonDsp::thresholdGain (double d)
{
    return (float) std::exp (d * defaultVcaSlope * defaultControlScale);
}

double VX3QuillonDsp::getMeterValue (int index) const
{
    if (! powerOn.load (std::memory_order_relaxed))
        return 1.0;

    const double v0 = meterVoltage[0].load (std::memory_order_relaxed);
    const double d = numProcessedChannels() < 2 ? v0 : std::min (v0, meterVoltage[1].load (std::memory_order_relaxed));

    switch (index)
    {
        case 0:  return needlePosition (d);
        case 1:  return thresholdGain (d);
        default: return 0.0;
    }
}

double VX3QuillonDsp::getHostMeterValue (int index) const
{
    return index == 0 ? 1.0 - getMeterValue (0) : 0.0;
}

} // namespace TWK
