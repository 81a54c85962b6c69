#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace TWK
{

/** Couples two parameters so that, while active, moving one moves the other.

    While inactive the link only tracks both values, so the next coupled move starts from
    where the parameters stand. Host automation, program changes and state restores never
    happen while it is active, so they move only the parameter concerned.
*/
class ParameterLink : public juce::AudioProcessorValueTreeState::Listener
{
public:
    enum Mode
    {
        follow = 0,         // the other takes the same value
        sameDirection = 1,  // the other moves by the same amount
        opposite = 2        // the other moves by the same amount the other way
    };

    ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& firstID,
                   const juce::String& secondID, int mode);
    ~ParameterLink() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void setActive (bool shouldBeActive) noexcept   { active.store (shouldBeActive); }
    bool isActive() const noexcept                  { return active.load(); }

private:
    std::atomic<bool> updating { false };
    std::atomic<bool> active { false };
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::String firstID, secondID;
    std::atomic<float> lastFirstValue, lastSecondValue;
    const int mode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLink)
};

} // namespace TWK
