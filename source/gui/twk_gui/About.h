#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** The about panel: the about picture with the version text. It lies behind the editor's
    opaque background until brought to the front, and a click on it sends it back.
*/
class About : public juce::Component
{
public:
    About (const juce::String& productVersion, int buildNumber);
    ~About() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Where the version text sits on the about picture: its left edge this far from the
        panel's right edge, its top this far down. The panel keeps it there whenever it is laid out.
    */
    void placeVersionLabel (int insetFromRight, int top);

    juce::Label& getVersionLabel() noexcept   { return versionLabel; }

private:
    juce::Label versionLabel;
    juce::ImageComponent backgroundImage { "AboutBackground" };
    juce::String versionText;
    int versionInsetFromRight = 0, versionTop = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (About)
};

} // namespace TWK
