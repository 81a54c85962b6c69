#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** Where a control's picture lives: the product's own set or the set every product shares. */
enum class ResourceSet
{
    product,
    common
};

/** Decodes an embedded picture through the image cache, so every open editor shares one copy.
    A name the set does not hold gives a null image, and the control using it draws nothing.
*/
juce::Image loadImageResource (ResourceSet set, const juce::String& resourceName);

/** Draws one frame of a film strip (frames stacked top to bottom, optionally in columns)
    scaled into `destination`. Pictures are stored at twice their drawn size, so at a scale of
    2 the frame is drawn pixel for pixel.
*/
void drawFilmStripFrame (juce::Graphics& g, const juce::Image& image, int column, int row,
                         int frameWidth, int frameHeight, juce::Rectangle<int> destination);

} // namespace TWK
