#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace TWK
{

/** A two-state switch drawn from a picture of two rows (on at the top, off at the bottom,
    swapped when inverted), optionally with several columns of which one is drawn.
*/
class Toggle : public juce::ToggleButton
{
public:
    Toggle (const juce::String& imageResourceName, juce::Rectangle<int> bounds);
    ~Toggle() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void setInverted (bool shouldBeInverted);

    /** Splits the picture into `count` columns and draws column `columnToDraw`. */
    void setColumns (int count, int columnToDraw);

    /** The picture row drawn for the current state: 0 the top, 1 the bottom. */
    int getRow() const noexcept   { return getToggleState() != inverted ? 0 : 1; }
    int getColumn() const noexcept   { return column; }

    /** What a screen reader says for the state; the switch's parameter text once bound. */
    std::function<juce::String()> valueText;

    std::function<void()> onDoubleClick;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool inverted = false;
    juce::Image image;
    int frameWidth = 0, frameHeight = 0;
    int numColumns = 1;
    int column = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};

} // namespace TWK
