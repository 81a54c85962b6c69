#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace TWK
{

class ParameterLink;

/** A float parameter that a ParameterLink can couple to another.

    It tells its link of every new value from setValue(), before the host and the other
    listeners hear of it and while none of JUCE's listener locks is held.
*/
class LinkableParameter : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

    /** Makes `newLink` the one link told of this parameter's moves, or none. */
    void setLink (ParameterLink* newLink) noexcept   { link.store (newLink); }
    ParameterLink* getLink() const noexcept          { return link.load(); }

    /** The value in 0..1, as hosts see it. */
    float getNormalisedValue() const                 { return convertTo0to1 (get()); }

protected:
    void valueChanged (float newValue) override;

private:
    std::atomic<ParameterLink*> link { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkableParameter)
};

/** Couples two parameters so that, while active, moving one moves the other.

    While inactive the link only tracks both values, so the next coupled move starts from
    where the parameters stand. Host automation, program changes and state restores never
    happen while it is active, so they move only the parameter concerned.

    The other parameter is moved from the moved one's setValue(), where no listener lock is held:
    moving it from a listener callback would take its locks inside the moved one's, and two
    threads moving the two parameters at once would take them in opposite orders and hang.
*/
class ParameterLink
{
public:
    enum Mode
    {
        follow = 0,         // the other takes the same value
        sameDirection = 1,  // the other moves by the same amount
        opposite = 2        // the other moves by the same amount the other way
    };

    /** Both IDs must name LinkableParameters of the state that no other link holds. */
    ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& firstID,
                   const juce::String& secondID, int mode);
    ~ParameterLink();

    /** Called by a linked parameter with its new normalised value. */
    void parameterMoved (LinkableParameter& moved, float newValue);

    void setActive (bool shouldBeActive) noexcept   { active.store (shouldBeActive); }
    bool isActive() const noexcept                  { return active.load(); }

private:
    /** One side of the link: the parameter, its last value, and which thread, if any, is moving it for the link. */
    struct Side
    {
        LinkableParameter* parameter = nullptr;
        std::atomic<float> lastValue { 0.0f };
        std::atomic<juce::Thread::ThreadID> movedByLinkOn { nullptr };
    };

    Side first, second;
    std::atomic<bool> active { false };
    const int mode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLink)
};

} // namespace TWK
