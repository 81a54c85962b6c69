#include "StateBlock.h"

#include <cstring>

namespace TWK::StateBlock
{

namespace
{
    /** True when the bytes are complete, shortest-form UTF-8 without a NUL: a text any parser can
        walk to its end without running off it, even when the last character is cut short. */
    bool isStrictUtf8Text (const juce::uint8* text, size_t numBytes)
    {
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

            if (length > numBytes - i || text[i + 1] < low || text[i + 1] > high)
                return false;

            for (size_t k = 2; k < length; ++k)
                if ((text[i + k] & 0xc0) != 0x80)
                    return false;

            i += length;
        }

        return true;
    }

    // Our states spell every name in ASCII; a byte past it makes the text foreign.
    bool isNameByte (juce::uint8 c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool isSpace (juce::uint8 c)    { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    /** Reads the inside of a start tag from `i` (just past its name): attributes of the form
        name="value" or name='value', then ">" or "/>". Returns the index past the tag, or
        `numBytes + 1` when the tag is not of that form; `selfClosing` tells which end it had. */
    size_t skipStartTagRest (const juce::uint8* text, size_t numBytes, size_t i, bool& selfClosing)
    {
        const auto fail = numBytes + 1;

        for (;;)
        {
            while (i < numBytes && isSpace (text[i]))
                ++i;

            if (i >= numBytes)
                return fail;

            if (text[i] == '>' || (text[i] == '/' && i + 1 < numBytes && text[i + 1] == '>'))
            {
                selfClosing = text[i] == '/';
                return i + (selfClosing ? 2 : 1);
            }

            const auto nameStart = i;

            while (i < numBytes && isNameByte (text[i]))
                ++i;

            while (i < numBytes && isSpace (text[i]))
                ++i;

            if (i == nameStart || i >= numBytes || text[i] != '=')
                return fail;

            ++i;

            while (i < numBytes && isSpace (text[i]))
                ++i;

            if (i >= numBytes || (text[i] != '"' && text[i] != '\''))
                return fail;

            const auto quote = text[i++];

            while (i < numBytes && text[i] != quote)
            {
                if (text[i] == '<')
                    return fail;

                ++i;
            }

            if (i >= numBytes)
                return fail;

            ++i;
        }
    }

    size_t find (const juce::uint8* text, size_t numBytes, size_t from, const char* what)
    {
        const auto length = std::strlen (what);

        for (size_t i = from; i + length <= numBytes; ++i)
            if (std::memcmp (text + i, what, length) == 0)
                return i;

        return numBytes + 1;
    }
} // namespace

int xmlNestingDepth (const juce::uint8* text, size_t numBytes, int limit)
{
    int depth = 0, deepest = 0;
    bool seenRoot = false;

    for (size_t i = 0; i < numBytes;)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (i + 1 >= numBytes)
            return -1;

        const auto next = text[i + 1];

        if (next == '?' && ! seenRoot)
        {
            const auto end = find (text, numBytes, i + 2, "?>");

            if (end > numBytes)
                return -1;

            i = end + 2;
        }
        else if (next == '/')
        {
            const auto end = find (text, numBytes, i + 2, ">");

            if (end > numBytes || depth == 0)
                return -1;

            --depth;
            i = end + 1;
        }
        else if (isNameByte (next))
        {
            i += 1;

            while (i < numBytes && isNameByte (text[i]))
                ++i;

            bool selfClosing = false;
            i = skipStartTagRest (text, numBytes, i, selfClosing);

            if (i > numBytes)
                return -1;

            seenRoot = true;
            deepest = std::max (deepest, depth + 1);

            if (deepest > limit)
                return deepest;

            if (! selfClosing)
                ++depth;
        }
        else
        {
            return -1;   // a comment, CDATA, DOCTYPE or a stray '<'
        }
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, int sizeInBytes, juce::uint32 magic)
{
    constexpr int headerBytes = 8;

    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto textBytes = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textBytes == 0 || textBytes > (juce::uint32) (sizeInBytes - headerBytes) || textBytes > maximumTextBytes)
        return {};

    const auto* text = static_cast<const juce::uint8*> (data) + headerBytes;

    if (! isStrictUtf8Text (text, textBytes))
        return {};

    const auto depth = xmlNestingDepth (text, textBytes, maximumNesting);

    if (depth < 1 || depth > maximumNesting)
        return {};

    const auto* start = reinterpret_cast<const char*> (text);
    return juce::XmlDocument::parse (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + textBytes)));
}

} // namespace TWK::StateBlock
