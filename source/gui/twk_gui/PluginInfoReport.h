#pragma once

#include "CpuIdentity.h"

#include <juce_core/juce_core.h>

namespace TWK
{

class BaseProcessor;

/** The text "Plugin/DAW Info..." shows: product, format, system, host and the processor's
    last preparation (channels in-out, block size, sample rate).
*/
juce::String createPluginInfoReport (const BaseProcessor& processor, const CpuIdentity& cpu,
                                     const juce::String& hostName);

} // namespace TWK
