/*
 * Drives a real editor through its menu, preset box and save dialog, and checks what comes out:
 * item texts and ids, files on disk, opened links and report text. Most tests use the EditorTest
 * fixture, whose home folder stands in for the user's. They open the editor, pass a choice
 * straight to handleMenuResult as if the popup had returned it, then inspect the result. Dialog
 * tests go further and pump the message loop, because dialogs open and answer asynchronously. The
 * report, CPU and atomic file tests need no editor.
 */
#include "GuiFixture.h"
#include "ProductInfo.h"
#include "twk_gui/AtomicTextFile.h"
#include "twk_gui/CpuIdentity.h"
#include "twk_gui/PluginInfoReport.h"
#include "twk_gui/PresetSnapshot.h"
#include "../common/BusLayouts.h"

#include <gtest/gtest.h>

using namespace TWK;
using namespace TWK::Test;

namespace
{
// A flat copy of the popup item fields the tests compare. hasSubMenu only records that a nested
// menu exists; subMenu() below fetches the menu itself.
struct Item { int id; juce::String text; bool ticked; bool isSeparator; bool hasSubMenu; };

// Lists one level of the menu: the iterator does not descend by default, so a nested menu's items
// are missing here and have to be listed by a second call on that submenu. Separators are
// included.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator, item.subMenu != nullptr });
    }

    return items;
}

// The menu keeps ownership of the result, so the pointer is good only while that menu lives. It is
// null both when no item has this text and when the item has no submenu.
const juce::PopupMenu* subMenu (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();

    return nullptr;
}

// Joins the ticked texts with commas, so one comparison also proves that a single item is ticked:
// two ticks would give "Linear,Circular", and none an empty string.
juce::String ticked (const juce::PopupMenu& menu)
{
    juce::StringArray texts;

    for (const auto& item : itemsOf (menu))
        if (item.ticked)
            texts.add (item.text);

    return texts.joinIntoString (",");
}
} // namespace

TEST_F (EditorTest, MainMenuListsItsItemsAndTicksTheLoadedPreferences)
{
    // The file has to be in place before openEditor, since the preferences are read as the editor
    // opens.
    home.writeSettings (R"({"knob_mode": "circular", "knob_sensitivity": "medium", "gui_size": "xl"})");
    openEditor();
    const auto menu = editor->getMenu().createMainMenu();

    juce::StringArray top;

    // Encodes each entry by kind: a submenu becomes "Knob Mode>", a plain item "About...#14" with
    // its id, and a separator "---". Order, kind and id are then checked in one string.
    for (const auto& item : itemsOf (menu))
        top.add (item.isSeparator ? "---" : item.text + (item.hasSubMenu ? ">" : "#" + juce::String (item.id)));

    EXPECT_EQ (top.joinIntoString ("|"), "Knob Mode>|Knob Sensitivity>|GUI Size>|---|Check for Updates...#12|Open Manual...#13"
                                         "|About...#14|---|Plugin/DAW Info...#15|Save Preset...#16");

    struct Expected { const char* name; const char* items; const char* ticked; };
    // Ids run on from one submenu to the next, 1 to 11, and the top level continues with 12 to 16.
    // They must stay distinct across levels because handleMenuResult gets nothing but the number.
    const Expected SUBMENUS[] = {
        { "Knob Mode", "Linear#1|Circular#2", "Circular" },
        { "Knob Sensitivity", "Normal#3|Medium#4|Low#5", "Medium" },
        { "GUI Size", "XS (80%)#6|S (90%)#7|M (100%)#8|L (110%)#9|XL (150%)#10|XXL (200%)#11", "XL (150%)" },
    };

    for (const auto& s : SUBMENUS)
    {
        const auto* sub = subMenu (menu, s.name);
        ASSERT_NE (sub, nullptr) << s.name;
        juce::StringArray texts;

        for (const auto& item : itemsOf (*sub))
            texts.add (item.text + "#" + juce::String (item.id));

        EXPECT_EQ (texts.joinIntoString ("|"), s.items) << s.name;
        EXPECT_EQ (ticked (*sub), s.ticked) << s.name;
    }
}

TEST_F (EditorTest, DismissedMenuChangesNothingAndReChoosingRewrites)
{
    openEditor();
    auto& menu = editor->getMenu();

    // A JUCE popup returns 0 when it is dismissed without a choice, so 0 must neither write the
    // file nor change a preference.
    menu.handleMenuResult (0);
    EXPECT_FALSE (home.settingsFile().exists());
    EXPECT_EQ (menu.getUiSize(), Menu::uiSizeM);

    menu.handleMenuResult (Menu::uiSizeM);   // the ticked item
    ASSERT_TRUE (home.settingsFile().existsAsFile());

    // Empties the file behind the menu's back, so that the key found afterwards can only come from
    // the second choice, although the size itself has not changed.
    home.settingsFile().replaceWithText ("{}");
    menu.handleMenuResult (Menu::uiSizeM);
    EXPECT_TRUE (home.settingsFile().loadFileAsString().contains ("\"gui_size\": \"m\""));
}

TEST_F (EditorTest, AboutItemBringsThePanelToTheFrontWithFocus)
{
    openEditor();
    editor->getMenu().handleMenuResult (Menu::showAbout);
    // JUCE draws children in index order, so the last index is the frontmost component.
    EXPECT_EQ (editor->getIndexOfChildComponent (&editor->getAbout()), editor->getNumChildComponents() - 1);
}

TEST_F (EditorTest, UpdatesAndManualOpenTheRightPlaces)
{
    openEditor();
    auto& menu = editor->getMenu();
    juce::StringArray opened;
    // Both hooks record into one list, which keeps the order across links and files, and return
    // true as a successful launch would. They hold the list by reference, so they must not run
    // after this test body ends.
    menu.launchUrl = [&] (const juce::URL& url) { opened.add ("web " + url.toString (false)); return true; };
    menu.openDocument = [&] (const juce::File& file) { opened.add ("file " + file.getFullPathName()); return true; };

    // The package's copy, in a place of the test's own.
    EXPECT_EQ (menu.systemManual.getFullPathName(), "/usr/share/doc/quillon-vx3/Quillon VX-3.pdf");
    menu.systemManual = home.folder().getChildFile ("usr/share/doc/quillon-vx3/Quillon VX-3.pdf");

    menu.handleMenuResult (Menu::checkForUpdates);
    menu.handleMenuResult (Menu::openManual);   // no manual anywhere: the web page

    // Writing a file does not create its parent folders, so they are made first, here and for the
    // user's copy below.
    menu.systemManual.getParentDirectory().createDirectory();
    menu.systemManual.replaceWithText ("%PDF-1.4");
    menu.handleMenuResult (Menu::openManual);   // the package's copy

    const auto manual = home.folder().getChildFile (".local/share/Tarnwick Audio/Manuals/Quillon VX-3.pdf");
    manual.getParentDirectory().createDirectory();
    manual.replaceWithText ("%PDF-1.4");
    menu.handleMenuResult (Menu::openManual);   // the user's own copy comes first

    // The file must go first, because a directory cannot be created while a plain file has its
    // name.
    manual.deleteFile();
    manual.createDirectory();   // a folder of that name counts too
    menu.handleMenuResult (Menu::openManual);

    // Stops here on a wrong count, before the indexing below. The five entries are the update
    // page, then the manual from the web, the package, the user's file and the user's folder.
    ASSERT_EQ (opened.size(), 5);
    EXPECT_EQ (opened[0], "web https://tarnwickaudio.com/account");
    EXPECT_EQ (opened[1], "web https://tarnwickaudio.com/files/content/products/juniper_rk-20/TarnwickAudio_Quillon VX-3_Manual.pdf");
    EXPECT_EQ (opened[2], "file " + menu.systemManual.getFullPathName());
    EXPECT_EQ (opened[3], "file " + manual.getFullPathName());
    EXPECT_EQ (opened[4], "file " + manual.getFullPathName());
}

//==============================================================================
TEST (PluginInfoReport, ReadsTheLastPreparation)
{
    // The second rate has a fraction to show that the report prints whole hertz: 88200.5 must
    // appear as 88200.
    struct Case { double rate; const char* rateText; };
    const Case CASES[] = { { 44100.0, "44100" }, { 88200.5, "88200" } };

    for (const auto& c : CASES)
    {
        // A fresh processor for each rate, so nothing from the previous preparation can reach the
        // report.
        VX3QuillonProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (layout (2, 2, 2)));
        // A JUCE processor's getSampleRate and getBlockSize return what this call stored.
        // prepareToPlay does not set them itself, so a host makes both calls, and so does the
        // test.
        processor.setRateAndBufferSizeDetails (c.rate, 512);
        processor.prepareToPlay (c.rate, 512);

        // The CPU and host names are passed in, which keeps the expected text independent of the
        // machine. The operating system name is not, so the expectation below asks JUCE for it.
        const auto report = createPluginInfoReport (processor, { "Test CPU @ 1.00GHz", "GenuineTest1" }, "Unknown");
        // The format reads "Undefined" because the processor is constructed directly and not by a
        // plug-in wrapper.
        const auto expected = juce::String ("Plugin: Quillon VX-3\nVersion: ") + ProductInfo::version + " BUILD "
                            + juce::String (ProductInfo::buildNumber) + "\nFormat: Undefined\n\nOS: "
                            + juce::SystemStats::getOperatingSystemName()
                            + " (Test CPU @ 1.00GHz GenuineTest1)\n\nHost: Unknown\n\nChannel Config: 4-2\nBlocksize: 512 Samples\nSamplerate: "
                            + c.rateText + " Hz";
        EXPECT_EQ (report, expected);
    }
}

TEST (CpuIdentity, NamesTheProcessorAsTheSystemReportsIt)
{
   #if JUCE_LINUX
    // The names lscpu shows: the first processor's entries in /proc/cpuinfo.
    auto entry = [] (const juce::String& key)
    {
        // Returns the first match, since the file repeats its keys for each processor. Keys are
        // padded before the colon, hence the trim, and a missing key gives an empty string.
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/cpuinfo").loadFileAsString());

        for (const auto& line : lines)
            if (line.upToFirstOccurrenceOf (":", false, false).trim() == key)
                return line.fromFirstOccurrenceOf (":", false, false).trim();

        return juce::String();
    };

    const auto cpu = CpuIdentity::read();
    // Without this check, a brand that both sides failed to find would pass as two equal empty
    // strings.
    EXPECT_TRUE (cpu.brand.isNotEmpty());
    EXPECT_EQ (cpu.brand, entry ("model name"));
    EXPECT_EQ (cpu.vendor, entry ("vendor_id"));
   #else
    GTEST_SKIP() << "checked against /proc/cpuinfo";
   #endif
}

//==============================================================================
TEST_F (EditorTest, PresetSelectorListsTheFactoryPresetsAndLoadsThePick)
{
    openEditor();
    auto& box = editor->getPresetManager().getPresetBox();

    ASSERT_EQ (box.getNumItems(), 7);
    const char* NAMES[] = { "Default", "GainRider", "Tight", "Punchy", "Smashed", "Presence", "Subtle" };

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (box.getItemText (i), NAMES[i]);
        // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected", which is the
        // state checked next.
        EXPECT_EQ (box.getItemId (i), i + 1);
    }

    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "No preset Selected");

    processor.setCurrentProgram (0);   // the first change before audio is the host's start-up re-selection
    // The synchronous notification runs the box's listeners before the call returns, so the
    // program can be checked at once. Id 4 is program 3, "Punchy".
    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (parameter ("Gain").getValue(), 1.0f) << "Punchy's Gain";

    processor.setCurrentProgram (5);
    EXPECT_EQ (box.getSelectedId(), 4) << "a program chosen by the host leaves the box as it was";
}

TEST_F (EditorTest, SnapshotOfTheDefaultPresetIsElevenCrLfLines)
{
    openEditor();
    const auto text = createPresetSnapshot (*editor);
    // The eleven lines are the title, a blank line and nine parameters. Values are the normalised
    // 0 to 1 ones, and the four switches add On or Off.
    EXPECT_EQ (text, "Preset for Quillon VX-3\r\n\r\nGain: 0.5\r\nRatio: 0\r\nAttack: 0.5\r\nRelease: 0.5\r\nOutput: 0.611\r\n"
                     "Power: 1 On\r\nLimit: 1 On\r\nLink: 1 On\r\nExt SC: 0 Off\r\n");

    // Picked for its many digits: 0.123456789 must come out rounded as 0.123457, while 1.0 below
    // must be written as a bare 1.
    parameter ("Gain").setValueNotifyingHost (0.123456789f);
    parameter ("Ratio").setValueNotifyingHost (1.0f);
    // The snapshot is taken from the editor, so pending messages are delivered before the second
    // one.
    pumpMessages (20);
    const auto changed = createPresetSnapshot (*editor);
    EXPECT_TRUE (changed.contains ("\r\nGain: 0.123457\r\n")) << changed;
    EXPECT_TRUE (changed.contains ("\r\nRatio: 1\r\n")) << changed;
}

TEST (AtomicTextFile, ReplacesAllOfAnExistingFileOrLeavesItWhole)
{
    // createTempFile only picks an unused name; nothing exists on disk until the folder is
    // created.
    const auto folder = juce::File::createTempFile ("quillon-save");
    folder.createDirectory();
    const auto target = folder.getChildFile ("Mine.h");
    // 200 lines of 17 characters make 3400, far more than the new text, so a write that did not
    // replace the whole file would leave a visible tail.
    target.replaceWithText (juce::String::repeatedString ("old preset line\r\n", 200));

    EXPECT_TRUE (replaceFileWithTextAtomically (target, "short\r\n"));
    EXPECT_EQ (target.loadFileAsString(), "short\r\n") << "nothing of the longer old file is left";

    // A folder where the file should go, or a folder that is a plain file: nothing is written.
    EXPECT_FALSE (replaceFileWithTextAtomically (folder, "x"));
    EXPECT_FALSE (replaceFileWithTextAtomically (target.getChildFile ("inside"), "x"));
    EXPECT_EQ (target.loadFileAsString(), "short\r\n");

    if (geteuid() != 0)   // root writes through read-only folders
    {
        // A read-only folder accepts neither a new temporary file nor a rename, though the target
        // itself stays writable. The flag is cleared again before the folder is inspected and
        // deleted.
        folder.setReadOnly (true);
        EXPECT_FALSE (replaceFileWithTextAtomically (target, "new"));
        folder.setReadOnly (false);
        EXPECT_EQ (target.loadFileAsString(), "short\r\n");
    }

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";
    folder.deleteRecursively();
}

//==============================================================================
namespace
{
// Depth-first search below parent, which is not tested itself. A child is tried before its own
// descendants, and null means no match at any depth.
template <typename Type>
Type* findChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

        if (auto* nested = findChildOfType<Type> (*child))
            return nested;
    }

    return nullptr;
}

// The same walk as findChildOfType, but matching the exact button text, so a translated or
// reworded label gives null.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* nested = findButton (*child, text))
            return nested;
    }

    return nullptr;
}

/** The save dialog the menu opened, answered as the user would: a file name and a button. */
void answerSaveDialog (const juce::File& folder, const juce::String& name, const juce::String& buttonText)
{
    // The dialog opens asynchronously and hands out no pointer, so messages run first and it is
    // then found as the current modal component. A failed ASSERT here leaves this helper only; the
    // calling test carries on.
    pumpMessages (50);
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr) << "the save dialog is open";

    auto* browser = findChildOfType<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    // The typed name is taken relative to the browser's root, so both are set to reach the wanted
    // file.
    browser->setRoot (folder);
    browser->setFileName (name);

    auto* button = findButton (*dialog, buttonText);
    ASSERT_NE (button, nullptr) << buttonText.toStdString();
    // triggerClick posts a message instead of clicking at once, so the pump after it is what makes
    // the button act.
    button->triggerClick();
    pumpMessages (80);
}
} // namespace

// Adds an empty Presets folder inside the test's home and an open editor. Skipping in SetUp keeps
// the test body from running, so the editor is not used where a native dialog would appear.
class SavePresetDialog : public EditorTest
{
protected:
    void SetUp() override
    {
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "a desktop's own file dialog (zenity, kdialog) cannot be answered from a test";

        folder = home.folder().getChildFile ("Presets");
        folder.createDirectory();
        openEditor();
    }

    juce::File folder;
};

TEST_F (SavePresetDialog, SaveWritesTheSnapshotUnderTheChosenName)
{
    const auto target = folder.getChildFile ("My Default.h");
    // An existing file makes the dialog ask before replacing it, and its greater length would
    // expose leftovers.
    target.replaceWithText (juce::String::repeatedString ("an older, longer file\n", 100));

    editor->getMenu().handleMenuResult (Menu::savePresetChoice);
    answerSaveDialog (folder, "My Default.h", "Save");

    // Saving over a file asks first; the user confirms.
    auto* question = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (question, nullptr) << "the dialog asks before replacing a file";
    auto* overwrite = findButton (*question, "Overwrite");
    ASSERT_NE (overwrite, nullptr);
    overwrite->triggerClick();

    // Gives the confirmation, the dialog's closing and the write time to run before the file is
    // read.
    pumpMessages (100);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    // A snapshot taken now can stand for the saved one because no parameter changes in between.
    EXPECT_EQ (bytes.toString(), createPresetSnapshot (*editor));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";
}

TEST_F (SavePresetDialog, CancelWritesNothingAndClosingTheEditorWithTheDialogOpenIsHarmless)
{
    editor->getMenu().handleMenuResult (Menu::savePresetChoice);
    answerSaveDialog (folder, "Never.h", "Cancel");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

    editor->getMenu().handleMenuResult (Menu::savePresetChoice);
    pumpMessages (50);
    EXPECT_NE (dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()), nullptr);
    // Destroys the editor while the dialog is still open. The pump that follows gives a late
    // dialog callback its chance to run, which must not reach the destroyed editor or write a
    // file.
    editor.reset();
    pumpMessages (100);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "the dialog closed with the editor";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}
