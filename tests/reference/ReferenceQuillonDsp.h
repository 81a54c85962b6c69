#pragma once

#include "twk_dsp/BaseDsp.h"
#include "twk_dsp/CircuitModel.h"
#include "CircularBuffer.h"
#include "twk_dsp/ResamplingFilters.h"

#include <array>
#include <atomic>
#include <memory>

namespace TWK::Test
{

/** The Quillon VX-3 engine as first written: every stage computed plainly, one host sample and
    one oversampled step at a time, in the order the circuit runs.

    Test code only. The product's engine takes exact shortcuts and vectorises across channels
    and filter taps; this straightforward version is the yardstick it is compared against.
    A feedback compressor modelled on its analogue circuit:

    A rectifying detector listens to the VCA's output and charges a two-capacitor timing
    network (store 0.989 uF, timing 1.035 uF, joined by 68 k) whose voltage sets the VCA gain.
    Around that core: interpolation to L times the host rate, an output stage, a 31.2 kHz
    low-pass and a fifth-order saturator, then decimation, a DC blocker and the Power
    crossfade with the dry signal delayed by the engine's 32 samples of latency.
*/
class ReferenceQuillonDsp : public BaseDsp, public DSP::QuillonParameters
{
public:
    /** Smoothed parameter slots. */
    enum Slot { powerSlot = 0, limitSlot, gainOffsetSlot, ratioDividerSlot, outputGainSlot, linkSlot, extScSlot, numSlots };

    static constexpr int maxProcessedChannels = 8;
    static constexpr int maxInputChannels = 16;
    static constexpr int fixedLatency = 32;

    ReferenceQuillonDsp();
    ~ReferenceQuillonDsp() override;

    void prepareToPlay (double sampleRate, int blockSize, int numInputChannels, int numOutputChannels) override;
    void releaseResources() override {}
    void parameterChanged (int index, float value) override;

    void processFloat (int numSamples, const float* const* inputs, float* const* outputs) override;
    void processDouble (int numSamples, const double* const* inputs, double* const* outputs) override;
    void processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs) override;
    void processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs) override;

    //==============================================================================
    /** Fraction of a 10 k audio-taper potentiometer's resistance at a rotation of 0..1. */
    static double taper (double rotation);

    //==============================================================================
    // Read-outs for tests and tools.
    int getOversamplingFactor() const noexcept                { return filters.factor; }
    double getTarget (int slot) const noexcept                { return targets[(size_t) slot]; }
    double getSmoothed (int slot) const noexcept              { return smoothed[(size_t) slot]; }
    double getControlVoltage (int channel) const noexcept     { return controlVoltage[(size_t) channel]; }
    double getVcaGain (int channel) const noexcept            { return vcaGain[(size_t) channel]; }
    double getAttackCoeff() const noexcept                    { return attackCoeff; }
    double getReleaseCoeff() const noexcept                   { return releaseCoeff; }
    const DSP::CircularBuffer* getUpLine() const noexcept     { return upLine.get(); }
    const DSP::CircularBuffer* getDownLine() const noexcept   { return downLine.get(); }
    const DSP::CircularBuffer* getDryDelay() const noexcept   { return dryDelay.get(); }

private:
    template <int L, typename Sample>
    void process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    template <typename Sample>
    void dispatchProcess (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    template <typename Sample>
    void bypass (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    void layOutFilterTaps() noexcept;
    void resetTargets() noexcept;
    void resetRunningState() noexcept;
    void updateTimingCoefficients() noexcept;
    int numProcessedChannels() const noexcept;

    //==============================================================================
    std::atomic<bool> powerOn { true };
    float attackValue = 0.5f, releaseValue = 0.5f;

    double smoothingCoeff = 1.0;
    std::array<double, numSlots> targets {}, smoothed {};

    DSP::ResamplingFilters filters;

    // The same filters laid out in window order (oldest value first), so each output is one
    // contiguous dot product over a delay line's window.
    std::array<double, DSP::ResamplingFilters::maxFactor * DSP::ResamplingFilters::tapsPerPhase> interpolationTaps {};
    std::array<double, DSP::ResamplingFilters::maxDecimationTaps> decimationTaps {};
    std::unique_ptr<DSP::CircularBuffer> upLine, downLine, dryDelay;

    double rectifierSlope = 0, detectorGain = 0, referenceGain = 0, referenceLevel = 0;
    double chargeScale = 0, chargeSlope = 0, chargeOffset = 0;

    std::array<double, maxProcessedChannels> storeVoltage {}, controlVoltage {}, vcaGain {};
    double releaseCoeff = 1, storeCouplingCoeff = 1, attackCoeff = 1, controlCouplingCoeff = 1;
    double controlScale = 0, vcaSlope = 0;

    std::array<double, 6> shaperCoeffs {};
    double shaperLow = 0, shaperHigh = 0;

    struct FirstOrder { double b0 = 0, b1 = 0, a1 = 0; };
    FirstOrder dcBlockCoeffs, lowpassCoeffs;
    std::array<double, maxProcessedChannels> dcBlockState {}, lowpassState {};
};

} // namespace TWK::Test
