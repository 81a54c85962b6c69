#pragma once

#include <juce_core/juce_core.h>

namespace TWK::StateBlock
{

/** The largest text a state block may carry. Our own states are about a kilobyte; a host restoring
    a damaged or hostile project must not make the plug-in parse megabytes. */
constexpr size_t maximumTextBytes = 256 * 1024;

/** How deep a state's elements may nest. Ours are a root with flat children (two levels); the
    parser recurses once per level, so a deeper text could run it off the stack. */
constexpr int maximumNesting = 16;

/** How deep the elements of an XML text nest, or -1 when the text is not plain markup: optional
    <?...?> declarations before the root, then elements with quoted attributes, end tags and text.
    Comments, CDATA and DOCTYPE never occur in a state and are refused, so nothing can hide a
    start tag from the count. Counting stops at one past `limit`. */
int xmlNestingDepth (const juce::uint8* text, size_t numBytes, int limit);

/** The XML of a state block laid out as AudioProcessor::copyXmlToBinary writes it: the magic
    number and the text's length (both 32-bit little-endian), the text, a NUL. The text must lie
    inside the block, be valid UTF-8, stay within the size and nesting above before any parser
    sees it, and the parser gets a copy of exactly that length: a host restoring a damaged project
    must not make it read past the block or recurse without end. Anything else gives nothing. */
std::unique_ptr<juce::XmlElement> parseXml (const void* data, int sizeInBytes, juce::uint32 magic);

} // namespace TWK::StateBlock
