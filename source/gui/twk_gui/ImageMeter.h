#pragma once

#include "Meter.h"

namespace TWK
{

/** A meter drawn from a film strip: frame 0 at value 0 and the last frame at 1, or the
    reverse when inverted.
*/
class ImageMeter : public Meter
{
public:
    ImageMeter (const juce::String& imageResourceName, int numFrames, juce::Rectangle<int> bounds);
    ~ImageMeter() override;

    void paint (juce::Graphics&) override;

    void setInverted (bool shouldBeInverted);

    /** The frame drawn for the current value. */
    int getFrameIndex() const noexcept;

private:
    bool inverted = false;
    juce::Image image;
    int numFrames = 0;
    int frameWidth = 0, frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageMeter)
};

} // namespace TWK
