#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace TWK
{

/** A read-only indicator of a value in 0..1, fed by the editor's meter pass.

    It repaints only when the value really changes, so a steady meter costs no drawing.
    It draws nothing itself; ImageMeter draws a film strip.
*/
class Meter : public juce::Component
{
public:
    Meter();
    ~Meter() override;

    /** Takes a new value, limited to 0..1; repaints only when it differs from the last one. */
    virtual void setValue (double newValue);

    double getValue() const noexcept   { return value; }

    /** Formats the value for valueLabel and for screen readers; plain decimal text when unset. */
    std::function<juce::String (double)> textFromValue;

    /** An optional label that shows the value as text; not owned. */
    juce::Label* valueLabel = nullptr;

    juce::String getValueText() const;

protected:
    double value = 0.0;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};

} // namespace TWK
