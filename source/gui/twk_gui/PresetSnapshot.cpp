/*
 * Builds a plain-text listing of an editor's current settings from the state of its knobs and
 * switches; the parameters supply only the wording of each switch position.
 */
#include "PresetSnapshot.h"
#include "BaseEditor.h"
#include "ProductInfo.h"
#include "twk_base_processor/SwitchParameter.h"

namespace TWK
{

namespace
{
    const char* const lineEnd = "\r\n";

    juce::String choiceText (BaseProcessor& processor, const juce::String& parameterID, int index)
    {
        // The cast gives null for an unknown ID as well as for a parameter of another type, so one
        // test covers both.
        auto* choice = dynamic_cast<SwitchParameter*> (processor.getValueTreeState().getParameter (parameterID));

        if (choice == nullptr || ! juce::isPositiveAndBelow (index, choice->choices.size()))
            return {};

        return choice->choices[index];
    }
} // namespace

juce::String createPresetSnapshot (const BaseEditor& editor)
{
    juce::String text;
    text << "Preset for " << ProductInfo::name << lineEnd << lineEnd;

    // Values as the framework writes a double by default: six significant digits, no trailing zeros.
    for (auto* knob : editor.getKnobs())
        text << knob->getComponentID() << ": " << juce::String (knob->getValue()) << lineEnd;

    for (auto* toggle : editor.getToggles())
    {
        const int state = toggle->getToggleState() ? 1 : 0;
        // Without a matching choice the text is empty, and the line still carries the state: "id:
        // 1 " with its trailing space.
        text << toggle->getComponentID() << ": " << state << " "
             << choiceText (editor.getProcessor(), toggle->getComponentID(), state) << lineEnd;
    }

    return text;
}

} // namespace TWK
