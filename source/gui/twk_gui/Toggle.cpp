/*
 * Draws a two-state switch from a film strip and describes it to screen readers. The constructor
 * loads the picture and derives the frame size, setColumns narrows the frame, and paint picks the
 * cell from the column and the row that getRow works out from state and inversion. Inversion
 * changes only the picture: the accessible state follows the toggle state itself.
 */
#include "Toggle.h"
#include "FilmStrip.h"

namespace TWK
{

namespace
{
    /** A switch reads as its parameter's text ("On", "Off") and can be pressed or toggled. */
    class ToggleAccessibilityHandler final : public juce::AccessibilityHandler
    {
    public:
        // Both actions go through triggerClick, so they take the button's normal click path
        // instead of setting the state directly.
        explicit ToggleAccessibilityHandler (Toggle& t)
            : juce::AccessibilityHandler (t, juce::AccessibilityRole::toggleButton,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&t] { t.triggerClick(); })
                                              .addAction (juce::AccessibilityActionType::toggle, [&t] { t.triggerClick(); }),
                                          { std::make_unique<ValueText> (t) }),
              toggle (t)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // The base state is not checkable, so that flag is added even when the switch is off.
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return toggle.getToggleState() ? state.withChecked() : state;
        }

    private:
        struct ValueText final : public juce::AccessibilityTextValueInterface
        {
            explicit ValueText (Toggle& t) : toggle (t) {}

            bool isReadOnly() const override   { return true; }
            void setValueAsString (const juce::String&) override {}

            juce::String getCurrentValueAsString() const override
            {
                // Looked up on each query, so a function assigned after this handler was created
                // still takes effect.
                if (toggle.valueText != nullptr)
                    return toggle.valueText();

                return toggle.getToggleState() ? "On" : "Off";
            }

            Toggle& toggle;
        };

        Toggle& toggle;
    };
} // namespace

Toggle::Toggle (const juce::String& imageResourceName, juce::Rectangle<int> bounds)
    : image (loadImageResource (ResourceSet::product, imageResourceName))
{
    frameWidth = image.getWidth();
    // Two rows share the height: a picture 80 pixels high gives frames of 40.
    frameHeight = image.getHeight() / 2;
    setWantsKeyboardFocus (true);
    setBounds (bounds);
}

Toggle::~Toggle() = default;

void Toggle::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (onDoubleClick != nullptr)
        onDoubleClick();

    juce::ToggleButton::mouseDoubleClick (event);
}

void Toggle::paint (juce::Graphics& g)
{
    // Overriding paint itself keeps ToggleButton's standard tick box and text from being drawn.
    drawFilmStripFrame (g, image, column, getRow(), frameWidth, frameHeight, getLocalBounds());
}

void Toggle::setInverted (bool shouldBeInverted)
{
    if (inverted != shouldBeInverted)
    {
        inverted = shouldBeInverted;
        repaint();
    }
}

void Toggle::setColumns (int count, int columnToDraw)
{
    if (count > 0 && count != numColumns)
    {
        numColumns = count;
        // Always divided from the full picture width, so repeated calls do not shrink the frame
        // further: 120 pixels in 3 columns gives 40. A count of zero or less keeps the earlier
        // split.
        frameWidth = image.getWidth() / numColumns;
    }

    if (columnToDraw != column)
    {
        column = columnToDraw;
        repaint();
    }
}

std::unique_ptr<juce::AccessibilityHandler> Toggle::createAccessibilityHandler()
{
    return std::make_unique<ToggleAccessibilityHandler> (*this);
}

} // namespace TWK
