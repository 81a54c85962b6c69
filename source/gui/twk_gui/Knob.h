#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace TWK
{

/** A rotary control drawn from a film strip of frames stacked top to bottom.

    The frame follows the value linearly between the range ends. A right-button drag adjusts
    the knob like a left-button drag, with onRightMouseDown/onRightMouseUp run around it.
*/
class Knob : public juce::Slider
{
public:
    Knob (const juce::String& imageResourceName, int numFrames, juce::Rectangle<int> bounds);
    ~Knob() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    double snapValue (double attemptedValue, DragMode) override;

    /** The frame drawn for the current value. */
    int getFrameIndex() const;

    void setSnapping (int shouldSnap, juce::Array<double> targets, juce::Array<double> thresholds);

    std::function<void()> onRightMouseDown;
    std::function<void()> onRightMouseUp;

private:
    juce::Rectangle<int> layoutBounds;
    int snapping = 0;
    juce::Array<double> snapTargets;
    juce::Array<double> snapThresholds;
    juce::Image image;
    int numFrames = 0;
    int frameWidth = 0, frameHeight = 0;
    int numColumns = 1;
    int column = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace TWK
