#pragma once

#include <juce_core/juce_core.h>

namespace TWK
{

class BaseEditor;

/** The text of a preset snapshot: a header, then one line per knob (its parameter ID and value)
    and one per switch (its ID, 0 or 1 and the choice's text), every line ended by CR LF.
*/
juce::String createPresetSnapshot (const BaseEditor& editor);

} // namespace TWK
