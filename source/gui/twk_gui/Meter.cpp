/*
 * Holds a meter's value and passes it on as text and as a repaint request. setValue cleans and
 * stores the number, then getValueText formats it for both the optional label and the
 * accessibility handler, so the two read alike.
 */
#include "Meter.h"
#include "twk_base_processor/ApproximatelyEqual.h"

namespace TWK
{

namespace
{
    /** A meter reads as its title and its value text; it cannot be set. */
    class MeterAccessibilityHandler final : public juce::AccessibilityHandler
    {
    public:
        explicit MeterAccessibilityHandler (Meter& m)
            : juce::AccessibilityHandler (m, juce::AccessibilityRole::progressBar, {},
                                          { std::make_unique<ValueInterface> (m) })
        {
        }

    private:
        struct ValueInterface final : public juce::AccessibilityTextValueInterface
        {
            explicit ValueInterface (Meter& m) : meter (m) {}

            bool isReadOnly() const override                        { return true; }
            juce::String getCurrentValueAsString() const override   { return meter.getValueText(); }
            void setValueAsString (const juce::String&) override    {}

            Meter& meter;
        };
    };
} // namespace

Meter::Meter() = default;
Meter::~Meter() = default;

void Meter::setValue (double newValue)
{
    // A skipped value is not stored, so later calls still compare with the last accepted one and a
    // slow drift of tiny steps is not lost.
    if (approximatelyEqual (value, newValue))
        return;

    // NaN needs its own test because it fails both comparisons in jlimit and would pass through;
    // 1.3 becomes 1.0.
    value = std::isnan (newValue) ? 0.0 : juce::jlimit (0.0, 1.0, newValue);

    if (valueLabel != nullptr)
        valueLabel->setText (getValueText(), juce::dontSendNotification);

    repaint();
}

juce::String Meter::getValueText() const
{
    return textFromValue != nullptr ? textFromValue (value) : juce::String (value);
}

std::unique_ptr<juce::AccessibilityHandler> Meter::createAccessibilityHandler()
{
    return std::make_unique<MeterAccessibilityHandler> (*this);
}

} // namespace TWK
