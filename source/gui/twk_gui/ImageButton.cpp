/*
 * Shows one frame of a film strip, chosen by the pressed state that juce::Button passes to
 * paintButton.
 */
#include "ImageButton.h"
#include "FilmStrip.h"

namespace TWK
{

ImageButton::ImageButton (const juce::Image& initialImage, int frames, juce::Rectangle<int> bounds)
    : juce::Button ("ImageButton")
{
    setImage (initialImage, frames);
    setBounds (bounds);
}

ImageButton::~ImageButton() = default;

void ImageButton::setImage (const juce::Image& newImage, int frames)
{
    // At least one frame keeps the division below valid; a picture 100 pixels high with 2 frames
    // gives a frame height of 50.
    numFrames = juce::jmax (1, frames);

    if (newImage != image)
        image = newImage;

    frameHeight = image.isValid() ? image.getHeight() / numFrames : 0;
    frameWidth = image.isValid() ? image.getWidth() : 0;
    repaint();
}

void ImageButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    drawFilmStripFrame (g, image, 0, getFrameFor (shouldDrawButtonAsDown), frameWidth, frameHeight, getLocalBounds());
}

} // namespace TWK
