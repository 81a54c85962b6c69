#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace TWK
{

/** True when `text` holds a run of digits longer than JUCE's number parsing can take: more than
    `maximumDigits` in a row anywhere, or more than `maximumExponentDigits` right after an 'e' or
    'E' and its optional sign. JUCE multiplies by ten once per digit with no check for overflow
    (a whole part in 64 bits, an exponent in an int), so outside input is counted first. */
inline bool hasOverlongDigitRun (const juce::String& text, int maximumExponentDigits,
                                 int maximumDigits = std::numeric_limits<int>::max())
{
    int run = 0;
    bool inExponent = false;
    juce::juce_wchar previous = 0, beforePrevious = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= '0' && c <= '9')
        {
            if (run == 0)
                inExponent = previous == 'e' || previous == 'E'
                          || ((previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E'));

            if (++run > (inExponent ? maximumExponentDigits : maximumDigits))
                return true;
        }
        else
        {
            run = 0;
        }

        beforePrevious = previous;
        previous = c;
    }

    return false;
}

} // namespace TWK
