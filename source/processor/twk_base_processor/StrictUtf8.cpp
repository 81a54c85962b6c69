/*
 * Walks the bytes one character at a time, letting the lead byte fix the length and the range of
 * the second byte, and gives up at the first that does not fit.
 */
#include "StrictUtf8.h"

namespace TWK
{

bool isStrictUtf8 (const void* data, size_t numBytes)
{
    const auto* text = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const juce::uint8 lead = text[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The second byte's range also rules out overlong forms, surrogates and code points past U+10FFFF.
        size_t length = 0;
        juce::uint8 low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
        else if (lead == 0xe0)                  { length = 3; low = 0xa0; }
        else if (lead == 0xed)                  { length = 3; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  length = 3;
        else if (lead == 0xf0)                  { length = 4; low = 0x90; }
        else if (lead == 0xf4)                  { length = 4; high = 0x8f; }
        else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;
        else                                    return false;

        // The length test must come first: it keeps text[i + 1] inside the buffer, and numBytes -
        // i cannot wrap because i < numBytes. Bytes e2 82 at the very end need 3 with 2 left, so
        // they are refused unread.
        if (length > numBytes - i || text[i + 1] < low || text[i + 1] > high)
            return false;

        for (size_t k = 2; k < length; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

        i += length;
    }

    return true;
}

} // namespace TWK
