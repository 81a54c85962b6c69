#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** An invisible click area laid over a part of the panel picture. */
class TransparentButton : public juce::Button
{
public:
    TransparentButton() : juce::Button ("TransparentButton") {}
    ~TransparentButton() override = default;

protected:
    void paintButton (juce::Graphics&, bool, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentButton)
};

} // namespace TWK
