/*
 * Shows the about picture with a version line drawn over it, and drops behind its sibling
 * components when clicked. The constructor fixes the label's text and size, so later layout only
 * moves it, measured from the right edge.
 */
#include "About.h"
#include "FilmStrip.h"

#include <CommonBinaryData.h>

namespace TWK
{

namespace
{
    /** The about panel's typeface, made once from the embedded Source Sans Pro. */
    juce::Typeface::Ptr versionTypeface()
    {
        // Built on the first call and shared by later panels, so the font data is parsed once.
        static const auto typeface = juce::Typeface::createSystemTypefaceFor (CommonBinaryData::source_sans_pro_otf,
                                                                              (size_t) CommonBinaryData::source_sans_pro_otfSize);
        return typeface;
    }

    constexpr float labelFontHeight = 14.0f;
    constexpr float measuringFontHeight = 16.0f;   // leaves the label room for the glyphs' overhang
} // namespace

About::About (const juce::String& productVersion, int buildNumber)
    : juce::Component ("About"),
      versionText ("VERSION " + productVersion + " BUILD " + juce::String (buildNumber))
{
    // Being opaque obliges paint() to cover the whole area, which its black fill does even where
    // the picture leaves gaps.
    setOpaque (true);

    backgroundImage.setImage (loadImageResource (ResourceSet::product, "About_png"));
    addAndMakeVisible (backgroundImage);
    // The picture covers the panel and receives the clicks itself; listening to it brings them to
    // mouseUp().
    backgroundImage.addMouseListener (this, false);

    versionLabel.setText (versionText, juce::dontSendNotification);
    const juce::Font font (versionTypeface());
    versionLabel.setFont (font.withHeight (labelFontHeight));
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd8d4cc));
    const int width = (int) std::ceil (font.withHeight (measuringFontHeight).getStringWidthFloat (versionText));
    versionLabel.setSize (width, (int) labelFontHeight);
    addAndMakeVisible (versionLabel);

    setTitle ("About Quillon VX-3");
    setDescription (versionText);
}

About::~About()
{
    // backgroundImage still exists here, as members are destroyed after this body.
    backgroundImage.removeMouseListener (this);
}

void About::mouseUp (const juce::MouseEvent&)
{
    toBack();
}

void About::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void About::placeVersionLabel (int insetFromRight, int top)
{
    versionInsetFromRight = insetFromRight;
    versionTop = top;
    // The insets change without a change of size, so the layout has to be run by hand.
    resized();
}

void About::resized()
{
    backgroundImage.setBounds (getLocalBounds());
    versionLabel.setTopLeftPosition (getWidth() - versionInsetFromRight, versionTop);
}

} // namespace TWK
