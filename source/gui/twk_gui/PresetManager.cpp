/*
 * Fills a drop-down list from the processor's programs once, at construction, and passes later
 * selections back to it.
 */
#include "PresetManager.h"
#include "twk_base_processor/BaseProcessor.h"

namespace TWK
{

PresetManager::PresetManager (BaseProcessor& owner)
    : processor (owner)
{
    presetBox.setTextWhenNothingSelected ("No preset Selected");

    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        const auto& preset = processor.getPreset (i);
        // ComboBox reserves id 0 for no selection, hence the + 1; onChange passes the row
        // position, not this id.
        presetBox.addItem (preset.name, preset.index + 1);
    }

    presetBox.onChange = [this] { processor.setCurrentProgram (presetBox.getSelectedItemIndex()); };
    addAndMakeVisible (presetBox);
}

PresetManager::~PresetManager() = default;

void PresetManager::resized()
{
    presetBox.setBounds (getLocalBounds());
}

} // namespace TWK
