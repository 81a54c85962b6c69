#pragma once

#include <juce_core/juce_core.h>

namespace TWK::StateXmlReader
{

/** The most attributes one element of a state may carry. Ours carry two or three; the limit
    keeps the reader's check for repeated names short. */
constexpr int maximumAttributes = 64;

/** Reads the XML text of a saved state into an element tree, and refuses anything else.

    A state is what JUCE's XmlElement writer makes of the processor's value tree, in any release:
    optional <?xml ...?> declarations, then the root element, its children, each with no content
    (self-closing, or with its end tag right after the start tag), whitespace between them, and
    the root's end tag. Attributes are quoted with " or '; their values may use &amp; &lt; &gt;
    &quot; &apos; and numeric character references (&#123; or &#x7b;, at most 7 decimal or 6
    hexadecimal digits, a code point other than NUL or a surrogate, closed by ';'). Names are
    ASCII. Comments, CDATA, DOCTYPE, processing instructions past the declarations, text,
    elements below the children, other entities, raw control characters other than tab and line
    breaks, or a repeated attribute make the text foreign, and the reader returns nothing.

    It reads exactly `numBytes` bytes, which must be valid UTF-8 without a NUL (StateBlock checks
    them first), in one pass and without recursion. */
std::unique_ptr<juce::XmlElement> read (const char* text, size_t numBytes);

} // namespace TWK::StateXmlReader
