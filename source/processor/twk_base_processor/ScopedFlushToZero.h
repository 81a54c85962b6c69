#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace TWK
{

/** Sets flush-to-zero and denormals-are-zero for the lifetime of one audio block.

    The engine does no denormal handling of its own: it expects the host's render call to run
    with these modes set. Linux hosts promise no such thing, so the processor sets them itself
    for each block and restores the host's modes afterwards.
*/
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() = default;

private:
    const juce::ScopedNoDenormals noDenormals;

    JUCE_DECLARE_NON_COPYABLE (ScopedFlushToZero)
};

} // namespace TWK
