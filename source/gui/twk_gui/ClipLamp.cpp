/*
 * Paints a lit or unlit lamp from a single flag, which setLit changes.
 */
#include "ClipLamp.h"

namespace TWK
{

ClipLamp::ClipLamp() = default;
ClipLamp::~ClipLamp() = default;

void ClipLamp::paint (juce::Graphics& g)
{
    // The one-pixel inset keeps the outline, which straddles the ellipse's edge, inside the
    // component.
    const auto lamp = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (lit ? juce::Colour (0xffe8321e) : juce::Colour (0xff3a1410));
    g.fillEllipse (lamp);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (lamp, 1.0f);
}

bool ClipLamp::setLit (bool shouldBeLit)
{
    if (lit == shouldBeLit)
        return false;

    lit = shouldBeLit;
    repaint();
    return true;
}

} // namespace TWK
