#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** A clickable picture: frame 0 while up, frame 1 while held down; hovering changes nothing. */
class ImageButton : public juce::Button
{
public:
    ImageButton (const juce::Image& image, int numFrames, juce::Rectangle<int> bounds);
    ~ImageButton() override;

    void setImage (const juce::Image& newImage, int frames);

    /** The frame drawn for the given pressed state. */
    int getFrameFor (bool isButtonDown) const noexcept   { return isButtonDown ? downFrame : upFrame; }

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    int upFrame = 0;
    int downFrame = 1;
    juce::Image image;
    int numFrames = 1;
    int frameWidth = 0, frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};

} // namespace TWK
