/*
 * Builds the editor's pop-up menu, carries out the chosen item and keeps three preferences: knob
 * mode, knob sensitivity and interface size. A choice runs from show through handleMenuResult to a
 * setter, which applies it and records its text in the settings object; saveSettings then writes
 * that object out. loadSettings feeds stored text to the same setters without writing. The tables
 * below tie item ID, stored text, label and effect together. Pop-up and dialog answers arrive
 * later, so their callbacks check that their target still exists.
 */
#include "Menu.h"
#include "AtomicTextFile.h"
#include "BaseEditor.h"
#include "PluginInfoReport.h"
#include "PresetSnapshot.h"
#include "ProductInfo.h"
#include "SettingsFile.h"

namespace TWK
{

namespace
{
    const juce::Identifier knobModeKey ("knob_mode");
    const juce::Identifier knobSensitivityKey ("knob_sensitivity");
    const juce::Identifier guiSizeKey ("gui_size");

    // One interface size: the menu item's ID, the text kept in the settings file, the label and
    // the scale. Changing a stored text makes files that hold the old one load as the default
    // size.
    struct SizeChoice
    {
        Menu::MenuChoice choice;
        const char* stored;
        const char* itemText;
        float scale;
    };

    // Note the steps: "l" is 110 % but "xl" 150 % and "xxl" 200 %.
    const SizeChoice SIZECHOICES[] = {
        { Menu::uiSizeXS,  "xs",  "XS (80%)",   0.8f },
        { Menu::uiSizeS,   "s",   "S (90%)",    0.9f },
        { Menu::uiSizeM,   "m",   "M (100%)",   1.0f },
        { Menu::uiSizeL,   "l",   "L (110%)",   1.1f },
        { Menu::uiSizeXL,  "xl",  "XL (150%)",  1.5f },
        { Menu::uiSizeXXL, "xxl", "XXL (200%)", 2.0f },
    };

    struct SensitivityChoice
    {
        Menu::MenuChoice choice;
        const char* stored;
        const char* itemText;
        int dragPixels;   // drag distance for the whole knob travel: "normal" is the shortest
    };

    const SensitivityChoice SENSITIVITYCHOICES[] = {
        { Menu::sensitivityNormal, "normal", "Normal", 215 },
        { Menu::sensitivityMedium, "medium", "Medium", 290 },
        { Menu::sensitivityLow,    "low",    "Low",    370 },
    };

    // These pick rows by position, so inserting or reordering rows must keep them on the intended
    // ones: index 2 is the third size.
    const auto& defaultSize = SIZECHOICES[2];                 // "m", 100 %
    const auto& defaultSensitivity = SENSITIVITYCHOICES[0];   // "normal"

    /** The row of a choice table for a choice, or `fallback` when the table has none. */
    template <typename Row, size_t size>
    const Row& rowFor (const Row (&table)[size], Menu::MenuChoice choice, const Row& fallback)
    {
        for (const auto& row : table)
            if (row.choice == choice)
                return row;

        return fallback;
    }

    /** The row whose text in the settings file is `stored`, compared exactly, or `fallback`. */
    template <typename Row, size_t size>
    const Row& rowStoredAs (const Row (&table)[size], const juce::String& stored, const Row& fallback)
    {
        for (const auto& row : table)
            if (stored == row.stored)
                return row;

        return fallback;
    }

    const char* const updatesPage = "https://tarnwickaudio.com/account";
    const char* const manualDownloadPrefix = "https://tarnwickaudio.com/files/content/products/juniper_rk-20/TarnwickAudio_";

    /** Where a per-user install puts the manual: the user's data folder (~/.local/share) stands in
        for the system's applications folder, which needs no administrator rights to write.
    */
    juce::File localManual()
    {
        // An unset variable and a relative path both fail the absolute-path test and take the
        // fallback folder.
        auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

        if (! juce::File::isAbsolutePath (dataHome))
            dataHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share").getFullPathName();

        return juce::File (dataHome).getChildFile ("Tarnwick Audio").getChildFile ("Manuals")
                                    .getChildFile (juce::String (ProductInfo::name) + ".pdf");
    }
} // namespace

// BaseEditor declares its menu ahead of its knobs, so only the reference is kept here and the
// editor must not be used yet. The settings object starts empty until the setters fill it.
Menu::Menu (BaseEditor& owner)
    : launchUrl ([] (const juce::URL& url) { return url.launchInDefaultBrowser(); }),
      openDocument ([] (const juce::File& file) { return file.startAsProcess(); }),
      systemManual (juce::File (ProductInfo::systemManualFolder).getChildFile (juce::String (ProductInfo::name) + ".pdf")),
      editor (owner),
      settings (new juce::DynamicObject()),
      settingsPath (SettingsFile::defaultLocation().getFullPathName())
{
}

Menu::~Menu() = default;

//==============================================================================
float Menu::scaleFactorFor (MenuChoice choice)
{
    // A choice from another group falls back to the default row, so knobModeLinear gives 1.0.
    return rowFor (SIZECHOICES, choice, defaultSize).scale;
}

int Menu::dragPixelsFor (MenuChoice choice)
{
    return rowFor (SENSITIVITYCHOICES, choice, defaultSensitivity).dragPixels;
}

// Must run after the knobs are added, since the setters reach only knobs the editor already holds.
// Unrecognised text ends as the default: a stored "huge" matches no row and gives "m", scale 1.0.
void Menu::loadSettings()
{
    const auto stored = SettingsFile::read (juce::File (settingsPath));

    const auto mode = SettingsFile::readString (stored, knobModeKey, "linear");
    const auto sensitivity = SettingsFile::readString (stored, knobSensitivityKey, "normal");
    const auto size = SettingsFile::readString (stored, guiSizeKey, "m");

    // Each setter also refills the settings object, so a later save writes all three preferences
    // even if the user changed just one.
    setKnobMode (mode == "circular" ? knobModeCircular : knobModeLinear);
    setKnobSensitivity (rowStoredAs (SENSITIVITYCHOICES, sensitivity, defaultSensitivity).choice);
    setUiSize (rowStoredAs (SIZECHOICES, size, defaultSize).choice);
}

void Menu::setKnobMode (MenuChoice choice)
{
    knobMode = choice == knobModeCircular ? knobModeCircular : knobModeLinear;
    // Rotary follows the pointer's angle around the knob's centre, while the other style turns
    // horizontal and vertical movement into value.
    const auto style = knobMode == knobModeCircular ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag;

    // Knobs styled LinearVertical keep their own drag style in either mode.
    for (auto* knob : editor.getKnobs())
        if (knob->getSliderStyle() != juce::Slider::LinearVertical)
            knob->setSliderStyle (style);

    settings->setProperty (knobModeKey, knobMode == knobModeCircular ? "circular" : "linear");
}

void Menu::setKnobSensitivity (MenuChoice choice)
{
    // The row's own choice is kept rather than the argument, so an unknown choice leaves the menu
    // ticking "Normal".
    const auto& row = rowFor (SENSITIVITYCHOICES, choice, defaultSensitivity);
    knobSensitivity = row.choice;

    for (auto* knob : editor.getKnobs())
        knob->setMouseDragSensitivity (row.dragPixels);

    settings->setProperty (knobSensitivityKey, row.stored);
}

void Menu::setUiSize (MenuChoice choice)
{
    const auto& row = rowFor (SIZECHOICES, choice, defaultSize);
    uiSize = row.choice;
    // The scale is shared by the process, so this resizes the other open editors too.
    BaseEditor::setInterfaceScale (row.scale);
    settings->setProperty (guiSizeKey, row.stored);
}

// The setters change only the object in memory; this step puts it on disk, and handleMenuResult
// runs it after each preference change.
void Menu::saveSettings()
{
    SettingsFile::write (juce::File (settingsPath), juce::var (settings.get()));
}

//==============================================================================
juce::PopupMenu Menu::createMainMenu() const
{
    // Item IDs are the MenuChoice values and come back in handleMenuResult. JUCE reports 0 for a
    // menu closed without a choice, so no item may use it.
    juce::PopupMenu modeMenu, sensitivityMenu, sizeMenu;
    modeMenu.addItem (knobModeLinear, "Linear", true, knobMode == knobModeLinear);
    modeMenu.addItem (knobModeCircular, "Circular", true, knobMode == knobModeCircular);

    // Items come from the tables, so a new row appears by itself, but its ID also needs a case in
    // handleMenuResult.
    for (const auto& s : SENSITIVITYCHOICES)
        sensitivityMenu.addItem (s.choice, s.itemText, true, knobSensitivity == s.choice);

    for (const auto& s : SIZECHOICES)
        sizeMenu.addItem (s.choice, s.itemText, true, uiSize == s.choice);

    juce::PopupMenu menu;
    menu.addSubMenu ("Knob Mode", modeMenu);
    menu.addSubMenu ("Knob Sensitivity", sensitivityMenu);
    menu.addSubMenu ("GUI Size", sizeMenu);
    menu.addSeparator();
    menu.addItem (checkForUpdates, "Check for Updates...");
    menu.addItem (openManual, "Open Manual...");
    menu.addItem (showAbout, "About...");
    menu.addSeparator();
    menu.addItem (showPluginInfo, "Plugin/DAW Info...");
    menu.addItem (savePresetChoice, "Save Preset...");
    return menu;
}

void Menu::show()
{
    // The pop-up can outlive the editor (a host closes the window while it is open): the
    // result is dropped once the menu is gone.
    createMainMenu().showMenuAsync (juce::PopupMenu::Options(),
                                    [weakThis = juce::WeakReference<Menu> (this)] (int result)
                                    {
                                        if (auto* menu = weakThis.get())
                                        {
                                            // The repaint also runs for a dismissed menu, whose
                                            // result 0 then lands in the default case.
                                            menu->editor.repaintWindow();
                                            menu->handleMenuResult (result);
                                        }
                                    });
}

void Menu::handleMenuResult (int itemId)
{
    switch (itemId)
    {
        case knobModeLinear:
        case knobModeCircular:
            setKnobMode ((MenuChoice) itemId);
            saveSettings();
            break;

        case sensitivityNormal:
        case sensitivityMedium:
        case sensitivityLow:
            setKnobSensitivity ((MenuChoice) itemId);
            saveSettings();
            break;

        case uiSizeXS:
        case uiSizeS:
        case uiSizeM:
        case uiSizeL:
        case uiSizeXL:
        case uiSizeXXL:
            setUiSize ((MenuChoice) itemId);
            saveSettings();
            break;

        case checkForUpdates:   launchUrl (juce::URL (updatesPage)); break;
        case openManual:        openManualOrWebPage(); break;
        case showAbout:         editor.showAboutPanel(); break;
        case showPluginInfo:    showPluginInfoReport(); break;
        case savePresetChoice:  savePreset(); break;
        default:                break;
    }
}

//==============================================================================
void Menu::openManualOrWebPage()
{
    // The user's own copy first, then the one the Debian package installs.
    for (const auto& manual : { localManual(), systemManual })
    {
        // The first copy found ends the search, so a manual in the user's folder hides the system
        // one, and the web page is reached only when neither exists.
        if (manual.exists())
        {
            openDocument (manual);
            return;
        }
    }

    launchUrl (juce::URL (manualDownloadPrefix + juce::String (ProductInfo::name) + "_Manual.pdf"));
}

void Menu::showPluginInfoReport()
{
    const auto report = createPluginInfoReport (editor.getProcessor(), CpuIdentity::read(),
                                                juce::PluginHostType().getHostDescription());

    // The call returns at once and the box may still be open when the editor goes, hence the
    // SafePointer. The callback ignores which button closed it.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, ProductInfo::name, report,
                                            {}, &editor,
                                            juce::ModalCallbackFunction::create (
                                                [safeEditor = juce::Component::SafePointer<BaseEditor> (&editor)] (int)
                                                {
                                                    if (safeEditor != nullptr)
                                                        safeEditor->repaintWindow();
                                                }));
}

void Menu::savePreset()
{
    // A member holds the chooser because launchAsync returns at once and destroying the chooser
    // would close the dialog. Another save replaces the previous chooser.
    presetChooser = std::make_unique<juce::FileChooser> ("Save Preset...",
                                                         juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                         "*.h");

    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

    // The chooser belongs to the menu and closes with it, so its result never reaches a
    // destroyed editor; the weak reference covers a result already queued.
    presetChooser->launchAsync (flags, [weakThis = juce::WeakReference<Menu> (this)] (const juce::FileChooser& chooser)
    {
        if (auto* menu = weakThis.get())
        {
            menu->editor.repaintWindow();
            const auto file = chooser.getResult();

            // A cancelled dialog yields a default File, and nothing is written.
            if (file != juce::File())
                menu->writePresetSnapshot (file);
        }
    });
}

void Menu::writePresetSnapshot (const juce::File& file)
{
    // The snapshot is made here, once a file is chosen, and not when the dialog opens.
    replaceFileWithTextAtomically (file, createPresetSnapshot (editor));
}

} // namespace TWK
