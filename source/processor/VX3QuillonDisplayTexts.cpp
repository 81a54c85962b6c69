/*
 * Turns a parameter's travel of 0..1 into its panel text, and typed text back into travel. Both
 * directions read the same table: displayValueAt interpolates in it, travelForText inverts that,
 * and formatDisplayNumber rounds and cuts the shown number.
 */
#include "VX3QuillonDisplayTexts.h"

#include <cmath>

namespace TWK
{

// Each table must rise strictly, because travelForText brackets a value between neighbours and
// divides by their difference.
const double VX3QuillonDisplayTables::GAINTABLE[13] = { -36, -30, -20, -10, -5, -2, 0, 2, 5, 10, 20, 30, 36 };
const double VX3QuillonDisplayTables::RATIOTABLE[9] = { 2, 2.5, 3, 5.5, 7, 10, 20, 30, 100 };
const double VX3QuillonDisplayTables::ATTTABLE[11] = { 0.2, 0.44905, 1.19852, 1.69953, 2.05197, 2.83863,
                                                       4.7483, 8.19895, 12.18325, 16.00199, 20.0 };
const double VX3QuillonDisplayTables::RELTABLE[11] = { 0.1, 0.17708, 0.20457, 0.33945, 0.63218, 1.0,
                                                       1.31465, 1.4794, 1.61879, 1.83506, 2.0 };
const double VX3QuillonDisplayTables::OUTTABLE[11] = { -24, -22.3, -15.3641, -11.2511, -9.3921, -7.3592,
                                                       -3.601, 1.3972, 5.8795, 9.5135, 18.0 };

using Tables = VX3QuillonDisplayTables;

// The first number is the segments, one less than the table's entries; the last limits the
// characters, sign and point included.
const DisplayScale VX3QuillonDisplayScales::gain    { Tables::GAINTABLE, 12, 2, 5 };
const DisplayScale VX3QuillonDisplayScales::attack  { Tables::ATTTABLE, 10, 2, 4 };
const DisplayScale VX3QuillonDisplayScales::release { Tables::RELTABLE, 10, 2, 4 };
const DisplayScale VX3QuillonDisplayScales::output  { Tables::OUTTABLE, 10, 2, 5 };
const DisplayScale VX3QuillonDisplayScales::ratio   { Tables::RATIOTABLE, 8, 1, 3 };

namespace
{
    using Scales = VX3QuillonDisplayScales;

    juce::String scaleToText (const DisplayScale& scale, float value)
    {
        return formatDisplayNumber (displayValueAt (scale, value), scale.decimals, scale.maxCharacters);
    }
} // namespace

// The cut drops characters without rounding again: 12.18325 with 2 decimals and 4 characters goes
// through 1218 and 12.18 to 12.1.
juce::String formatDisplayNumber (double x, int decimals, int maxCharacters)
{
    const double scaled = std::round (x * std::pow (10.0, decimals));   // halves away from zero
    // Taken after rounding, so -0.001 with 2 decimals reads 0.00 without a minus.
    const bool negative = scaled < 0.0;

    auto digits = juce::String ((juce::int64) std::abs (scaled));
    digits = digits.paddedLeft ('0', decimals + 1);

    auto text = decimals > 0 ? digits.dropLastCharacters (decimals) + "." + digits.getLastCharacters (decimals)
                             : digits + ".";

    if (negative)
        text = "-" + text;

    return text.substring (0, maxCharacters);
}

double displayValueAt (const DisplayScale& scale, float value)
{
    const double v = value > 1.0f ? 1.0 : (value < 0.0f ? 0.0 : (double) value);
    const double t = scale.segments * v;
    const int i = (int) t;
    const double f = t - i;
    const double* T = scale.table;
    // At full travel i equals segments, and the limit keeps the upper neighbour inside the table.
    // Gain at 0.62 gives t = 7.44, so 2 + (5 - 2) * 0.44 = 3.32.
    return T[i] + (T[juce::jmin (i, scale.segments - 1) + 1] - T[i]) * f;
}

float travelForText (const DisplayScale& scale, const juce::String& text)
{
    const double x = (float) text.getDoubleValue();
    const double* T = scale.table;
    const int N = scale.segments;

    // NaN fails every comparison below and would end at full travel, so it goes to the bottom
    // here.
    if (std::isnan (x) || x <= T[0])
        return 0.0f;

    // A typed 4 on the ratio scale lies between 3 and 5.5, so its travel is (2 + 1 / 2.5) / 8 =
    // 0.3.
    for (int i = 0; i < N; ++i)
        if (T[i] <= x && x < T[i + 1])
            return (float) ((i + (x - T[i]) / (T[i + 1] - T[i])) / N);

    return 1.0f;
}

juce::String gainToText (float value, int)     { return scaleToText (Scales::gain, value) + " dB"; }
juce::String attackToText (float value, int)   { return scaleToText (Scales::attack, value) + " mSec"; }
juce::String releaseToText (float value, int)  { return scaleToText (Scales::release, value) + " Sec"; }

juce::String outputToText (float value, int)
{
    // Only exactly zero reads so; just above it the text starts from the table's -24.
    if (value == 0.0f)
        return "-oo";

    return scaleToText (Scales::output, value) + " dB";
}

juce::String ratioToText (float value, int)
{
    // The table ends at 100, which this text replaces at exactly full travel.
    if (value == 1.0f)
        return "1:oo";

    // Ratios from 10 up show no decimals.
    const double x = displayValueAt (Scales::ratio, value);
    return "1:" + formatDisplayNumber (x, x < 10.0 ? 1 : 0, Scales::ratio.maxCharacters);
}

float textToGain (const juce::String& text)     { return travelForText (Scales::gain, text); }
float textToRatio (const juce::String& text)    { return travelForText (Scales::ratio, text); }
float textToAttack (const juce::String& text)   { return travelForText (Scales::attack, text); }
float textToRelease (const juce::String& text)  { return travelForText (Scales::release, text); }
float textToOutput (const juce::String& text)   { return travelForText (Scales::output, text); }

} // namespace TWK
