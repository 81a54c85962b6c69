#pragma once

#include "AnchoredExp.h"
#include "ChunkControls.h"
#include "OutputStage.h"
#include "ResamplingFilters.h"

#include <array>

namespace TWK::DSP
{

/** The compressor's feedback loop: the rectifying detector hears the VCA's output, charges the
    two-capacitor timing network, and the network's voltage sets the VCA's gain for the next
    step.

    Each step depends on the one before, so the loop runs in series at L times the host rate;
    it is the engine's critical path. Everything that does not depend on the new state is
    worked out beside it (the controls per host sample, the detector's slope per step). The
    output stage that the gain drives (OutputStage) runs inside the loop for one channel or a
    stereo pair, where its arithmetic fills the time the loop's chain leaves the processor
    idle (see run()), and after it for more channels.
*/
class FeedbackCircuit
{
public:
    static constexpr int maxChannels = 8;

    FeedbackCircuit() noexcept;

    /** Sets the rate the loop steps at, L times the host rate. */
    void prepare (double oversampledRate) noexcept;

    /** Attack and Release rotations, 0..1; they set the timing network's coefficients. */
    void setTiming (double attackRotation, double releaseRotation) noexcept;

    /** Discharges the network and opens the VCA fully. */
    void reset() noexcept;

    /** Runs `count` host samples of L steps each. `inputs[c]` holds channel c's oversampled
        input, `keys[c]` its side-chain (mixed in by Ext SC when `keysHeard`); each step's VCA
        gain goes to `gains[c]`.

        With an output stage, the stage runs too, its output for each step going to
        `stageOutputs[c]` (which may be `inputs[c]`: each input is read before its step's output
        is written). For one channel or a stereo pair it runs inside the loop, step by step as
        each gain comes out (a pair's one step behind): the loop waits on its chain most of the
        time, and the stage's arithmetic fills that time instead of a pass of its own afterwards. */
    template <int L>
    void run (int count, int numChannels, const double* const* inputs, const double* const* keys, bool keysHeard,
              const ChunkControls& controls, double* const* gains, OutputStage* stage = nullptr,
              double* const* stageOutputs = nullptr) noexcept;

    double controlVoltage (int channel) const noexcept   { return states[(size_t) channel].control; }
    double vcaGain (int channel) const noexcept          { return states[(size_t) channel].gain; }
    double getAttackCoeff() const noexcept               { return attackCoeff; }
    double getReleaseCoeff() const noexcept              { return releaseCoeff; }

    /** Keeps the loop on baseline x86-64 code, so tests can run every path on one machine.
        Otherwise, where the processor has them, one channel runs with fused multiply-adds (FMA),
        each rounded once instead of twice, so it differs from the baseline in the last bits,
        and the detector's pass before the loop four steps to an AVX register, the same to the
        bit. A stereo pair runs baseline x86-64 code everywhere. */
    void useBaselineInstructionsOnly (bool baselineOnly) noexcept;
    bool fusesMonoLoop() const noexcept      { return fusedMono; }
    bool widensDetectorPass() const noexcept { return wideSlopes; }

    /** Sets a channel's timing voltage, as if the network had charged to it. */
    void setControlVoltage (int channel, double voltage) noexcept { states[(size_t) channel].control = voltage; }

private:
    /** One channel's state: the two capacitors' voltages and the VCA's gain with its exp. */
    struct ChannelState
    {
        double store = 0.0, control = 0.0;
        double gain = 1.0;
        AnchoredExp vcaExp;
    };

    // One channel or a stereo pair, held in registers, with the VCA's exponent worked out from
    // the charging drives; any other count the plain way, channel by channel.
    //
    // One channel's loop is a single chain of dependent steps, so its speed is the chain's
    // latency: compiled a second time for FMA, each multiply and add on the chain becomes one
    // fused instruction, and the step is shorter.
    //
    // A stereo pair's loop runs both channels in the lanes of one register, the same arithmetic
    // as one channel's to the bit in each lane. Held channel by channel, the pair's voltages,
    // gains, the anchors' series and the controls were more than baseline x86-64's 16 registers,
    // and the values that spilled put a store and a load on the chain from one step to the
    // next; in lanes they fit. It is not fused: its two chains keep the arithmetic units busy,
    // and where fused multiply-adds have half the units that separate multiplies and adds share,
    // fusing slows it down (docs/performance.md).
    //
    // The output stage, where there is one, comes in as `Stage`: OutputStage, or NoStage.
    struct NoStage {};
    template <int L, typename Stage>
    void runOneChannel (int count, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                        Stage* stage, double* const* stageOutputs) noexcept;
    template <int L, typename Stage>
    void runOneChannelFused (int count, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                             Stage* stage, double* const* stageOutputs) noexcept;
    template <int L, typename Stage>
    void runPair (int count, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                  Stage* stage, double* const* stageOutputs) noexcept;
    template <int L, bool fused, typename Stage>
    void stepOneChannel (int count, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                         Stage* stage, double* const* stageOutputs) noexcept;
    template <int L, typename Stage>
    void stepPair (int count, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                   Stage* stage, double* const* stageOutputs) noexcept;
    template <int L, typename Stage>
    void runWithStage (int count, int n, const ChunkControls& controls, double* const* gains, const double* const* inputs,
                       Stage* stage, double* const* stageOutputs) noexcept;
    template <int L>
    void runManyChannels (int count, int n, const ChunkControls& controls, double* const* gains) noexcept;

    template <int L>
    void detectorSlopes (int count, int n, const double* const* inputs, const double* const* keys, bool keysHeard,
                         const ChunkControls& controls) noexcept;
    template <int L>
    int detectorSlopesAvx (int count, int n, const double* const* inputs, const double* const* keys, bool keysHeard,
                           const ChunkControls& controls) noexcept;

    /** The timing network's step for a drive, rails aside; returns the timing capacitor's
        voltage before the drive's share. */
    template <bool fused>
    double stepTimingNetwork (ChannelState& state, double drive) const noexcept;
    double chargeTimingNetwork (ChannelState& state, double drive) const noexcept;
    static bool withinRails (const ChannelState& state) noexcept;
    static void holdAtRails (ChannelState& state) noexcept;

    double oversampledRate = 0.0;
    bool fusedMono = false, wideSlopes = false;
    double releaseCoeff = 1.0, storeCouplingCoeff = 1.0, attackCoeff = 1.0, controlCouplingCoeff = 1.0;
    std::array<ChannelState, maxChannels> states {};

    // What the detector makes of each step's input, for the chunk (see detectorSlopes).
    // One more than the steps: the loop reads the step after the chunk's last, and ignores it.
    static constexpr int maxSteps = ChunkControls::maxLength * ResamplingFilters::maxFactor;
    std::array<double, maxChannels * maxSteps + 1> slopes {};
};

} // namespace TWK::DSP
