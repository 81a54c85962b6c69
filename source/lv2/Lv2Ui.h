#pragma once

#include "Lv2Ports.h"
#include "Lv2Runtime.h"
#include "twk_base_processor/BaseProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace TWK::Lv2
{

class Lv2Plugin;

/** The LV2 UI: the product's editor in the host's parent window, talking to the plug-in
    through its ports.

    The editor works on a processor of its own that never plays: port events from the host set
    its parameters, and the editor's moves of them go back to the host with write_function,
    inside ui:touch gestures where the host offers them. The host's idle calls run the editor's
    message loop. The window follows the editor's size and tells the host each new one.
*/
class Lv2Ui : private juce::AudioProcessorListener,
              private juce::ComponentListener
{
public:
    struct HostFeatures
    {
        void* parent = nullptr;
        const LV2UI_Resize* resize = nullptr;
        const LV2UI_Touch* touch = nullptr;
        Lv2Plugin* instance = nullptr;   // instance access: the meters read the engine itself
    };

    Lv2Ui (LV2UI_Write_Function write, LV2UI_Controller controller, const HostFeatures& features);
    ~Lv2Ui() override;

    LV2UI_Widget getWidget() const;
    void portEvent (uint32_t portIndex, uint32_t bufferSize, uint32_t format, const void* buffer);
    int idle();

    juce::AudioProcessorEditor* getEditor() const noexcept   { return editor.get(); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void followEditorSize();
    void checkHostTookSize();
    const PortInfo* portForParameter (int juceParameterIndex) const;
    double meterValue (int meterIndex) const;

    /** The window the host embeds: black behind the editor, exactly the editor's scaled size. */
    struct Window : public juce::Component
    {
        void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::black); }
    };

    const Lv2Runtime runtime { Lv2Runtime::User::ui };
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const HostFeatures host;

    std::unique_ptr<BaseProcessor> model;
    std::vector<PortInfo> ports;
    std::map<int, const PortInfo*> portsByParameter;   // JUCE's parameter index to its port
    std::atomic<float> hostGainReduction { 0.0f };
    bool applyingHostValue = false;

    // While the host's window is smaller than ours: idle calls until the next check, and the
    // times the size may still be said again.
    int idlesUntilSizeCheck = 0;
    int sizeAnnouncementsLeft = 0;

    Window window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2Ui)
};

} // namespace TWK::Lv2
