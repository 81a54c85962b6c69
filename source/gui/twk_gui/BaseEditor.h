#pragma once

#include "About.h"
#include "ClipLamp.h"
#include "ImageButton.h"
#include "Knob.h"
#include "Menu.h"
#include "Meter.h"
#include "PresetManager.h"
#include "Toggle.h"
#include "TransparentButton.h"
#include "twk_base_processor/BaseProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>

namespace TWK
{

/** The maker's editor frame: a fixed-size panel of the background picture's size (drawn at half
    its stored resolution) with a bottom bar holding the logo and the settings button.

    Products add their knobs, switches and meters; the frame binds each knob and switch to its
    parameter, polls the engine's meters every 41 ms, owns the main menu with the user's
    preferences and the about panel, and opens the menu on a right-click.
*/
class BaseEditor : public juce::AudioProcessorEditor,
                   private juce::Timer
{
public:
    explicit BaseEditor (BaseProcessor& processor);
    ~BaseEditor() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    int getControlParameterIndex (juce::Component&) override;

    /** Takes ownership of a knob and binds it to the parameter of that index. */
    void addKnob (Knob* knob, int parameterIndex);

    /** Takes ownership of a switch and binds it to the parameter of that index. */
    void addToggle (Toggle* toggle, int parameterIndex);

    /** Takes ownership of a meter fed by the engine's meter of that index; starts the meter pass. */
    void addMeter (Meter* meter, int meterIndex);

    /** Takes ownership of a lamp lit while the engine's meter of that index is at full scale. */
    void addClipLamp (ClipLamp* lamp, int meterIndex);

    /** Brings the about panel in front of the panel's controls, with keyboard focus. */
    void showAboutPanel();

    /** Sets the interface scale of every open editor of the plug-in in this process; each
        editor's window follows it in every format.
    */
    static void setInterfaceScale (float scale);
    static float getInterfaceScale() noexcept;

    /** The host's own scale for this editor (a high-density display), on top of the interface scale. */
    void setScaleFactor (float newScale) override;

    /** Repaints the whole window the panel sits in, now and once more after the current modal
        clean-up, so what a closed menu or dialog covered is drawn again without waiting for the
        pointer to move.
    */
    void repaintWindow();

    /** Keyboard focus visits the knobs and switches from left to right, as they sit on the panel. */
    void orderKeyboardFocusLeftToRight();

    BaseProcessor& getProcessor() const noexcept                   { return processor; }
    Menu& getMenu() noexcept                                       { return menu; }
    const juce::OwnedArray<Knob>& getKnobs() const noexcept        { return knobs; }
    const juce::OwnedArray<Toggle>& getToggles() const noexcept    { return toggles; }
    Meter* getMeter (int meterIndex) const;
    ClipLamp* getClipLamp (int meterIndex) const;
    About& getAbout() noexcept                                     { return about; }
    TransparentButton& getAboutButton() noexcept                   { return aboutButton; }
    ImageButton& getSettingsButton() noexcept                      { return settingsButton; }
    ImageButton& getLogoButton() noexcept                          { return logoButton; }
    juce::ImageComponent& getBackground() noexcept                 { return background; }
    PresetManager& getPresetManager() noexcept                     { return presetManager; }
    bool isMeterPassRunning() const noexcept                       { return isTimerRunning(); }

    /** One pass over the meters and lamps, as the timer runs it. */
    void updateMeters();

    /** Where the meters read their values, by meter index: the processor's engine unless a
        client gives another (an LV2 UI whose engine runs in the host's plug-in instance). */
    using MeterSource = std::function<double (int meterIndex)>;
    void setMeterSource (MeterSource newSource);

    static constexpr int meterIntervalMs = 1000 / 24;

protected:
    BaseProcessor& processor;
    const int barHeight = 29;
    Menu menu;
    int editorWidth = 0, editorHeight = 0;
    juce::ImageComponent background { "" };
    ImageButton settingsButton { {}, 1, {} };
    TransparentButton aboutButton;
    ImageButton logoButton { {}, 1, {} };
    PresetManager presetManager;
    About about;
    juce::OwnedArray<Knob> knobs;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    juce::OwnedArray<Toggle> toggles;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> toggleAttachments;
    std::map<int, std::unique_ptr<Meter>> meters;          // by meter index
    std::map<int, std::unique_ptr<ClipLamp>> clipLamps;    // by the meter index that lights them
    float hostScale = 1.0f;
    MeterSource meterSource;

private:
    void timerCallback() override;
    void applyScale();
    void publishWindowSizeToLv2Host();
    void keepStandaloneWindowOnScreen();

    /** The accessible title and value text of a control come from its parameter. */
    void describeForAccessibility (juce::Component& control, const juce::String& parameterID);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseEditor)
};

} // namespace TWK
