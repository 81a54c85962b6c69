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

    juce::Label& getVersionLabel() noexcept   { return versionLabel; }
    const juce::String& getVersionText() const noexcept   { return versionText; }

private:
    juce::Label versionLabel;
    juce::ImageComponent backgroundImage { "AboutBackground" };
    juce::String versionText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (About)
};

} // namespace TWK
