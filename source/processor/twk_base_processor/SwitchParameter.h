#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace TWK
{

/** A two-way switch ("Off", "On") that keeps exactly the value a host gives it.

    Hosts may set a switch anywhere between 0 and 1 (automation curves, generic sliders,
    validators). The switch is Off below 0.5 and On from 0.5 up, as a choice of two rounds it;
    but it holds the value itself, so the host's record of the parameter, the saved state and
    the value read back all agree, and a project reopens with exactly what was saved. A state
    written this way reads the same in releases whose switches kept only 0 or 1.
*/
class SwitchParameter : public juce::AudioParameterFloat
{
public:
    SwitchParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                     const juce::StringArray& choiceNames, int defaultIndex)
        : juce::AudioParameterFloat (parameterID, parameterName, juce::NormalisableRange<float> (0.0f, 1.0f), (float) defaultIndex,
                                     juce::AudioParameterFloatAttributes()
                                         .withStringFromValueFunction ([choiceNames] (float position, int)
                                                                       { return choiceNames[isOn (position) ? 1 : 0]; })
                                         .withValueFromStringFunction ([choiceNames] (const juce::String& text)
                                                                       { return textToValue (choiceNames, text); })),
          choices (choiceNames)
    {
        jassert (choices.size() == 2);
    }

    /** Whether a value of this switch means On. */
    static constexpr bool isOn (float value) noexcept   { return value >= 0.5f; }

    int getNumSteps() const override                    { return 2; }
    bool isDiscrete() const override                    { return true; }
    bool isBoolean() const override                     { return true; }

    const juce::StringArray choices;

private:
    static float textToValue (const juce::StringArray& choiceNames, const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (trimmed.equalsIgnoreCase (choiceNames[1]))
            return 1.0f;

        if (trimmed.equalsIgnoreCase (choiceNames[0]))
            return 0.0f;

        return isOn (trimmed.getFloatValue()) ? 1.0f : 0.0f;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};

} // namespace TWK
