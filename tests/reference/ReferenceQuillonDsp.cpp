/*
 * Runs a feedback compressor one host sample at a time. Each input goes into a dry delay and an
 * interpolation line; the resulting L oversampled steps pass detector, timing network, VCA,
 * low-pass and saturator, and decimation turns them back into one output sample, crossfaded with
 * the delayed dry one. prepareToPlay comes first, as it sets the factor, taps, line lengths and
 * coefficients that processing relies on. parameterChanged writes targets that processing
 * approaches gradually, except attack and release, which act at once. Delay lines, capacitor
 * voltages, filter states and the last VCA gain carry over from call to call.
 */
#include "ReferenceQuillonDsp.h"

#include "twk_dsp/ChebyWaveshaper.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>

namespace TWK::Test
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The circuit's parts and values, the engine's own (twk_dsp/CircuitModel.h); what this
    // engine does with them is written here afresh, step by step.
    namespace Circuit = DSP::Circuit;
    using Circuit::AUDIOTAPER;
    using Circuit::internalScale;
    // The class has members named controlScale and vcaSlope, which would hide using-declarations
    // inside its methods, so these two get names of their own.
    constexpr double defaultControlScale = Circuit::controlScale;
    constexpr double defaultVcaSlope = Circuit::vcaSlope;
    using Circuit::storeCapacitor;
    using Circuit::timingCapacitor;
    using Circuit::couplingResistor;
    using Circuit::minimumVoltage;
    using Circuit::shaperOrder;
    using Circuit::HARMONICS;
    using Circuit::shaperScale;
    using Circuit::dcBlockFrequency;
    using Circuit::lowpassFrequency;

    // Targets for Power On, Limit On, Gain 0.5, Ratio 0, Output 0.611, Link On, Ext SC Off.
    constexpr double DEFAULTTARGETS[ReferenceQuillonDsp::numSlots] = { 1.0, 1.0, 0.0, 0.9092723643621847,
                                                                 1.0249107415314254, 1.0, 0.0 };

    // Keeps the oversampled rate similar across host rates: 48000 * 4 and 96000 * 2 both give
    // 192000. Exactly 50000 already gives 2, and exactly 100000 gives 1.
    int oversamplingFactorFor (double sampleRate)
    {
        return sampleRate < 50000.0 ? 4 : (sampleRate < 100000.0 ? 2 : 1);
    }

    /** First-order section for the DC blocker (high-pass) or the output low-pass. */
    struct Bilinear { double b0, b1, a1; };

    // Bilinear design with a pre-warped corner: K = tan (w / 2) equals s / (1 + c), and
    // multiplying through by 1 + c gives the divisor d. The -3 dB point therefore lands on the
    // requested frequency itself.
    Bilinear designFirstOrder (double frequency, double rate, bool highPass)
    {
        // At half the rate s is 0 and c is -1, so d would vanish; the cap keeps w below pi. With
        // an 8 kHz host rate and factor 4, a 31.2 kHz corner becomes 0.4975 * 32000 = 15920 Hz.
        const double f = std::min (frequency, 0.995 * 0.5 * rate);
        const double w = 2.0 * pi * f / rate;
        const double s = std::sin (w), c = std::cos (w), d = 1.0 + s + c;
        const double a1 = (s - 1.0 - c) / d;

        if (highPass)
            return { (1.0 + c) / d, -(1.0 + c) / d, a1 };

        return { s / d, s / d, a1 };
    }

    /** Input samples that are not finite would poison the feedback loop for good; the circuit hears silence instead. */
    inline double finiteOrSilence (double x) noexcept
    {
        return std::isfinite (x) ? x : 0.0;
    }
} // namespace

//==============================================================================
ReferenceQuillonDsp::ReferenceQuillonDsp()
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

ReferenceQuillonDsp::~ReferenceQuillonDsp() = default;

// Interpolates linearly in a table with steps of a tenth: 0.25 becomes t = 2.5, halfway between
// entries 2 and 3. Input outside 0..1 is held at the nearer end, and NaN becomes 0 because
// std::max keeps its first argument when the comparison fails.
double ReferenceQuillonDsp::taper (double x)
{
    const double t = x > 1.0 ? 10.0 : 10.0 * std::max (0.0, x);
    const int i = (int) t;
    const double f = t - i;
    // At full rotation i is 10 and f is 0; the min keeps the second index on the last entry.
    return AUDIOTAPER[i] + (AUDIOTAPER[std::min (i, 9) + 1] - AUDIOTAPER[i]) * f;
}

// Inputs past this count serve as side-chains: with 4 in and 2 out, inputs 2 and 3 feed the
// detectors of channels 0 and 1.
int ReferenceQuillonDsp::numProcessedChannels() const noexcept
{
    return std::min ({ numInputChannels, numOutputChannels, maxProcessedChannels });
}

//==============================================================================
void ReferenceQuillonDsp::prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs)
{
    // Repeating the same settings keeps filters, lines and parameter values and only clears the
    // running state. A change also puts the parameters back to their defaults, so the caller has
    // to send its values again.
    const bool unchanged = newSampleRate == sampleRate && newBlockSize == blockSize
                           && newNumInputs == numInputChannels && newNumOutputs == numOutputChannels;

    if (! unchanged)
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numInputChannels = std::clamp (newNumInputs, 0, maxInputChannels);
        numOutputChannels = std::max (0, newNumOutputs);

        smoothingCoeff = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));   // 50 ms per host sample

        const int L = oversamplingFactorFor (sampleRate);
        // Has to precede the tap layout, the line lengths and resetTargets, which depend on the
        // new filters or their factor.
        filters = DSP::designResamplingFilters (L);
        layOutFilterTaps();

        const int n = numProcessedChannels();
        DSP::CircularBuffer::realloc (upLine, numInputChannels, DSP::ResamplingFilters::tapsPerPhase);
        DSP::CircularBuffer::realloc (downLine, n, filters.getNumDecimationTaps());
        DSP::CircularBuffer::realloc (dryDelay, n, fixedLatency);

        rectifierSlope = Circuit::rectifierSlope;
        detectorGain = Circuit::detectorGain;
        referenceGain = Circuit::referenceGain;
        referenceLevel = Circuit::referenceLevel;
        chargeScale = Circuit::chargeScale;
        chargeSlope = Circuit::chargeSlope;
        chargeOffset = Circuit::chargeOffset;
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

// The filters list coefficients from the newest value back, the windows run from the oldest
// forward, so both sets are stored reversed. With 33 taps, coefficient 0 of phase 1 lands at 33 +
// 32 = 65.
void ReferenceQuillonDsp::layOutFilterTaps() noexcept
{
    constexpr int taps = DSP::ResamplingFilters::tapsPerPhase;

    // Interpolation: the value pushed k pushes ago (k = 0 is the newest) sits at window index 32 - k.
    for (int p = 0; p < filters.factor; ++p)
        for (int k = 0; k < taps; ++k)
            interpolationTaps[(size_t) (p * taps + taps - 1 - k)] = filters.upCoeffs[(size_t) p][(size_t) k];

    // Decimation reads before its push: tap 0 takes the oldest value (window index 0) and tap k
    // the value pushed k pushes ago, at window index length - k.
    const int length = filters.getNumDecimationTaps();
    // By the rule for the other taps, tap 0 would sit at index length, one past the window, so it
    // is placed apart and the loop starts at 1. With 129 taps, tap 1 gets index 128 and tap 128
    // gets index 1.
    decimationTaps[0] = filters.downCoeffs[0];

    for (int k = 1; k < length; ++k)
        decimationTaps[(size_t) (length - k)] = filters.downCoeffs[(size_t) k];
}

void ReferenceQuillonDsp::resetTargets() noexcept
{
    powerOn.store (true, std::memory_order_relaxed);
    std::copy (std::begin (DEFAULTTARGETS), std::end (DEFAULTTARGETS), targets.begin());
    controlScale = defaultControlScale;
    attackValue = 0.5f;
    releaseValue = 0.5f;
    updateTimingCoefficients();
}

void ReferenceQuillonDsp::resetRunningState() noexcept
{
    // Starts on the targets, so playback begins without a ramp from older values.
    smoothed = targets;

    for (auto* line : { upLine.get(), downLine.get(), dryDelay.get() })
        line->clear();

    lowpassState.fill (0.0);
    dcBlockState.fill (0.0);
    storeVoltage.fill (0.0);
    controlVoltage.fill (0.0);

    // The first detector step multiplies its input by this gain; a zero here would make it hear
    // silence.
    for (int c = 0; c < numProcessedChannels(); ++c)
        vcaGain[(size_t) c] = 1.0;

}

void ReferenceQuillonDsp::updateTimingCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;   // stays 1 until the first preparation

    // Each coefficient below is the share of a voltage difference that one oversampled step
    // removes, 1 - exp (-1 / (R * C * rate)), so a new factor or rate needs all four again. A
    // release of 0.5 gives 600 k, and with 0.989 uF a time constant of about 0.59 s.
    const double oversampledRate = filters.factor * sampleRate;

    const double releaseResistance = releaseValue * 1000000.0 + 100000.0;   // 1 M linear pot + 100 k
    releaseCoeff = 1.0 - std::exp (-1.0 / (releaseResistance * storeCapacitor * oversampledRate));
    storeCouplingCoeff = 1.0 - std::exp (-1.0 / (couplingResistor * storeCapacitor * oversampledRate));

    const double attackResistance = 10000.0 * taper (attackValue) + 100.0;   // 10 k audio pot + 100 R
    attackCoeff = 1.0 - std::exp (-1.0 / (attackResistance * timingCapacitor * oversampledRate));
    controlCouplingCoeff = 1.0 - std::exp (-1.0 / (oversampledRate * couplingResistor * timingCapacitor));
}

//==============================================================================
void ReferenceQuillonDsp::parameterChanged (int index, float value)
{
    const double v = value;
    const bool on = v > 0.5;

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

        // At 0 the divider is 10022 / 11022 = 0.90927, the default target. Turning the pot up
        // lowers the part of the control voltage that is fed back to the detector.
        case ratioIndex:
            // 10 k audio pot turned the other way, 22 R in series, over 10 k + 22 R + 1 k
            targets[ratioDividerSlot] = (10000.0 * taper (1.0 - v) + 22.0) / 11022.0;
            break;

        // Attack and release skip the smoothing: the new coefficients apply from the next
        // oversampled step that is processed.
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
            // The extra 1000 keeps the divisor away from zero at full rotation, where r = 10000
            // gives 11 * 10000 / 13300, a gain of about 8.27.
            targets[outputGainSlot] = (10000.0 / (10000.0 - r + 1000.0) + 1.0) * r / (3300.0 + r);
            break;
        }

        default:
            break;
    }
}

//==============================================================================
void ReferenceQuillonDsp::processFloat (int numSamples, const float* const* inputs, float* const* outputs)
{
    dispatchProcess (numSamples, inputs, outputs);
}

void ReferenceQuillonDsp::processDouble (int numSamples, const double* const* inputs, double* const* outputs)
{
    dispatchProcess (numSamples, inputs, outputs);
}

template <typename Sample>
void ReferenceQuillonDsp::dispatchProcess (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    // process divides by the channel count, so zero channels must stop here.
    if (numSamples <= 0 || numProcessedChannels() == 0)
        return;

    switch (filters.factor)
    {
        case 4:  process<4> (numSamples, inputs, outputs); break;
        case 2:  process<2> (numSamples, inputs, outputs); break;
        default: process<1> (numSamples, inputs, outputs); break;
    }

}

// Computes in double for both sample types. All inputs of a host sample are read before its first
// output is written, so a channel may be processed in place. Outputs beyond the processed channels
// are left untouched.
template <int L, typename Sample>
void ReferenceQuillonDsp::process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    constexpr int taps = DSP::ResamplingFilters::tapsPerPhase;
    // Must equal the length prepareToPlay gave downLine: 129, 65 or 33 values for factors 4, 2 and
    // 1.
    constexpr int decimationLength = 32 * L + 1;

    const int n = numProcessedChannels();
    const int numIns = numInputChannels;
    const double meanWeight = 1.0 / n;

    using InterpolationMatrix = Eigen::Matrix<double, L, taps, Eigen::RowMajor>;
    using Window = Eigen::Matrix<double, taps, 1>;
    using DecimationWindow = Eigen::Matrix<double, decimationLength, 1>;

    const Eigen::Map<const InterpolationMatrix> interpolation (interpolationTaps.data());
    const Eigen::Map<const DecimationWindow> decimation (decimationTaps.data());

    // Holds the interpolated input first; the VCA loop then overwrites the processed channels with
    // saturator output for decimation, while side-chain rows stay as they are.
    double oversampled[maxInputChannels][L];
    double dry[maxProcessedChannels];
    double control[maxProcessedChannels];

    for (int i = 0; i < numSamples; ++i)
    {
        // Parameters move once per host sample and stay fixed over its L steps, so the 50 ms do
        // not depend on the factor.
        for (int s = 0; s < numSlots; ++s)
            smoothed[(size_t) s] += (targets[(size_t) s] - smoothed[(size_t) s]) * smoothingCoeff;

        const double power = smoothed[powerSlot], limit = smoothed[limitSlot];
        const double gainOffset = smoothed[gainOffsetSlot], ratioDivider = smoothed[ratioDividerSlot];
        const double outputGain = smoothed[outputGainSlot], link = smoothed[linkSlot], extSc = smoothed[extScSlot];

        // Dry path: the input of 32 samples ago, for the Power crossfade.
        for (int c = 0; c < n; ++c)
        {
            dry[c] = dryDelay->oldest (c);
            dryDelay->push (c, (double) inputs[c][i]);
        }

        // Interpolation of main and side-chain channels; after the push the window's last
        // value is the one just pushed (k = 0).
        for (int s = 0; s < numIns; ++s)
        {
            upLine->push (s, finiteOrSilence ((double) inputs[s][i]) * internalScale);

            Eigen::Map<Eigen::Matrix<double, L, 1>> (oversampled[s]).noalias()
                = interpolation * Eigen::Map<const Window> (upLine->window (s));
        }

        // The steps must run in time order, since each detector step needs the gain the step
        // before it left in vcaGain.
        for (int p = 0; p < L; ++p)
        {
            double mean = 0.0;

            // Loop A: detector and timing network, per channel.
            for (int c = 0; c < n; ++c)
            {
                const double x = oversampled[c][p];
                // A channel without a matching side-chain input gets silence: with 3 inputs and 2
                // outputs, channel 0 hears input 2 and channel 1 hears 0.
                const double sc = n + c < numIns ? oversampled[n + c][p] : 0.0;
                const double vs = storeVoltage[(size_t) c];
                const double vc = controlVoltage[(size_t) c];

                // The detector hears the VCA output of the previous oversampled sample.
                const double e = ((sc - x) * extSc + x) * vcaGain[(size_t) c];
                const double u = ratioDivider * vc;
                // An asymmetric rectifier: q follows e with slope 1 below zero and 1 +
                // rectifierSlope above it, both times detectorGain.
                const double q = ((rectifierSlope * std::max (e, 0.0) - u) + (e - u)) * detectorGain;
                const double z = ((u - ((referenceLevel - u) * referenceGain + q)) - chargeOffset) * chargeSlope;
                // A smooth knee instead of a hard diode: close to 0 for very negative z, 0.693 *
                // chargeScale at z = 0, and nearly proportional to z far above.
                const double drive = std::log (std::exp (z) + 1.0) * chargeScale;

                // Both voltages are computed from the old pair, so neither sees the other's
                // update. Keep the argument order of std::max: it returns its first argument when
                // that is NaN, which lets the check below notice it.
                double newStore = std::max ((storeCouplingCoeff * (vc - vs) - releaseCoeff * vs) + vs, minimumVoltage);
                double newControl = std::max ((-attackCoeff * drive - controlCouplingCoeff * (vc - vs)) + vc, minimumVoltage);

                // Only an overflowing input can get here; the network discharges rather than stick.
                if (std::isnan (newStore) || std::isnan (newControl))
                    newStore = newControl = 0.0;

                storeVoltage[(size_t) c] = newStore;
                controlVoltage[(size_t) c] = newControl;

                control[c] = newControl * controlScale + gainOffset;
                mean += control[c] * meanWeight;
            }

            // Loop B: VCA, output stage, low-pass and saturator.
            for (int c = 0; c < n; ++c)
            {
                const double x = oversampled[c][p];
                // Link blends each channel's control towards the mean, which is why the detector
                // loop finishes all channels first. Controls of 0.2 and 0.4 become 0.25 and 0.35
                // at half link, and both 0.3 at full link.
                const double m = (mean - control[c]) * link + control[c];
                const double g = std::exp (m * vcaSlope);
                // Stored before Limit is applied, so the detector loop keeps running on the
                // compressed signal even while the output bypasses the gain.
                vcaGain[(size_t) c] = g;

                const double y = ((g * x - x) * limit + x) * outputGain;

                double w = lowpassCoeffs.b0 * y + lowpassState[(size_t) c];
                const double newState = lowpassCoeffs.b1 * y - lowpassCoeffs.a1 * w;
                // A non-finite state would feed itself back through a1 from then on, so it is
                // dropped.
                lowpassState[(size_t) c] = std::isfinite (newState) ? newState : 0.0;

                // Outside its limits the fifth-order polynomial would run away. A NaN fails the
                // first comparison and comes out of std::max as shaperLow, so it ends here too.
                w = w > shaperHigh ? shaperHigh : std::max (shaperLow, w);

                const auto& a = shaperCoeffs;
                const double w2 = w * w, w3 = w2 * w, w4 = w3 * w, w5 = w4 * w;
                oversampled[c][p] = a[0] + a[1] * w + a[2] * w2 + a[3] * w3 + a[4] * w4 + a[5] * w5;
            }
        }

        // Decimation, DC blocker and the Power crossfade.
        for (int c = 0; c < n; ++c)
        {
            // The taps are laid out for a window read before this sample's L pushes; pushing first
            // would shift the wet path against the dry one.
            const double sum = decimation.dot (Eigen::Map<const DecimationWindow> (downLine->window (c)));

            for (int p = 0; p < L; ++p)
                downLine->push (c, oversampled[c][p]);

            const double wet = sum / internalScale;
            const double h = dcBlockCoeffs.b0 * wet + dcBlockState[(size_t) c];
            dcBlockState[(size_t) c] = dcBlockCoeffs.b1 * wet - dcBlockCoeffs.a1 * h;

            // The whole circuit runs even at power 0, so switching on fades into a settled
            // compressor.
            outputs[c][i] = (Sample) ((h - dry[c]) * power + dry[c]);
        }
    }
}

//==============================================================================
void ReferenceQuillonDsp::processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs)
{
    bypass (numSamples, inputs, outputs);
}

void ReferenceQuillonDsp::processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs)
{
    bypass (numSamples, inputs, outputs);
}

template <typename Sample>
void ReferenceQuillonDsp::bypass (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    // Only the dry delay advances here, which keeps the latency the same as in process. Smoothing,
    // voltages and the other lines stand still and resume from where they stopped.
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

} // namespace TWK::Test
