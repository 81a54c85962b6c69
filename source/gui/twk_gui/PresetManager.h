#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

class BaseProcessor;

/** A drop-down list of the factory presets; picking one loads that program. */
class PresetManager : public juce::Component
{
public:
    explicit PresetManager (BaseProcessor& processor);
    ~PresetManager() override;

    void resized() override;

    juce::ComboBox& getPresetBox() noexcept   { return presetBox; }

private:
    BaseProcessor& processor;
    juce::ComboBox presetBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace TWK
