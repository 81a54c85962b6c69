#pragma once

#include "twk_dsp/BaseDsp.h"
#include "twk_dsp/ChunkControls.h"
#include "twk_dsp/CircuitModel.h"
#include "twk_dsp/FeedbackCircuit.h"
#include "twk_dsp/FirstOrderFilter.h"
#include "twk_dsp/HistoryBuffer.h"
#include "twk_dsp/OutputStage.h"
#include "twk_dsp/Oversampler.h"
#include "twk_dsp/ParameterSmoothing.h"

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

    The engine takes its input a chunk at a time through the stages in turn: the controls'
    glide, the interpolators, the feedback loop (twk_dsp/FeedbackCircuit) with the output stage
    (twk_dsp/OutputStage), then the decimators, DC blocker and crossfade. Each stage runs over
    the whole chunk, so the loop's serial steps are not held up by work that does not need them;
    the output stage runs inside the loop, where its arithmetic fills the time the loop's chain
    leaves the processor idle.
*/
class VX3QuillonDsp : public BaseDsp, public DSP::QuillonParameters
{
public:
    using Slot = DSP::ParameterSmoothing::Slot;
    static constexpr int numSlots = DSP::ParameterSmoothing::numSlots;

    static constexpr int maxProcessedChannels = DSP::FeedbackCircuit::maxChannels;
    static constexpr int maxInputChannels = 16;
    static constexpr int fixedLatency = 32;

    /** Host samples the engine takes through each stage at a time. */
    static constexpr int chunkSize = DSP::ChunkControls::maxLength;

    VX3QuillonDsp();
    ~VX3QuillonDsp() override;

    void prepareToPlay (double sampleRate, int blockSize, int numInputChannels, int numOutputChannels) override;
    void releaseResources() override {}
    void parameterChanged (int index, float value) override;

    void processFloat (int numSamples, const float* const* inputs, float* const* outputs) override;
    void processDouble (int numSamples, const double* const* inputs, double* const* outputs) override;
    void processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs) override;
    void processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs) override;

    //==============================================================================
    /** What the meters show, under these indices of getMeterValue(). */
    enum MeterIndex
    {
        needleMeter = 0,   // the gain-reduction needle: 1 at rest (3 dB or less), 0 at its stop
        thresholdMeter,    // the threshold meter: the VCA's gain from the timing network, 1 at rest
        reductionMeter,    // that gain's reduction in dB: 0 at rest, below 0 where the VCA gains
        numMeters
    };

    /** Every meter's reading at once, from one timing-network voltage. */
    struct MeterReadout
    {
        double needle = 1.0;
        double thresholdGain = 1.0;
        double reductionDb = 0.0;

        double operator[] (int meterIndex) const noexcept;
    };

    /** What the meters show for a timing-network voltage d. */
    static MeterReadout readoutForVoltage (double controlVoltage) noexcept;

    /** What the meters show for a gain reduction in dB: what a panel that knows only the
        reduction (an LV2 host's port) shows. */
    static MeterReadout readoutForReduction (double reductionDb) noexcept;

    /** The readout after the last block: the more reduced channel's; at rest with Power off. */
    MeterReadout getMeterReadout() const noexcept;

    double getMeterValue (int index) const override;
    /** The host's gain-reduction parameter: 0 at rest, 1 with the needle at its stop. */
    double getHostMeterValue (int index) const override;

    //==============================================================================
    /** Fraction of a 10 k audio-taper potentiometer's resistance at a rotation of 0..1. */
    static double taper (double rotation)   { return DSP::Circuit::taper (rotation); }

    /** Needle position of the gain-reduction meter for a timing-network voltage d (1 = at rest). */
    static float needlePosition (double controlVoltage);

    //==============================================================================
    // Read-outs for tests and tools.
    int getOversamplingFactor() const noexcept                { return oversampler.getFactor(); }
    double getTarget (int slot) const noexcept                { return smoothing.target (slot); }
    double getSmoothed (int slot) const noexcept              { return smoothing[slot]; }
    double getControlVoltage (int channel) const noexcept     { return circuit.controlVoltage (channel); }
    double getVcaGain (int channel) const noexcept            { return circuit.vcaGain (channel); }
    double getAttackCoeff() const noexcept                    { return circuit.getAttackCoeff(); }
    double getReleaseCoeff() const noexcept                   { return circuit.getReleaseCoeff(); }
    int getNumDecimationTaps() const noexcept                 { return oversampler.getNumDecimationTaps(); }
    /** The dry path's last 32 input samples of a channel, oldest first. */
    const double* getDryHistory (int channel) const noexcept  { return dryLine.chunk (channel) - fixedLatency; }

    /** Keeps the resamplers on baseline SSE2 even where AVX2 is there, and the feedback loop and
        the detector's pass on baseline x86-64 where AVX2 and FMA are, so tests can run both
        paths on one machine. Takes effect at once; call it outside processing. */
    void useBaselineInstructionsOnly (bool baselineOnly) noexcept
    {
        oversampler.useBaselineInstructionsOnly (baselineOnly);
        circuit.useBaselineInstructionsOnly (baselineOnly);
    }
    DSP::FirKernels::Path getResamplerPath() const noexcept     { return oversampler.getPath(); }

    /** Sets the voltages the meters read, as if the timing network had charged to them. */
    void setMeterVoltagesForTest (double channel0, double channel1) noexcept;

private:
    template <typename Sample>
    void dispatchProcess (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    template <int L, typename Sample>
    void process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    template <typename Sample>
    void bypass (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    // The stages, in signal order, each over a whole chunk.
    template <int L, typename Sample>
    void processChunk (int count, const Sample* const* inputs, Sample* const* outputs) noexcept;
    void glideControls (int count) noexcept;
    void setChunkControls (int sample) noexcept;
    template <int L, typename Sample>
    void interpolateChunk (int count, const Sample* const* inputs, bool sideChainHeard) noexcept;
    template <typename Sample>
    void decimateChunk (int count, Sample* const* outputs) noexcept;
    template <typename Sample>
    void finishPair (int first, int count, Sample* const* outputs) noexcept;
    template <typename Sample>
    void finishChannel (int channel, int count, Sample* const* outputs) noexcept;
    template <typename Sample>
    static void toCircuitLevel (const Sample* in, double* out, int count) noexcept;

    void setControl (int index, double value) noexcept;
    void resetControls() noexcept;
    double powerCrossfade (double wet, double dry, double power) const noexcept;
    void resetRunningState() noexcept;
    void publishMeterVoltages() noexcept;
    int numProcessedChannels() const noexcept;

    double* oversampledChannel (int channel) noexcept { return oversampler.oversampled (channel); }

    //==============================================================================
    std::atomic<bool> powerOn { true };
    double attackValue = 0.5, releaseValue = 0.5;

    DSP::ParameterSmoothing smoothing;
    DSP::ChunkControls controls;
    bool controlsHoldSettledValues = false;   // every sample of `controls` holds the settled values
    DSP::Oversampler oversampler;
    DSP::FeedbackCircuit circuit;
    DSP::OutputStage outputStage;

    // One chunk between the stages, beside the oversampler's: each step's VCA gain, the
    // decimated and the dry samples, and silence for a side-chain channel the layout lacks.
    std::vector<double> gainChunk, silentChunk;
    std::array<std::array<double, chunkSize>, maxProcessedChannels> wetChunk {};

    // The dry path: each processed channel's input as it came, with the 32 samples before.
    DSP::HistoryBuffer dryLine;

    DSP::FirstOrderCoeffs dcBlock {};
    std::array<double, maxProcessedChannels> dcBlockState {};

    // The two voltages the meters read, published by the audio thread after every block.
    std::array<std::atomic<double>, 2> meterVoltage {};
};

} // namespace TWK
