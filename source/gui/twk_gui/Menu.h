#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace TWK
{

class BaseEditor;

/** The editor's main menu and the owner of the user's interface preferences.

    Each editor has its own menu and so its own copy of the preferences, read from the settings
    file when the editor is created and written back whenever the user picks one of them.
*/
class Menu
{
public:
    /** Item ids of the main menu, and the stored values of the three preferences. */
    enum MenuChoice
    {
        knobModeLinear = 1,
        knobModeCircular = 2,
        sensitivityNormal = 3,
        sensitivityMedium = 4,
        sensitivityLow = 5,
        uiSizeXS = 6,
        uiSizeS = 7,
        uiSizeM = 8,
        uiSizeL = 9,
        uiSizeXL = 10,
        uiSizeXXL = 11,
        checkForUpdates = 12,
        openManual = 13,
        showAbout = 14,
        showPluginInfo = 15,
        savePresetChoice = 16
    };

    explicit Menu (BaseEditor& owner);
    virtual ~Menu();

    /** Reads the settings file and applies its three preferences; writes nothing. */
    void loadSettings();

    void setKnobMode (MenuChoice choice);
    void setKnobSensitivity (MenuChoice choice);
    void setUiSize (MenuChoice choice);

    /** Writes all three preferences to the settings file. */
    void saveSettings();

    /** Opens the main menu at the mouse; the choice arrives later on the message thread. */
    void show();

    /** The main menu as it would open now, ticks included. */
    juce::PopupMenu createMainMenu() const;

    /** Acts on a menu result; 0 (dismissed) and unknown ids do nothing. */
    void handleMenuResult (int itemId);

    /** Writes a snapshot of the current control values to a file the user chooses. */
    void savePreset();

    MenuChoice getKnobMode() const noexcept          { return knobMode; }
    MenuChoice getKnobSensitivity() const noexcept   { return knobSensitivity; }
    MenuChoice getUiSize() const noexcept            { return uiSize; }

    /** The scale factor behind a GUI size choice. */
    static float scaleFactorFor (MenuChoice uiSizeChoice);

    /** Pixels of drag for the whole knob travel at a sensitivity choice. */
    static int dragPixelsFor (MenuChoice sensitivityChoice);

    /** How the menu reaches the desktop: a browser for web pages, the default application for
        files. Replaceable so that the commands can be checked without launching anything.
    */
    std::function<bool (const juce::URL&)> launchUrl;
    std::function<bool (const juce::File&)> openDocument;

    /** The manual a system-wide install provides, tried after the user's own copy and before
        the web page. Replaceable so that the lookup can be checked without installing it.
    */
    juce::File systemManual;

private:
    BaseEditor& editor;
    MenuChoice knobMode = knobModeLinear;
    MenuChoice knobSensitivity = sensitivityNormal;
    MenuChoice uiSize = uiSizeM;
    juce::DynamicObject::Ptr settings;
    juce::String settingsPath;

    std::unique_ptr<juce::FileChooser> presetChooser;

    void showPluginInfoReport();
    void openManualOrWebPage();
    void writePresetSnapshot (const juce::File& file);

    JUCE_DECLARE_WEAK_REFERENCEABLE (Menu)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
};

} // namespace TWK
