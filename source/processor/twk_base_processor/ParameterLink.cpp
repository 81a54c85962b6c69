#include "ParameterLink.h"

namespace TWK
{

namespace
{
    float currentNormalisedValue (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = state.getParameter (id);
        return parameter != nullptr ? parameter->getValue() : 0.0f;
    }
} // namespace

ParameterLink::ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& first,
                              const juce::String& second, int linkMode)
    : valueTreeState (state),
      firstID (first),
      secondID (second),
      lastFirstValue (currentNormalisedValue (state, first)),
      lastSecondValue (currentNormalisedValue (state, second)),
      mode (linkMode)
{
    valueTreeState.addParameterListener (firstID, this);
    valueTreeState.addParameterListener (secondID, this);
}

ParameterLink::~ParameterLink()
{
    valueTreeState.removeParameterListener (firstID, this);
    valueTreeState.removeParameterListener (secondID, this);
}

void ParameterLink::parameterChanged (const juce::String& parameterID, float newValue)
{
    auto* changed = valueTreeState.getParameter (parameterID);

    if (changed == nullptr)
        return;

    const float norm = changed->convertTo0to1 (newValue);
    const bool changedIsFirst = parameterID == firstID;
    auto& lastChanged = changedIsFirst ? lastFirstValue : lastSecondValue;

    if (updating.load() || ! active.load())
    {
        lastChanged.store (norm);
        return;
    }

    const bool wasUpdating = updating.exchange (true);

    auto* other = valueTreeState.getParameter (changedIsFirst ? secondID : firstID);
    const float previous = lastChanged.load();

    lastChanged.store (norm);

    if (other != nullptr)
    {
        const float current = other->getValue();
        const float moved = mode == opposite      ? current - (norm - previous)
                          : mode == sameDirection ? current + (norm - previous)
                                                  : norm;

        other->beginChangeGesture();
        other->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, moved));
        other->endChangeGesture();
    }

    updating.store (wasUpdating);
}

} // namespace TWK
