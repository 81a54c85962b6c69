#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iosfwd>

namespace TWK::Render
{

/** Carries out one run of the renderer; returns the process exit code.
    Results go to `out`, every failure as one line to `err`. */
int runRenderer (const RenderOptions& options, std::ostream& out, std::ostream& err);

/** Finds a host-visible parameter by the ID the host shows. */
juce::AudioProcessorParameterWithID* findParameter (juce::AudioProcessor& processor, const juce::String& id);

/** Applies a factory preset by name (any letter case) and then every --set; false with a reason if one is unknown. */
bool applySettings (juce::AudioProcessor& processor, const RenderOptions& options, juce::String& error);

} // namespace TWK::Render
