/*
 * Maps a slider's value to a film-strip frame, adds callbacks around right-button drags and can
 * snap dragged values to fixed targets. Dragging itself stays with juce::Slider, which gets each
 * mouse event after the callback has run.
 */
#include "Knob.h"
#include "FilmStrip.h"

namespace TWK
{

Knob::Knob (const juce::String& imageResourceName, int frames, juce::Rectangle<int> bounds)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      layoutBounds (bounds),
      image (loadImageResource (ResourceSet::product, imageResourceName)),
      numFrames (frames)
{
    frameWidth = image.getWidth() / numColumns;
    frameHeight = numFrames > 0 ? image.getHeight() / numFrames : 0;
    setWantsKeyboardFocus (true);
    setBounds (layoutBounds);
}

Knob::~Knob() = default;

void Knob::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && onRightMouseDown != nullptr)
        onRightMouseDown();

    juce::Slider::mouseDown (event);
}

void Knob::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && onRightMouseUp != nullptr)
        onRightMouseUp();

    juce::Slider::mouseUp (event);
}

int Knob::getFrameIndex() const
{
    const double lo = getMinimum(), hi = getMaximum();

    // An empty range would divide by zero below, so it shows the first frame.
    if (hi <= lo)
        return 0;

    // The quotient first, then the product, truncated: 0.999 of 101 frames is frame 99.
    const double framesPerUnit = (double) (numFrames - 1) / (hi - lo);
    return juce::jlimit (0, juce::jmax (0, numFrames - 1), (int) (framesPerUnit * (getValue() - lo)));
}

void Knob::paint (juce::Graphics& g)
{
    // The size comes from the constructor's bounds, so resizing the component later does not
    // stretch the picture.
    drawFilmStripFrame (g, image, column, getFrameIndex(), frameWidth, frameHeight,
                        { 0, 0, layoutBounds.getWidth(), layoutBounds.getHeight() });
}

double Knob::snapValue (double attemptedValue, DragMode)
{
    if (snapping == 0)
        return attemptedValue;

    // The first threshold at or above the value picks the target, so thresholds must ascend. With
    // thresholds 0.25 and 0.75 and targets 0 and 0.5, 0.6 snaps to 0.5, while 0.9 passes both and
    // gives 1.0.
    for (int k = 0; k < snapThresholds.size(); ++k)
        if (snapThresholds.getUnchecked (k) >= attemptedValue)
            return k < snapTargets.size() ? snapTargets.getUnchecked (k) : 0.0;

    return 1.0;
}

void Knob::setSnapping (int shouldSnap, juce::Array<double> targets, juce::Array<double> thresholds)
{
    snapping = shouldSnap;
    snapTargets = std::move (targets);
    snapThresholds = std::move (thresholds);
}

} // namespace TWK
