#pragma once

#include "Preset.h"
#include "../../dsp/twk_dsp/BaseDsp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace TWK
{

/** The framework's processor: lifecycle, block routing, parameter delivery, programs and state.

    A product derives from it, builds its parameter set in createParameters(), fills the
    preset table in createPresets() and stores its engine in `dsp`.
*/
class BaseProcessor : public juce::AudioProcessor,
                      private juce::AsyncUpdater
{
public:
    static constexpr int maxParameters = 64;
    static constexpr int maxPresets = 32;

    using ValueToText = std::function<juce::String (float value, int maximumLength)>;
    using TextToValue = std::function<float (const juce::String& text)>;

    BaseProcessor();
    ~BaseProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override    { return true; }
    double getTailLengthSeconds() const override               { return 0.0; }
    bool acceptsMidi() const override                          { return false; }
    bool producesMidi() const override                         { return false; }
    bool isMidiEffect() const override                         { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Builds the product's parameter set. */
    virtual void createParameters() = 0;

    /** Called after each delivery of a parameter value to the engine. */
    virtual void parameterChanged (int index, float value);

    /** Fills the preset table; a product without presets keeps it empty. */
    virtual void createPresets();

    /** Sets one parameter by index inside a change gesture. */
    virtual void setParameterValue (int index, float value);

    /** Sets one parameter by index from the audio thread, as a host's automation does: no
        gesture, the engine hears it at the start of the next block. */
    void setParameterFromHost (int index, float value);

    /** processBlock for a client whose host keeps inputs and outputs apart: the engine reads
        from `inputs` (main, then side-chain) and writes `outputs`, with no copy of the input
        first. Every input is read before any output is written, so they may share memory. */
    void processFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept;

    /** Hands every parameter's current value to the engine and starts its running state
        afresh with its controls at their targets: the first block after this sounds as the
        values say from its first sample, with no glide from the defaults. Audio thread, after
        prepareToPlay; allocates nothing. */
    void startFromCurrentParameterValues();

    /** Whether each block sets the read-only meter parameters for the host (on by default). A
        client that reports the engine's meters its own way (LV2 output ports) turns it off and
        saves the parameter notifications every block. */
    void setPublishesMeterParameters (bool shouldPublish) noexcept   { publishesMeterParameters = shouldPublish; }

    /** How many parameters the engine takes by index (the meters not counted). */
    int getNumControlParameters() const noexcept   { return numParameters; }

    //==============================================================================
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept   { return parameters; }
    const juce::String& getParameterID (int index) const               { return parameterIDs[(size_t) index]; }
    /** The parameter the engine takes at that index, or nullptr. */
    juce::RangedAudioParameter* getParameterForIndex (int index) const { return parameters.getParameter (parameterIDs[(size_t) index]); }
    BaseDsp* getDsp() const noexcept                                   { return dsp.get(); }
    const Preset& getPreset (int index) const                          { return presets[(size_t) index]; }

    double getLastSampleRate() const noexcept       { return lastSampleRate.load(); }
    int getLastBlockSize() const noexcept           { return lastBlockSize.load(); }
    int getLastNumInputChannels() const noexcept    { return lastNumInputChannels.load(); }
    int getLastNumOutputChannels() const noexcept   { return lastNumOutputChannels.load(); }

    bool isIgnoringNextProgramChange() const noexcept   { return ignoreNextProgramChange.load(); }
    bool isResendingAllParameters() const noexcept      { return resendAllParameters.load(); }

    /** The magic number that starts every saved state block. */
    static constexpr juce::uint32 stateMagic = 0x21324356;

    /** The state root's attribute that keeps the current program. */
    static const juce::Identifier programAttribute;

protected:
    void createFloatParameter (int index, const juce::String& name, float defaultValue,
                               ValueToText valueToText, TextToValue textToValue, bool meta);
    void createChoicesParameter (int index, const juce::String& name, const juce::StringArray& choices, int defaultIndex);

    /** Adds a read-only gain-reduction meter fed by the engine's host meter of the same index. */
    void createMeterParameter (int meterIndex, const juce::String& name);

    /** Delivers every moved parameter to the engine and refreshes the host meters. */
    void updateParameters();

    /** Tells the host every value the last program change set, when that change came from the
        audio thread: JUCE's VST3 client passes nothing on from inside the host's own call that
        chose the program, and hands what is heard here to the host with this block's output. */
    void announceProgramValues();

    /** After a restore, every control's value heard again by the listeners, once, from the
        audio thread. */
    void announceRestoredValues();

    /** Every value of the current program heard again by the listeners; gestures around each
        on the message thread, none from the audio thread. */
    void resendProgramValues (bool asGestures);

    /** Base rule: mono or stereo, the main input the same as the main output. */
    static bool isBaseLayoutSupported (const BusesLayout& layouts);

    std::atomic<bool> ignoreNextProgramChange { true };
    bool publishesMeterParameters = true;
    std::atomic<bool> resendAllParameters { false };

    std::array<juce::String, maxParameters> meterParameterIDs;
    std::array<juce::RangedAudioParameter*, maxParameters> meterParameters {};
    int numMeterParameters = 0;

    std::array<std::atomic<float>*, maxParameters> rawParameterValues {};
    std::array<bool, maxParameters> isSwitch {};   // delivered to the engine as 0 or 1
    std::array<float, maxParameters> lastSentValues {};
    int numParameters = 0;

    std::array<Preset, maxPresets> presets;
    int numPresets = 0;
    int currentPreset = 0;
    /** Set by a restore: the program it names is already in place, so a host re-selecting that
        program afterwards (as hosts do when they reopen a project) keeps the restored values. */
    std::atomic<bool> programRestored { false };

    std::unique_ptr<BaseDsp> dsp;
    juce::AudioProcessorValueTreeState parameters;
    std::array<juce::String, maxParameters> parameterIDs;

    std::atomic<double> lastSampleRate { 0.0 };
    std::atomic<int> lastBlockSize { 0 };
    std::atomic<int> lastNumInputChannels { 0 };
    std::atomic<int> lastNumOutputChannels { 0 };

private:
    template <typename Sample>
    void clearChannelsAboveMainInput (juce::AudioBuffer<Sample>&);
    /** Whether the engine has been prepared, so its delay lines exist (the latency is reported
        from construction on, so it cannot tell). */
    bool isPrepared() const noexcept   { return lastSampleRate.load() != 0.0; }

    void handleAsyncUpdate() override;

    std::atomic<bool> programNeedsAnnouncing { false };
    std::atomic<bool> restoredValuesNeedAnnouncing { false };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };   // the thread of the last block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseProcessor)
};

} // namespace TWK
