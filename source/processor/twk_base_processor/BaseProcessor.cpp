#include "BaseProcessor.h"
#include "ParameterLink.h"
#include "StateBlock.h"
#include "SwitchParameter.h"
#include "ScopedFlushToZero.h"
#include "twk_gui/X11DisplayLoss.h"

#include <cmath>
#include <limits>

namespace TWK
{

namespace
{
    constexpr float deliveryThreshold = 0.0001f;
} // namespace

BaseProcessor::BaseProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr)
{
    // A plug-in client may have opened a display already (JUCE's VST3 client does, with the
    // instance); losing it later must not take a host that only processes down with it.
    surviveLossOfDisplay();
}

BaseProcessor::~BaseProcessor()
{
    cancelPendingUpdate();
}

const juce::Identifier BaseProcessor::programAttribute ("program");

const juce::String BaseProcessor::getName() const
{
    return JucePlugin_Name;
}

//==============================================================================
void BaseProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();

    if (lastSampleRate.load() == 0.0)
    {
        ignoreNextProgramChange = true;
    }
    else if (! dsp->isPreparedFor (sampleRate, maximumBlockSize, ins, outs))
    {
        // The engine starts again from its defaults: the next block tells it everything.
        resendAllParameters = true;
    }

    lastSampleRate = sampleRate;
    lastBlockSize = maximumBlockSize;
    lastNumInputChannels = ins;
    lastNumOutputChannels = outs;

    dsp->prepareToPlay (sampleRate, maximumBlockSize, ins, outs);

    if (dsp->getLatencySamples() != getLatencySamples())
        setLatencySamples (dsp->getLatencySamples());
}

void BaseProcessor::releaseResources()
{
    // The engine keeps its buffers until it is prepared again or destroyed.
}

void BaseProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    auto* const* channels = buffer.getArrayOfWritePointers();
    processFloat (buffer.getNumSamples(), channels, channels);
}

void BaseProcessor::processFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept
{
    const ScopedFlushToZero flushToZero;
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    ignoreNextProgramChange = false;
    updateParameters();
    dsp->processFloat (numSamples, inputs, outputs);
}

void BaseProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    const ScopedFlushToZero flushToZero;
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    ignoreNextProgramChange = false;
    updateParameters();

    auto* const* channels = buffer.getArrayOfWritePointers();
    dsp->processDouble (buffer.getNumSamples(), channels, channels);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! isPrepared())
        return clearChannelsAboveMainInput (buffer);

    const ScopedFlushToZero flushToZero;
    auto* const* channels = buffer.getArrayOfWritePointers();
    dsp->processBypassedFloat (buffer.getNumSamples(), channels, channels);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (! isPrepared())
        return clearChannelsAboveMainInput (buffer);

    const ScopedFlushToZero flushToZero;
    auto* const* channels = buffer.getArrayOfWritePointers();
    dsp->processBypassedDouble (buffer.getNumSamples(), channels, channels);
}

template <typename Sample>
void BaseProcessor::clearChannelsAboveMainInput (juce::AudioBuffer<Sample>& buffer)
{
    const int first = getMainBusNumInputChannels();
    const int last = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int channel = first; channel < last; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

bool BaseProcessor::hasEditor() const
{
    // Without a display a host gets no editor, rather than one that cannot open a window.
    return toolkitCanShowWindows();
}

juce::AudioProcessorEditor* BaseProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
bool BaseProcessor::isBaseLayoutSupported (const BusesLayout& layouts)
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();

    if (mainIn.isDisabled() || mainOut.isDisabled() || mainIn.size() > 2 || mainOut.size() > 2)
        return false;

    return mainIn == mainOut;
}

bool BaseProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isBaseLayoutSupported (layouts);
}

//==============================================================================
void BaseProcessor::createFloatParameter (int index, const juce::String& name, float defaultValue,
                                          ValueToText valueToText, TextToValue textToValue, bool meta)
{
    jassert (index >= 0 && index < maxParameters);

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction (std::move (valueToText))
                          .withValueFromStringFunction (std::move (textToValue))
                          .withMeta (meta);

    parameters.createAndAddParameter (std::make_unique<LinkableParameter> (
        juce::ParameterID { name, 1 }, name, juce::NormalisableRange<float> (0.0f, 1.0f), defaultValue, attributes));

    rawParameterValues[(size_t) index] = parameters.getRawParameterValue (name);
    lastSentValues[(size_t) index] = defaultValue;
    parameterIDs[(size_t) index] = name;
    ++numParameters;
}

void BaseProcessor::createChoicesParameter (int index, const juce::String& name,
                                            const juce::StringArray& choices, int defaultIndex)
{
    jassert (index >= 0 && index < maxParameters);

    parameters.createAndAddParameter (std::make_unique<SwitchParameter> (juce::ParameterID { name, 1 }, name, choices, defaultIndex));
    isSwitch[(size_t) index] = true;

    rawParameterValues[(size_t) index] = parameters.getRawParameterValue (name);
    lastSentValues[(size_t) index] = (float) defaultIndex;
    parameterIDs[(size_t) index] = name;
    ++numParameters;
}

void BaseProcessor::createMeterParameter (int meterIndex, const juce::String& name)
{
    jassert (meterIndex >= 0 && meterIndex < maxParameters);

    auto attributes = juce::AudioParameterFloatAttributes()
                          .withCategory (juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);

    meterParameters[(size_t) meterIndex] = parameters.createAndAddParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { name, 1 }, name, juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, attributes));

    meterParameterIDs[(size_t) meterIndex] = name;
    ++numMeterParameters;
}

void BaseProcessor::updateParameters()
{
    const bool resendAll = resendAllParameters.load();

    for (int i = 0; i < numParameters; ++i)
    {
        const float raw = rawParameterValues[(size_t) i]->load();
        const float value = isSwitch[(size_t) i] ? (SwitchParameter::isOn (raw) ? 1.0f : 0.0f) : raw;

        if (std::abs (lastSentValues[(size_t) i] - value) >= deliveryThreshold || resendAll)
        {
            lastSentValues[(size_t) i] = value;
            dsp->parameterChanged (i, value);
            parameterChanged (i, value);
        }
    }

    resendAllParameters = false;
    announceProgramValues();
    announceRestoredValues();

    if (! publishesMeterParameters)
        return;

    // Published before the block runs, so the host sees the state at the end of the last block.
    // A meter is no edit, so no gesture: JUCE's VST3 client would only ask, under a lock, whether
    // this is the message thread. An unchanged reading is not sent again.
    for (int m = 0; m < numMeterParameters; ++m)
    {
        if (auto* meter = meterParameters[(size_t) m])
        {
            const auto reading = (float) dsp->getHostMeterValue (m);

            if (reading != meter->getValue())
                meter->setValueNotifyingHost (reading);
        }
    }
}

void BaseProcessor::announceProgramValues()
{
    if (programNeedsAnnouncing.exchange (false))
        resendProgramValues (false);
}

void BaseProcessor::announceRestoredValues()
{
    if (! restoredValuesNeedAnnouncing.exchange (false))
        return;

    // JUCE's VST3 client keeps what it heard off the message thread until the next block and
    // hears nothing inside a restore, so a program a host selected just before restoring a
    // project (as Ardour does) would reach the host after the project's values. Heard again
    // here, the restored values are the last the host is told.
    for (int i = 0; i < numParameters; ++i)
        if (auto* parameter = getParameterForIndex (i))
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void BaseProcessor::resendProgramValues (bool asGestures)
{
    if (numPresets == 0)
        return;

    // The values are in place already: only the listeners hear them again (JUCE's VST3 client
    // among them, which hands them on to the host).
    const auto& preset = presets[(size_t) juce::jlimit (0, numPresets - 1, currentPreset)];

    for (int i = 0; i < preset.numValues; ++i)
    {
        if (auto* parameter = getParameterForIndex (i))
        {
            if (asGestures)
                parameter->beginChangeGesture();

            parameter->sendValueChangedMessageToListeners (parameter->getValue());

            if (asGestures)
                parameter->endChangeGesture();
        }
    }
}

void BaseProcessor::parameterChanged (int, float) {}

void BaseProcessor::setParameterValue (int index, float value)
{
    if (auto* parameter = getParameterForIndex (index))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}

void BaseProcessor::setParameterFromHost (int index, float value)
{
    // What JUCE's format wrappers do with a host's automation: the value, then its listeners.
    if (auto* parameter = getParameterForIndex (index))
    {
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }
}

void BaseProcessor::startFromCurrentParameterValues()
{
    resendAllParameters = true;
    updateParameters();

    // Prepared again for the same setup, the engine allocates nothing: it only clears its
    // running state and settles its controls on the targets just delivered.
    dsp->prepareToPlay (lastSampleRate.load(), lastBlockSize.load(), lastNumInputChannels.load(), lastNumOutputChannels.load());
}

//==============================================================================
void BaseProcessor::createPresets() {}

int BaseProcessor::getNumPrograms()
{
    return numPresets;
}

int BaseProcessor::getCurrentProgram()
{
    return currentPreset;
}

const juce::String BaseProcessor::getProgramName (int index)
{
    if (numPresets == 0)
        return {};

    return presets[(size_t) juce::jlimit (0, numPresets - 1, index)].name;
}

void BaseProcessor::setCurrentProgram (int index)
{
    const bool firstSinceStart = ignoreNextProgramChange.exchange (false);
    const bool firstSinceRestore = programRestored.exchange (false);

    if (numPresets == 0)
        return;

    const int program = juce::jlimit (0, numPresets - 1, index);

    // Hosts re-select the current program while they start up, and after restoring a project
    // they set the program the state itself named: neither may overwrite the values in force,
    // which may be the user's edits of that program. A host that loads another preset (LV2
    // hosts do before the first block, from their preset menu) means it, and it is applied.
    if ((firstSinceStart || firstSinceRestore) && program == currentPreset)
        return;

    currentPreset = program;
    const auto& preset = presets[(size_t) currentPreset];

    for (int i = 0; i < preset.numValues; ++i)
        if (auto* parameter = getParameterForIndex (i))
            parameter->setValueNotifyingHost (preset.values[(size_t) i]);

    // Before the first block the host is still setting the instance up (reopening a project, it
    // selects the program and then restores the state over it): telling it the program's values
    // then would make it keep those instead of the state's. From the audio thread the next
    // delivery tells the host; from any other, the message thread does, once the host's call has
    // returned (nothing may be posted from the audio thread).
    const auto thisThread = juce::Thread::getCurrentThreadId();
    const auto lastAudioThread = audioThread.load (std::memory_order_relaxed);

    if (lastAudioThread == nullptr)
        return;

    if (lastAudioThread == thisThread)
        programNeedsAnnouncing = true;
    else
        triggerAsyncUpdate();
}

void BaseProcessor::handleAsyncUpdate()
{
    // On the message thread the host takes them as edits, each inside its gesture.
    resendProgramValues (true);
}

//==============================================================================
void BaseProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
    {
        // The program goes with the values, so a reopened project shows the program it had.
        // Earlier releases read the root's attributes as nothing and keep loading the state.
        xml->setAttribute (programAttribute, currentPreset);
        copyXmlToBinary (*xml, destData);
    }
}

void BaseProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateBlock::parseXml (data, sizeInBytes, stateMagic);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);

    if (! restored.isValid())
        return;

    // A damaged project can carry "nan" or "inf" as a value, which no range can clamp; such a
    // parameter falls back to its default like a missing one.
    static const juce::Identifier value ("value");

    for (auto child : restored)
        if (child.hasProperty (value) && ! std::isfinite ((double) child.getProperty (value)))
            child.removeProperty (value, nullptr);

    // The program the state was saved with, when it names one of ours; the values stay the
    // state's. A state without one keeps the current program.
    if (restored.hasProperty (programAttribute))
    {
        const auto text = restored.getProperty (programAttribute).toString();
        const int program = text.getIntValue();

        if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 2 && program < numPresets)
            currentPreset = program;

        restored.removeProperty (programAttribute, nullptr);
    }

    parameters.replaceState (restored);
    programRestored = true;

    // The state's values stand: a program still waiting to be told to the host is not told,
    // and the next block tells the host the state's values.
    programNeedsAnnouncing = false;
    cancelPendingUpdate();
    restoredValuesNeedAnnouncing = true;
}

} // namespace TWK
