/*
 * Compares two embedded resource sets with fixed tables of names, byte counts and picture sizes,
 * so that a changed, missing or reordered asset shows up as a named failure. Both sets offer the
 * same lookup signature, which lets expectPicture check either one through a function pointer,
 * down to decoding the image. The last test covers names that must find nothing.
 */
#include "CommonBinaryData.h"
#include "PluginBinaryData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
struct Picture
{
    const char* name;
    const char* file;
    int bytes, width, height;
    int frameWidth, frameHeight;   // the film-strip frame the picture is cut into
};

// Order matters: the first test compares entry i with namedResourceList[i]. The strips hold whole
// frames, such as 14948 / 148 = 101 for a knob, 522 / 58 = 9 for GRMeter_png and 2 by 2 for
// ButtonLink_png.
const Picture PRODUCTPICTURES[] = {
    { "About_png", "About.png", 38315, 2080, 238, 2080, 238 },
    { "Background_png", "Background.png", 436670, 2080, 238, 2080, 238 },
    { "ButtonLimit_png", "ButtonLimit.png", 2565, 80, 162, 80, 81 },
    { "ButtonLink_png", "ButtonLink.png", 4548, 160, 162, 80, 81 },
    { "ButtonSC_png", "ButtonSC.png", 4647, 160, 162, 80, 81 },
    { "GRMeter_png", "GRMeter.png", 12930, 220, 522, 220, 58 },
    { "KnobAttack_png", "KnobAttack.png", 688413, 148, 14948, 148, 148 },
    { "KnobGain_png", "KnobGain.png", 725983, 148, 14948, 148, 148 },
    { "KnobOutput_png", "KnobOutput.png", 746005, 148, 14948, 148, 148 },
    { "KnobRatio_png", "KnobRatio.png", 704692, 148, 14948, 148, 148 },
    { "KnobRelease_png", "KnobRelease.png", 716900, 148, 14948, 148, 148 },
    { "PowerSwitch_png", "PowerSwitch.png", 16480, 176, 204, 176, 102 },
    { "ThreshMeter_png", "ThreshMeter.png", 13246, 54, 660, 54, 60 },
};

const Picture COMMONPICTURES[] = {
    { "banner_png", "banner.png", 17440, 342, 108, 342, 54 },
    { "settings_png", "settings.png", 5299, 46, 108, 46, 54 },
};

// The unmodified Source Sans Pro 3.6 Regular release; no release of 127448 bytes exists.
constexpr int sourceSansProBytes = 293200;

using Lookup = const char* (*) (const char*, int&);

// A failed ASSERT leaves only this function, so the calling loop still goes on to the next
// picture. The null check has to precede memcmp and the decoder, which read through the pointer.
void expectPicture (Lookup lookup, const Picture& p)
{
    int size = -1;
    const char* data = lookup (p.name, size);
    ASSERT_NE (data, nullptr) << p.name;
    EXPECT_EQ (size, p.bytes) << p.name;
    // This is the eight-byte PNG signature; its line-ending bytes reveal data altered by a text
    // conversion.
    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0) << p.name;

    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    ASSERT_TRUE (image.isValid()) << p.name;
    EXPECT_EQ (image.getWidth(), p.width) << p.name;
    EXPECT_EQ (image.getHeight(), p.height) << p.name;
    EXPECT_EQ (p.width % p.frameWidth, 0) << p.name;
    EXPECT_EQ (p.height % p.frameHeight, 0) << p.name;
}
} // namespace

TEST (ResourceCatalogue, EveryProductPictureHasItsSizeAndDecodes)
{
    // Has to be fatal, because the loop below indexes the lists up to 12 and a shorter list would
    // be read past its end.
    ASSERT_EQ (PluginBinaryData::namedResourceListSize, 13);

    for (int i = 0; i < 13; ++i)
    {
        const auto& p = PRODUCTPICTURES[i];
        EXPECT_STREQ (PluginBinaryData::namedResourceList[i], p.name) << "table order";
        EXPECT_STREQ (PluginBinaryData::originalFilenames[i], p.file);
        EXPECT_STREQ (PluginBinaryData::getNamedResourceOriginalFilename (p.name), p.file);
        expectPicture (&PluginBinaryData::getNamedResource, p);
    }

    EXPECT_EQ (PluginBinaryData::About_pngSize, 38315) << "named constants for code that knows what it wants";
}

TEST (ResourceCatalogue, CommonSetHoldsTheBarButtonsAndTheFont)
{
    ASSERT_EQ (CommonBinaryData::namedResourceListSize, 3);

    for (const auto& p : COMMONPICTURES)
        expectPicture (&CommonBinaryData::getNamedResource, p);

    int size = 0;
    const char* font = CommonBinaryData::getNamedResource ("source_sans_pro_otf", size);
    ASSERT_NE (font, nullptr);
    EXPECT_EQ (size, sourceSansProBytes);
    EXPECT_EQ (std::memcmp (font, "OTTO", 4), 0) << "an OpenType font with CFF outlines";
    EXPECT_STREQ (CommonBinaryData::getNamedResourceOriginalFilename ("source_sans_pro_otf"), "source_sans_pro.otf");

    const auto typeface = juce::Typeface::createSystemTypefaceFor (font, (size_t) size);
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().containsIgnoreCase ("Source Sans"));
}

TEST (ResourceCatalogue, LookupIsExactAboutNames)
{
    // Near misses: wrong case, the file name instead of the identifier, a trailing space, an empty
    // name and a name from the other set.
    const char* WRONG[] = { "about_png", "About.png", "About_PNG", "About_png ", "", "banner_png" };
    int size = 99;

    for (const char* name : WRONG)
    {
        // Set again on each pass, so the 0 expected below has to be written by the lookup itself.
        size = 99;
        EXPECT_EQ (PluginBinaryData::getNamedResource (name, size), nullptr) << "'" << name << "'";
        EXPECT_EQ (size, 0) << "'" << name << "'";
        EXPECT_EQ (PluginBinaryData::getNamedResourceOriginalFilename (name), nullptr) << "'" << name << "'";
    }

    size = 99;
    EXPECT_EQ (PluginBinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_EQ (CommonBinaryData::getNamedResource ("About_png", size), nullptr) << "each set answers only for its own";
}
