/*
 * Finds embedded pictures by name in one of two resource sets and draws single frames out of them.
 */
#include "FilmStrip.h"

#include <CommonBinaryData.h>
#include <PluginBinaryData.h>

namespace TWK
{

juce::Image loadImageResource (ResourceSet set, const juce::String& resourceName)
{
    int size = 0;
    const auto* data = set == ResourceSet::product ? PluginBinaryData::getNamedResource (resourceName.toRawUTF8(), size)
                                                   : CommonBinaryData::getNamedResource (resourceName.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return {};

    // The cache identifies a picture by its data address, which suits embedded data that stays in
    // place.
    return juce::ImageCache::getFromMemory (data, size);
}

void drawFilmStripFrame (juce::Graphics& g, const juce::Image& image, int column, int row,
                         int frameWidth, int frameHeight, juce::Rectangle<int> destination)
{
    if (! image.isValid() || frameWidth <= 0 || frameHeight <= 0 || destination.isEmpty())
        return;

    // Column and row count frames, not pixels: with 80 by 80 frames, column 0 and row 3 read from
    // (0, 240).
    g.drawImage (image,
                 destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 column * frameWidth, row * frameHeight, frameWidth, frameHeight,
                 false);
}

} // namespace TWK
