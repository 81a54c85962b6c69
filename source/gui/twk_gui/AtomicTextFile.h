#pragma once

#include <juce_core/juce_core.h>

namespace TWK
{

/** Replaces a file's whole content with `text` in one piece: the text goes to a hidden
    temporary file beside the target, is flushed and checked, and only then renamed over the
    target. A failed write (full disk, read-only folder) leaves the previous file as it was
    and no temporary file behind. Returns whether the target now holds the text.
*/
bool replaceFileWithTextAtomically (const juce::File& target, const juce::String& text);

} // namespace TWK
