/*
 * Carries a move of one coupled parameter over to its partner. A parameter reports its new value
 * from within setValue(), and the link works out the partner's position and sets it through the
 * host. That set re-enters parameterMoved() on the same thread, where the side's thread mark keeps
 * it from bouncing back.
 */
#include "ParameterLink.h"

namespace TWK
{

void LinkableParameter::valueChanged (float newValue)
{
    if (auto* linked = link.load())
        linked->parameterMoved (*this, convertTo0to1 (newValue));
}

//==============================================================================
namespace
{
    LinkableParameter* linkableParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = dynamic_cast<LinkableParameter*> (state.getParameter (id));
        jassert (parameter != nullptr && parameter->getLink() == nullptr);
        return parameter;
    }
} // namespace

ParameterLink::ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& firstID,
                              const juce::String& secondID, int linkMode)
    : mode (linkMode)
{
    first.parameter = linkableParameter (state, firstID);
    second.parameter = linkableParameter (state, secondID);

    for (auto* side : { &first, &second })
    {
        if (side->parameter != nullptr)
        {
            // Stored before the link is attached, so the first reported move is measured from the
            // real position.
            side->lastValue.store (side->parameter->getNormalisedValue());
            side->parameter->setLink (this);
        }
    }
}

ParameterLink::~ParameterLink()
{
    for (auto* side : { &first, &second })
        if (side->parameter != nullptr && side->parameter->getLink() == this)
            side->parameter->setLink (nullptr);
}

void ParameterLink::parameterMoved (LinkableParameter& moved, float newValue)
{
    const bool movedIsFirst = &moved == first.parameter;
    auto& movedSide = movedIsFirst ? first : second;
    auto& otherSide = movedIsFirst ? second : first;

    const auto thisThread = juce::Thread::getCurrentThreadId();
    // Exchanged ahead of every early return, so moves made while inactive never count towards a
    // later difference.
    const float previous = movedSide.lastValue.exchange (newValue);

    // The link's own move of this parameter, a move while inactive, or no move: only tracked.
    if (movedSide.movedByLinkOn.load() == thisThread || ! active.load() || newValue == previous
        || otherSide.parameter == nullptr)
        return;

    // While another thread's link move of the other parameter is under way, that move stands.
    juce::Thread::ThreadID nobody = nullptr;

    if (! otherSide.movedByLinkOn.compare_exchange_strong (nobody, thisThread))
        return;

    auto* other = otherSide.parameter;
    const float current = other->getNormalisedValue();
    // In opposite mode, a first side going from 0.40 to 0.55 takes the second from 0.70 to 0.55.
    // Travel lost to the clamp below is not remembered: from 0.05 the second stops at 0, and
    // undoing the move brings it to 0.15.
    const float target = mode == opposite      ? current - (newValue - previous)
                       : mode == sameDirection ? current + (newValue - previous)
                                               : newValue;

    other->beginChangeGesture();
    other->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, target));
    other->endChangeGesture();

    // Released only after the nested call has returned; until then this side's moves on this
    // thread are merely tracked.
    otherSide.movedByLinkOn.store (nullptr);
}

} // namespace TWK
