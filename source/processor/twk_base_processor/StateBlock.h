#pragma once

#include <juce_core/juce_core.h>

namespace TWK::StateBlock
{

/** The largest text a state block may carry. Our own states are about a kilobyte; a host restoring
    a damaged or hostile project must not make the plug-in parse megabytes. */
constexpr size_t maximumTextBytes = 256 * 1024;

/** The longest exponent a value of a state may carry, in digits. The processor and its value-tree
    state read the values as numbers, and JUCE's number reader multiplies an exponent's digits
    into an int with no check for overflow (past 9 digits it overflows); JUCE writes at most 3. */
constexpr int maximumExponentDigits = 4;

/** The XML of a state block laid out as AudioProcessor::copyXmlToBinary writes it: the magic
    number and the text's length (both 32-bit little-endian), the text, a NUL. The text must lie
    inside the block, stay within the size above and be valid UTF-8 before it is read, and it is
    read by StateXmlReader, which takes exactly that length and exactly the form our states have;
    no value may carry a longer exponent than above. A host restoring a damaged or hostile project
    gets nothing from it, and the plug-in reads no byte past the block. */
std::unique_ptr<juce::XmlElement> parseXml (const void* data, int sizeInBytes, juce::uint32 magic);

} // namespace TWK::StateBlock
