#pragma once

#include "twk_base_processor/BaseProcessor.h"
#include "twk_base_processor/ParameterLink.h"

namespace TWK
{

/** The Quillon VX-3 processor: its buses, parameter set, factory presets and engine. */
class VX3QuillonProcessor : public BaseProcessor
{
public:
    VX3QuillonProcessor();
    ~VX3QuillonProcessor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void createParameters() override;
    void createPresets() override;
    juce::AudioProcessorEditor* createEditor() override;

    /** Couples Gain and Output in opposite directions while the editor holds it active. */
    ParameterLink* getParameterLink() const noexcept   { return parameterLink.get(); }

private:
    std::unique_ptr<ParameterLink> parameterLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VX3QuillonProcessor)
};

} // namespace TWK
