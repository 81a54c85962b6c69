#pragma once

#include <juce_core/juce_core.h>

namespace TWK
{

/** True when the bytes are complete, shortest-form UTF-8 without a NUL: no overlong form, no
    surrogate, nothing past U+10FFFF, no character cut short at the end. juce::String takes only
    such text safely from raw bytes: on any other, String::fromUTF8 sizes its buffer for the
    characters it decodes and then copies the bytes, which can be more, and a parser walking the
    text can run past its end looking for the rest of a character. */
bool isStrictUtf8 (const void* text, size_t numBytes);

} // namespace TWK
