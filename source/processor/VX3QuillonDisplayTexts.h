#pragma once

#include <juce_core/juce_core.h>

namespace TWK
{

/** How one float parameter is shown: a table of panel values at equal steps of travel,
    the decimals and the number of characters kept. */
struct DisplayScale
{
    const double* table = nullptr;
    int segments = 0;
    int decimals = 2;
    int maxCharacters = 5;
};

/** The panel markings of the float parameters, from 0 to 1 of their travel. */
struct VX3QuillonDisplayTables
{
    static const double GAINTABLE[13];    // dB
    static const double RATIOTABLE[9];    // ratio 1:x
    static const double ATTTABLE[11];     // ms
    static const double RELTABLE[11];     // s
    static const double OUTTABLE[11];     // dB
};

/** The scales the float parameters' texts read, and the LV2 ports' values follow. */
struct VX3QuillonDisplayScales
{
    static const DisplayScale gain, ratio, attack, release, output;
};

/** Formats a table value with `decimals` decimals, halves away from zero, cut to `maxCharacters`. */
juce::String formatDisplayNumber (double x, int decimals, int maxCharacters);

/** The panel value at a travel of 0..1, interpolated in the scale's table. */
double displayValueAt (const DisplayScale& scale, float value);

/** The travel 0..1 at which a typed number sits in the scale's table. */
float travelForText (const DisplayScale& scale, const juce::String& text);

juce::String gainToText (float value, int maximumLength);
juce::String ratioToText (float value, int maximumLength);
juce::String attackToText (float value, int maximumLength);
juce::String releaseToText (float value, int maximumLength);
juce::String outputToText (float value, int maximumLength);

float textToGain (const juce::String& text);
float textToRatio (const juce::String& text);
float textToAttack (const juce::String& text);
float textToRelease (const juce::String& text);
float textToOutput (const juce::String& text);

} // namespace TWK
