/*
 * Turns a host's saved block into XML in stages, each of which must pass before the next runs:
 * header, length, encoding, markup, then the numbers inside the values. The first refusal ends in
 * a null pointer, and nothing is kept between calls.
 */
#include "StateBlock.h"
#include "DigitRuns.h"
#include "StateXmlReader.h"
#include "StrictUtf8.h"

namespace TWK::StateBlock
{

namespace
{
    /** True when a value holds an exponent longer than maximumExponentDigits. */
    bool hasOverlongExponent (const juce::String& value)
    {
        return hasOverlongDigitRun (value, maximumExponentDigits);
    }

    bool anyValueHasOverlongExponent (const juce::XmlElement& root)
    {
        auto hasOne = [] (const juce::XmlElement& element)
        {
            for (int i = 0; i < element.getNumAttributes(); ++i)
                if (hasOverlongExponent (element.getAttributeValue (i)))
                    return true;

            return false;
        };

        if (hasOne (root))
            return true;

        // The root and its direct children are the whole tree, since StateXmlReader accepts no
        // deeper nesting.
        for (const auto* child : root.getChildIterator())
            if (hasOne (*child))
                return true;

        return false;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseXml (const void* data, int sizeInBytes, juce::uint32 magic)
{
    constexpr int headerBytes = 8;

    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto textBytes = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    // A 20-byte block may claim at most 12 bytes of text. The cast cannot wrap, because sizes up
    // to headerBytes have already returned.
    if (textBytes == 0 || textBytes > (juce::uint32) (sizeInBytes - headerBytes) || textBytes > maximumTextBytes)
        return {};

    const auto* text = static_cast<const juce::uint8*> (data) + headerBytes;

    if (! isStrictUtf8 (text, textBytes))
        return {};

    auto xml = StateXmlReader::read (reinterpret_cast<const char*> (text), textBytes);

    if (xml == nullptr || anyValueHasOverlongExponent (*xml))
        return {};

    return xml;
}

} // namespace TWK::StateBlock
