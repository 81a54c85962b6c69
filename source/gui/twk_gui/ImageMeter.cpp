/*
 * Turns the value held by the Meter base into a frame number and draws that frame over the whole
 * component.
 */
#include "ImageMeter.h"
#include "FilmStrip.h"

namespace TWK
{

ImageMeter::ImageMeter (const juce::String& imageResourceName, int frames, juce::Rectangle<int> bounds)
    : image (loadImageResource (ResourceSet::product, imageResourceName)),
      numFrames (frames)
{
    frameWidth = image.getWidth();
    // A frame count of zero gives height 0, and drawFilmStripFrame then draws nothing.
    frameHeight = numFrames > 0 ? image.getHeight() / numFrames : 0;
    setBounds (bounds);
    setValue (0.0);
}

ImageMeter::~ImageMeter() = default;

int ImageMeter::getFrameIndex() const noexcept
{
    const int last = juce::jmax (0, numFrames - 1);
    // Truncation reserves the last frame for full scale: with 101 frames, 0.999 gives 99, or 1
    // when inverted.
    const int index = (int) (last * value);
    return inverted ? last - index : index;
}

void ImageMeter::paint (juce::Graphics& g)
{
    drawFilmStripFrame (g, image, 0, getFrameIndex(), frameWidth, frameHeight, getLocalBounds());
}

void ImageMeter::setInverted (bool shouldBeInverted)
{
    if (inverted != shouldBeInverted)
    {
        inverted = shouldBeInverted;
        repaint();
    }
}

} // namespace TWK
