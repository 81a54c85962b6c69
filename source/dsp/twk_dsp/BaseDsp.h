#pragma once

namespace TWK
{

/** The interface between a processor and its DSP engine.

    The processor prepares the engine, delivers parameter values to it at the start of each
    block, lets it process or bypass the block in place and publishes its host meters; the
    editor reads its meter values from the message thread.
*/
class BaseDsp
{
public:
    virtual ~BaseDsp() = default;

    /** Prepares for a host rate and channel layout; the only call that may allocate. */
    virtual void prepareToPlay (double sampleRate, int blockSize, int numInputChannels, int numOutputChannels) = 0;
    virtual void releaseResources() = 0;

    /** Delivers one parameter's plain value (audio thread). */
    virtual void parameterChanged (int index, float value) = 0;

    /** Processes a block; inputs and outputs may point to the same channel memory. */
    virtual void processFloat (int numSamples, const float* const* inputs, float* const* outputs) = 0;
    virtual void processDouble (int numSamples, const double* const* inputs, double* const* outputs) = 0;

    /** Passes a block through, delayed by the engine's latency. */
    virtual void processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs) = 0;
    virtual void processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs) = 0;

    /** A meter value for the editor; safe to call while the audio thread is processing. An
        engine without meters reads 0. */
    virtual double getMeterValue (int /*index*/) const   { return 0.0; }

    /** A meter value published to the host as a read-only parameter; 0 without meters. */
    virtual double getHostMeterValue (int /*index*/) const   { return 0.0; }

    /** True when the last preparation asked for exactly this rate, block size and layout. The
        engine keeps its settings only when prepared again for the same; any other preparation
        resets them, and the processor then delivers every parameter again.
    */
    bool isPreparedFor (double rate, int maxBlockSize, int numInputs, int numOutputs) const noexcept
    {
        return prepared && rate == preparedRate && maxBlockSize == preparedBlockSize
            && numInputs == preparedInputs && numOutputs == preparedOutputs;
    }

    int getLatencySamples() const noexcept      { return latencySamples; }
    int getBlockSize() const noexcept           { return blockSize; }
    double getSampleRate() const noexcept       { return sampleRate; }
    int getNumInputChannels() const noexcept    { return numInputChannels; }
    int getNumOutputChannels() const noexcept   { return numOutputChannels; }

protected:
    /** Records what a preparation asked for, before the engine clamps anything to what it supports. */
    void rememberPreparation (double rate, int maxBlockSize, int numInputs, int numOutputs) noexcept
    {
        prepared = true;
        preparedRate = rate;
        preparedBlockSize = maxBlockSize;
        preparedInputs = numInputs;
        preparedOutputs = numOutputs;
    }

    int latencySamples = 0;
    int blockSize = 0;
    double sampleRate = 0.0;
    int numInputChannels = 0;
    int numOutputChannels = 0;

private:
    bool prepared = false;
    double preparedRate = 0.0;
    int preparedBlockSize = 0, preparedInputs = 0, preparedOutputs = 0;
};

} // namespace TWK
