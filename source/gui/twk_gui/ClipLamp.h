#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** A lamp that lights while its meter value reaches full scale; the editor's meter pass
    switches it and repaints it only when its state changes.
*/
class ClipLamp : public juce::Component
{
public:
    ClipLamp();
    ~ClipLamp() override;

    void paint (juce::Graphics&) override;

    /** Returns true when the state changed (and a repaint was asked for). */
    bool setLit (bool shouldBeLit);

private:
    bool lit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipLamp)
};

} // namespace TWK
