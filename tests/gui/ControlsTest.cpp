/*
 * Checks the picture-based controls through the values they report, the callbacks they run and the
 * pixels they draw. For the pixels, a control is rendered at twice its size and compared with film
 * strip frames drawn directly from the same picture; the index of the matching frame tells what
 * the control shows. Both sides must use the same scale, since a match allows almost no
 * difference. Mouse input is simulated, and a triggered click needs the message queue pumped
 * before its result can be read.
 */
#include "GuiFixture.h"
#include "twk_gui/FilmStrip.h"
#include "twk_gui/ImageButton.h"
#include "twk_gui/ImageMeter.h"
#include "twk_gui/Knob.h"
#include "twk_gui/Toggle.h"

#include <gtest/gtest.h>

using namespace TWK;
using namespace TWK::Test;

namespace
{
/** The control as it draws itself, at twice its size: the pictures' own resolution. */
juce::Image render (juce::Component& component)
{
    // A control of 74 by 74 gives an image of 148 by 148.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 2.0f);
}

/** One frame of a film strip drawn the size a control of `size` shows it at twice its size. */
juce::Image expectedFrame (const char* resource, int column, int row, int columns, int rows, juce::Rectangle<int> size)
{
    const auto strip = loadImageResource (ResourceSet::product, resource);
    juce::Image frame (juce::Image::ARGB, size.getWidth() * 2, size.getHeight() * 2, true);
    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    // The cell size comes from the picture: KnobGain_png is 148 by 14948, so 1 column and 101 rows
    // give cells of 148 by 148. The target rectangle is in unscaled units, because the transform
    // above doubles it.
    drawFilmStripFrame (g, strip, column, row, strip.getWidth() / columns, strip.getHeight() / rows, size.withZeroOrigin());
    return frame;
}

/** Mean absolute difference of all channels, 0 to 255. */
double difference (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes have no pixel-by-pixel difference. 255 is the largest mean there
    // can be, so shownFrame does not accept such a pair.
    if (a.getBounds() != b.getBounds())
        return 255.0;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = da.getPixelColour (x, y), pb = db.getPixelColour (x, y);
            sum += std::abs (pa.getRed() - pb.getRed()) + std::abs (pa.getGreen() - pb.getGreen())
                 + std::abs (pa.getBlue() - pb.getBlue()) + std::abs (pa.getAlpha() - pb.getAlpha());
        }

    return sum / (4.0 * a.getWidth() * a.getHeight());
}

/** Which of the candidate frames a rendered control shows: the nearest one, which must also
    be clearly nearer than the others (neighbouring knob frames differ by a few pixels only).
*/
int shownFrame (const juce::Image& shown, const std::function<juce::Image (int)>& frame, int numFrames)
{
    int best = -1;
    double bestDifference = 1.0e9;

    // The strict comparison keeps the lowest index when two frames are equally near.
    for (int i = 0; i < numFrames; ++i)
        if (const double d = difference (shown, frame (i)); d < bestDifference)
            bestDifference = d, best = i;

    // For an image of 148 by 148 the mean covers 87616 channel values, so 0.01 leaves room for a
    // summed difference of about 876. When no frame comes that close, the result is -1, which
    // matches no expected index.
    return bestDifference < 0.01 ? best : -1;   // drawn by the same call: the same pixels
}
} // namespace

//==============================================================================
TEST (Knob, FrameFollowsTheValueLinearlyAndTruncates)
{
    struct Case { double value; int frame; };
    // The expected frame is the whole part of value times 100: 0.611 gives 61.1 and so 61.
    // Rounding would fail at 0.999, which must stay at 99; of these values only 1.0 reaches the
    // last frame.
    const Case CASES[] = { { 0.0, 0 }, { 0.005, 0 }, { 0.5, 50 }, { 0.611, 61 }, { 0.999, 99 }, { 1.0, 100 } };

    Knob knob ("KnobGain_png", 101, { 242, 33, 74, 74 });
    knob.setRange (0.0, 1.0);

    for (const auto& c : CASES)
    {
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.getFrameIndex(), c.frame) << "value " << c.value;
    }

    // What is drawn is that frame, taken from the picture's full resolution.
    knob.setValue (0.999, juce::dontSendNotification);
    const auto drawn = render (knob);
    const auto frame = [] (int i) { return expectedFrame ("KnobGain_png", 0, i, 1, 101, { 74, 74 }); };
    EXPECT_EQ (shownFrame (drawn, frame, 101), 99);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (242, 33, 74, 74));
}

TEST (Knob, RightButtonDragRunsTheCallbacksAroundAnOrdinaryDrag)
{
    struct Case { const char* what; juce::ModifierKeys button; int downs, ups; };
    // The left button is the control case: the value must move just as far, but neither callback
    // may run.
    const Case CASES[] = { { "right button", rightButton, 1, 1 }, { "left button", leftButton, 0, 0 } };

    for (const auto& c : CASES)
    {
        Knob knob ("KnobRatio_png", 101, { 0, 0, 74, 74 });
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5);
        knob.setMouseDragSensitivity (200);

        int downs = 0, ups = 0;
        bool heldDuringDrag = false;
        knob.onRightMouseDown = [&] { ++downs; };
        knob.onRightMouseUp = [&] { ++ups; };
        // The flag stays set once any value change arrives after the press callback and before the
        // release one. It is hooked up after setValue (0.5), so that only the drag can set it.
        knob.onValueChange = [&] { heldDuringDrag = heldDuringDrag || (downs == 1 && ups == 0); };

        // Negative is upwards: 50 pixels at 200 for the whole range add 0.25 to the starting 0.5.
        dragVertically (knob, -50.0f, c.button);

        EXPECT_EQ (downs, c.downs) << c.what;
        EXPECT_EQ (ups, c.ups) << c.what;
        EXPECT_EQ (heldDuringDrag, c.downs == 1) << c.what << ": the value moves between the two callbacks";
        EXPECT_NEAR (knob.getValue(), 0.75, 1.0e-9) << c.what << ": 50 of 200 pixels up is a quarter of the travel";
    }
}

TEST (Knob, SnappingPicksTheTargetOfTheFirstThresholdAbove)
{
    Knob knob ("KnobRatio_png", 101, { 0, 0, 74, 74 });
    EXPECT_DOUBLE_EQ (knob.snapValue (0.37, juce::Slider::absoluteDrag), 0.37) << "off by default";

    // A value equal to a threshold still belongs to it, so 0.25 snaps to 0.0, while 0.3 falls
    // under 0.75 and snaps to 0.5. There are three thresholds but two targets: 0.8 falls under
    // 0.9, which has no target in the list, and gives 0.0. Above the last threshold, 0.95 gives
    // 1.0.
    knob.setSnapping (1, { 0.0, 0.5 }, { 0.25, 0.75, 0.9 });
    struct Case { double in, out; };
    const Case CASES[] = { { 0.1, 0.0 }, { 0.25, 0.0 }, { 0.3, 0.5 }, { 0.8, 0.0 }, { 0.95, 1.0 } };

    for (const auto& c : CASES)
        EXPECT_DOUBLE_EQ (knob.snapValue (c.in, juce::Slider::absoluteDrag), c.out) << c.in;
}

TEST (Knob, MissingPictureDrawsNothingButStillTurns)
{
    Knob knob ("NoSuchKnob_png", 101, { 0, 0, 74, 74 });
    knob.setRange (0.0, 1.0);
    knob.setValue (0.2);

    const auto drawn = render (knob);
    // A cleared, fully transparent image of the same size; a difference of exactly 0.0 means that
    // not one pixel was touched.
    juce::Image blank (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true);
    EXPECT_EQ (difference (drawn, blank), 0.0);

    // This knob sets no drag sensitivity, so only the direction of the change is checked.
    dragVertically (knob, -25.0f, leftButton);
    EXPECT_GT (knob.getValue(), 0.2);
}

//==============================================================================
TEST (Toggle, RowFollowsStateAndInversionAndOneColumnIsDrawn)
{
    struct Case { bool inverted, on; int row; };
    // Row 0 is expected when the state and the inversion differ, row 1 when they are equal.
    const Case CASES[] = { { false, true, 0 }, { false, false, 1 }, { true, true, 1 }, { true, false, 0 } };

    for (const auto& c : CASES)
    {
        Toggle toggle ("ButtonLink_png", { 0, 0, 40, 40 });
        toggle.setColumns (2, 0);
        toggle.setInverted (c.inverted);
        toggle.setToggleState (c.on, juce::dontSendNotification);

        EXPECT_EQ (toggle.getRow(), c.row) << "inverted " << c.inverted << ", on " << c.on;

        const auto drawn = render (toggle);
        // Candidates are numbered along the rows: 0 and 1 are the top row, 2 and 3 the bottom one.
        // The left column therefore has the even numbers, which is why row * 2 is expected.
        const auto frame = [] (int i) { return expectedFrame ("ButtonLink_png", i % 2, i / 2, 2, 2, { 40, 40 }); };
        EXPECT_EQ (shownFrame (drawn, frame, 4), c.row * 2) << "left column, row " << c.row;
    }
}

TEST (Toggle, DoubleClickRunsItsCallbackAndAnyClickFlips)
{
    Toggle toggle ("ButtonSC_png", { 0, 0, 40, 40 });
    int doubleClicks = 0;
    toggle.onDoubleClick = [&] { ++doubleClicks; };

    toggle.mouseDoubleClick (mouseAt (toggle, { 20, 20 }, leftButton, { 20, 20 }, 2));
    EXPECT_EQ (doubleClicks, 1);

    toggle.triggerClick();
    // triggerClick only posts a message, so the state changes once the queue has run.
    pumpMessages (20);
    EXPECT_TRUE (toggle.getToggleState());
}

//==============================================================================
TEST (ImageMeter, InvertedMeterFramesAndLimits)
{
    struct Case { double value; int frame; };
    // The expected frames fit 8 minus the whole part of value times 8: 0.99 gives 7.92, so 8 - 7 =
    // 1. Values outside the range are held at its ends, 1.7 at frame 0 and -0.2 at frame 8.
    const Case CASES[] = { { 1.0, 0 }, { 0.99, 1 }, { 0.5, 4 }, { 0.0, 8 }, { 1.7, 0 }, { -0.2, 8 } };

    ImageMeter meter ("GRMeter_png", 9, { 770, 52, 110, 29 });
    meter.setInverted (true);

    for (const auto& c : CASES)
    {
        meter.setValue (c.value);
        EXPECT_EQ (meter.getFrameIndex(), c.frame) << "value " << c.value;
        // The stored value must be limited too, not just the frame picked from it.
        EXPECT_GE (meter.getValue(), 0.0);
        EXPECT_LE (meter.getValue(), 1.0);
    }

    meter.setValue (0.5);
    const auto frame = [] (int i) { return expectedFrame ("GRMeter_png", 0, i, 1, 9, { 110, 29 }); };
    EXPECT_EQ (shownFrame (render (meter), frame, 9), 4);
}

TEST (Meter, OnlyARealChangeUpdatesIt)
{
    Meter meter;
    juce::Label label;
    meter.valueLabel = &label;
    meter.textFromValue = [] (double v) { return juce::String (v, 3); };

    meter.setValue (0.25);
    EXPECT_EQ (label.getText(), "0.250");

    // The same value, or one within rounding of it, leaves everything as it is.
    label.setText ("untouched", juce::dontSendNotification);
    meter.setValue (0.25);
    // Doubles just above 0.25 lie about 5.6e-17 apart, so this sum rounds back to 0.25 itself.
    meter.setValue (0.25 + 1.0e-17);
    EXPECT_EQ (label.getText(), "untouched");

    meter.setValue (0.26);
    EXPECT_EQ (label.getText(), "0.260");

    // NaN fails every ordering comparison, so limiting by comparisons alone need not catch it.
    meter.setValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (meter.getValue(), 0.0) << "a value that is no number shows as the bottom of the scale";
}

//==============================================================================
TEST (ImageButton, HeldDownShowsFrameOneAndHoverChangesNothing)
{
    ImageButton button ({}, 1, {});
    button.setImage (loadImageResource (ResourceSet::common, "settings_png"), 2);
    button.setBounds (0, 0, 23, 27);

    EXPECT_EQ (button.getFrameFor (false), 0);
    EXPECT_EQ (button.getFrameFor (true), 1);

    const auto strip = loadImageResource (ResourceSet::common, "settings_png");
    // expectedFrame reads from the product set, but this picture is in the common one, so the
    // frame is drawn here: 46 by 54 is twice the button's 23 by 27, and the two frames are
    // stacked.
    const auto frame = [&] (int i)
    {
        juce::Image image (juce::Image::ARGB, 46, 54, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        drawFilmStripFrame (g, strip, 0, i, strip.getWidth(), strip.getHeight() / 2, { 0, 0, 23, 27 });
        return image;
    };

    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (shownFrame (render (button), frame, 2), 0) << "hovering";
    button.setState (juce::Button::buttonDown);
    EXPECT_EQ (shownFrame (render (button), frame, 2), 1) << "held down";
    EXPECT_EQ (button.getName(), "ImageButton");
}

TEST (FilmStrip, PicturesAreDecodedOnceForEveryUser)
{
    const auto a = loadImageResource (ResourceSet::product, "KnobGain_png");
    const auto b = loadImageResource (ResourceSet::product, "KnobGain_png");
    // Two invalid images could also share the same null pixel data, so validity has to be settled
    // before the pointers are compared.
    ASSERT_TRUE (a.isValid());
    // Equal pointers show that both images share one block of pixels, which equal contents would
    // not prove.
    EXPECT_EQ (a.getPixelData(), b.getPixelData());
    EXPECT_EQ (a.getWidth(), 148);
    EXPECT_EQ (a.getHeight(), 14948);
    // Resource names are case-sensitive: a small k finds nothing.
    EXPECT_FALSE (loadImageResource (ResourceSet::product, "knobGain_png").isValid());
}
