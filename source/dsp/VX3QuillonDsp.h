#pragma once

#include "twk_dsp/AnchoredExp.h"
#include "twk_dsp/BaseDsp.h"
#include "twk_dsp/CircularBuffer.h"
#include "twk_dsp/FirKernels.h"
#include "twk_dsp/ResamplingFilters.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace TWK
{

/** The Quillon VX-3 engine: a feedback compressor modelled on its analogue circuit.

    A rectifying detector listens to the VCA's output and charges a two-capacitor timing
    network (store 0.989 uF, timing 1.035 uF, joined by 68 k) whose voltage sets the VCA gain.
    Around that core: interpolation to L times the host rate, an output stage, a 31.2 kHz
    low-pass and a fifth-order saturator, then decimation, a DC blocker and the Power
    crossfade with the dry signal delayed by the engine's 32 samples of latency.
*/
class VX3QuillonDsp : public BaseDsp
{
public:
    /** Parameter indices, shared with the processor and the editor. */
    enum ParameterIndex
    {
        powerIndex = 0,
        limitIndex,
        linkIndex,
        gainIndex,
        ratioIndex,
        attackIndex,
        releaseIndex,
        outputIndex,
        extScIndex,
        numParameterIndices
    };

    /** Smoothed parameter slots. */
    enum Slot { powerSlot = 0, limitSlot, gainOffsetSlot, ratioDividerSlot, outputGainSlot, linkSlot, extScSlot, numSlots };

    static constexpr int maxProcessedChannels = 8;
    static constexpr int maxInputChannels = 16;
    static constexpr int fixedLatency = 32;

    /** Host samples the engine takes through each stage at a time. */
    static constexpr int chunkSize = 64;

    VX3QuillonDsp();
    ~VX3QuillonDsp() override;

    void prepareToPlay (double sampleRate, int blockSize, int numInputChannels, int numOutputChannels) override;
    void releaseResources() override {}
    void parameterChanged (int index, float value) override;

    void processFloat (int numSamples, const float* const* inputs, float* const* outputs) override;
    void processDouble (int numSamples, const double* const* inputs, double* const* outputs) override;
    void processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs) override;
    void processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs) override;

    double getMeterValue (int index) const override;
    double getHostMeterValue (int index) const override;

    //==============================================================================
    /** Fraction of a 10 k audio-taper potentiometer's resistance at a rotation of 0..1. */
    static double taper (double rotation);

    /** Needle position of the gain-reduction meter for a timing-network voltage d (1 = at rest). */
    static float needlePosition (double controlVoltage);

    /** Linear gain the timing network alone applies for a voltage d (1 = none). */
    static float thresholdGain (double controlVoltage);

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

    /** Keeps the resamplers on baseline SSE2 even where AVX2 is there, so tests can run both
        paths on one machine. Takes effect at once; call it outside processing. */
    void useBaselineInstructionsOnly (bool baselineOnly) noexcept;
    DSP::FirKernels::Path getResamplerPath() const noexcept { return firKernels.path; }

    /** Sets the voltages the meters read, as if the timing network had charged to them. */
    void setMeterVoltagesForTest (double channel0, double channel1) noexcept;

private:
    template <int L, typename Sample>
    void process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    template <typename Sample>
    void dispatchProcess (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    template <typename Sample>
    void bypass (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    // The stages, in signal order. The resamplers take a whole chunk at a time: they need
    // nothing from the circuit's feedback, so their filter work runs at full throughput while
    // the circuit's serial steps run on their own.
    template <int L, typename Sample>
    void processChunk (int count, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <int L, typename Sample>
    void interpolateChunk (int count, const Sample* const* inputs, bool sideChainHeard) noexcept;
    template <int L, int fixedChannels>
    void runCircuitChunk (int count, bool sideChainHeard) noexcept;
    template <int L, typename Sample>
    void decimateChunk (int count, Sample* const* outputs) noexcept;

    void advanceSmoothing() noexcept;
    void interpolate (int channel, double* oversampled) const noexcept;

    /** One channel's circuit state while a chunk runs, held in registers. */
    struct ChannelState
    {
        double store, control;       // the two capacitors' voltages
        double gain;                 // the VCA's gain
        DSP::AnchoredExp vcaExp;     // computes the gain from its exponent
        double lowpass;              // the output low-pass's state
    };

    double chargingArgument (const ChannelState& state, double detectorInput, double ratioDivider) const noexcept;
    static double chargingDrive (double argument) noexcept;
    static void chargingDrives (const double* arguments, double* drives) noexcept;
    double chargeTimingNetwork (ChannelState& state, double drive) const noexcept;
    template <int fixedChannels>
    void chargeAll (ChannelState* state, const double* detectorInputs, double ratioDivider, double* voltages) const noexcept;
    static double vcaGainFor (ChannelState& state, double exponent) noexcept;
    double outputStage (ChannelState& state, double x, double limit, double outputGain) const noexcept;
    double saturate (double w) const noexcept;
    double decimate (int channel) const noexcept;
    double powerCrossfade (double wet, double dry, double power) const noexcept;

    void layOutFilterTaps() noexcept;
    void resetTargets() noexcept;
    void resetRunningState() noexcept;
    void updateTimingCoefficients() noexcept;
    void publishMeterVoltages() noexcept;
    int numProcessedChannels() const noexcept;

    //==============================================================================
    std::atomic<bool> powerOn { true };
    float attackValue = 0.5f, releaseValue = 0.5f;

    double smoothingCoeff = 1.0;
    std::array<double, numSlots> targets {}, smoothed {};

    // True once another smoothing step would change no slot: every slot then sits at its
    // final value until a target moves, and the step can be left out.
    bool smoothingSettled = true;

    DSP::ResamplingFilters filters;
    DSP::FirKernels firKernels = DSP::FirKernels::select (1);
    bool baselineInstructionsOnly = false;

    // The same filters laid out in window order (oldest value first), so each output is one
    // contiguous pass over a delay line's window; interpolation tap-major, the L phases of a
    // tap side by side.
    alignas (32) std::array<double, DSP::ResamplingFilters::maxFactor * DSP::ResamplingFilters::tapsPerPhase> interpolationTaps {};
    alignas (32) std::array<double, DSP::ResamplingFilters::maxDecimationTaps> decimationTaps {};
    std::unique_ptr<DSP::CircularBuffer> upLine, downLine, dryDelay;

    // One chunk between the stages: every input channel at L times the host rate (the main
    // channels overwritten in place by the circuit's output), the dry samples and the Power
    // control of each host sample.
    std::vector<double> oversampledChunk;
    std::array<std::array<double, chunkSize>, maxProcessedChannels> dryChunk {};
    std::array<double, chunkSize> powerChunk {};

    double rectifierSlope = 0, detectorGain = 0, referenceGain = 0, referenceLevel = 0;
    double chargeScale = 0, chargeSlope = 0, chargeOffset = 0;

    std::array<double, maxProcessedChannels> storeVoltage {}, controlVoltage {}, vcaGain {};

    std::array<DSP::AnchoredExp, maxProcessedChannels> vcaExp {};
    double releaseCoeff = 1, storeCouplingCoeff = 1, attackCoeff = 1, controlCouplingCoeff = 1;
    double controlScale = 0, vcaSlope = 0;

    std::array<double, 6> shaperCoeffs {};
    double shaperLow = 0, shaperHigh = 0;

    struct FirstOrder { double b0 = 0, b1 = 0, a1 = 0; };
    FirstOrder dcBlockCoeffs, lowpassCoeffs;
    std::array<double, maxProcessedChannels> dcBlockState {}, lowpassState {};

    // The two voltages the meters read, published by the audio thread after every sample.
    std::array<std::atomic<double>, 2> meterVoltage {};
};

} // namespace TWK
