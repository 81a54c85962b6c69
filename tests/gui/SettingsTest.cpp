/*
 * Checks how the editor takes its preferences from the settings file and how a menu choice writes
 * them back. Tests that read put a file (or a directory, or nothing) in the private home, open the
 * editor, and compare its menu, and in the table-driven cases its knobs and scale as well, with
 * what the content should give. Content has to be in place before the editor opens, since opening
 * is what applies it. Tests that write call the menu's result handler as if an item had been
 * picked, then look at what is on disk. The interface scale is static and outlives an editor, so
 * the fixture's teardown puts it back to 1.
 */
#include "GuiFixture.h"

#include <gtest/gtest.h>

using namespace TWK;
using namespace TWK::Test;

namespace
{
struct SettingsCase
{
    const char* what;
    const char* fileText;   // null: no file
    Menu::MenuChoice mode, sensitivity, size;
    juce::Slider::SliderStyle style;
    // Pixels of drag as the knob reports them, so a larger number means a less sensitive knob: 215
    // for normal, 290 for medium, 370 for low.
    int dragPixels;
    float scale;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside SettingsCase.
// Without it a failing case would be printed as the struct's raw bytes.
void PrintTo (const SettingsCase& c, std::ostream* os)   { *os << c.what; }

// Each key falls back by itself: with the number 3 for the sensitivity, that setting is normal
// while "l" beside it still gives 1.1. Text that is no JSON object gives all three defaults, and
// the words are matched with their letter case, so "XL" counts as unknown.
const SettingsCase SETTINGSCASES[] = {
    { "no file", nullptr, Menu::knobModeLinear, Menu::sensitivityNormal, Menu::uiSizeM, juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.0f },
    { "all three set", R"({"knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "xxl"})",
      Menu::knobModeCircular, Menu::sensitivityLow, Menu::uiSizeXXL, juce::Slider::Rotary, 370, 2.0f },
    { "medium and small", R"({ "gui_size" : "s", "knob_sensitivity" : "medium" })",
      Menu::knobModeLinear, Menu::sensitivityMedium, Menu::uiSizeS, juce::Slider::RotaryHorizontalVerticalDrag, 290, 0.9f },
    { "only gui_size xl", R"({"gui_size": "xl"})", Menu::knobModeLinear, Menu::sensitivityNormal, Menu::uiSizeXL, juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.5f },
    { "empty", "", Menu::knobModeLinear, Menu::sensitivityNormal, Menu::uiSizeM, juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.0f },
    { "not JSON", "knob_mode = circular", Menu::knobModeLinear, Menu::sensitivityNormal, Menu::uiSizeM, juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.0f },
    { "an array", "[]", Menu::knobModeLinear, Menu::sensitivityNormal, Menu::uiSizeM, juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.0f },
    { "wrong letter case", R"({"knob_mode": "Circular", "gui_size": "XL", "knob_sensitivity": "LOW"})",
      Menu::knobModeLinear, Menu::sensitivityNormal, Menu::uiSizeM, juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.0f },
    { "a number for a string", R"({"knob_sensitivity": 3, "gui_size": "l"})",
      Menu::knobModeLinear, Menu::sensitivityNormal, Menu::uiSizeL, juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.1f },
    { "a boolean and a list", R"({"knob_mode": true, "gui_size": ["xxl"], "knob_sensitivity": "medium"})",
      Menu::knobModeLinear, Menu::sensitivityMedium, Menu::uiSizeM, juce::Slider::RotaryHorizontalVerticalDrag, 290, 1.0f },
};
} // namespace

// EditorTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SettingsFileCases : public EditorTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P (SettingsFileCases, OpeningTheEditorAppliesTheFileAndWritesNothing)
{
    const auto& c = GetParam();

    // Null and "" are different cases: null leaves the path without a file, "" makes an empty one.
    if (c.fileText != nullptr)
        home.writeSettings (c.fileText);

    openEditor();
    auto& menu = editor->getMenu();
    EXPECT_EQ (menu.getKnobMode(), c.mode);
    EXPECT_EQ (menu.getKnobSensitivity(), c.sensitivity);
    EXPECT_EQ (menu.getUiSize(), c.size);
    EXPECT_FLOAT_EQ (BaseEditor::getInterfaceScale(), c.scale);

    for (auto* k : editor->getKnobs())
    {
        EXPECT_EQ (k->getSliderStyle(), c.style) << k->getComponentID();
        EXPECT_EQ (k->getMouseDragSensitivity(), c.dragPixels) << k->getComponentID();
    }

    // Closed before the file is looked at, so a write made while closing would be caught too.
    editor.reset();

    if (c.fileText == nullptr)
        EXPECT_FALSE (home.settingsFile().exists()) << "nothing is written until a preference is chosen";
    else
        EXPECT_EQ (home.settingsFile().loadFileAsString(), juce::String (c.fileText)) << "the file is left as it was";
}

// Cases are named by their index in the table, so inserting a row in the middle renames those
// after it.
INSTANTIATE_TEST_SUITE_P (Files, SettingsFileCases, ::testing::ValuesIn (SETTINGSCASES));

// The parser recurses once per level and reads the whole file: such files are refused before it
// runs, read as malformed (the defaults) and left as they are. Just within the limits, a file
// still applies, so the limits cannot be refusing the user's own settings.
TEST_F (EditorTest, AFileTooDeepOrTooLargeGivesTheDefaultsAndIsLeftAlone)
{
    // The object is left open so that each row can add to it and close it.
    const juce::String xl ("{\"gui_size\": \"xl\"");
    struct Case { const char* what; juce::String text; Menu::MenuChoice size; };
    // The outer object counts as a level: 15 brackets inside it make 16 and pass, 16 make 17 and
    // are refused. Brackets in strings don't count, even after an escaped quote or between single
    // quotes. For size, 60 * 1024 spaces plus 18 other characters is 61,458 bytes, below 65,536;
    // 70 * 1024 is above it.
    const Case CASES[] = {
        { "60,000 open brackets", juce::String::repeatedString ("[", 60000), Menu::uiSizeM },
        { "17 levels inside the object", xl + ", \"x\": " + juce::String::repeatedString ("[", 16) + juce::String::repeatedString ("]", 16) + "}", Menu::uiSizeM },
        { "16 levels inside the object", xl + ", \"x\": " + juce::String::repeatedString ("[", 15) + juce::String::repeatedString ("]", 15) + "}", Menu::uiSizeXL },
        { "brackets inside strings", xl + ", \"x\": \"" + juce::String::repeatedString ("[{", 100) + "\\\"\", \"y\": '[['}", Menu::uiSizeXL },
        { "a close before its open", "]" + xl + "}", Menu::uiSizeM },
        { "over 64 KB", xl + juce::String::repeatedString (" ", 70 * 1024) + "}", Menu::uiSizeM },
        { "just under 64 KB", xl + juce::String::repeatedString (" ", 60 * 1024) + "}", Menu::uiSizeXL },
    };

    for (const auto& c : CASES)
        expectSettingsGiveSizeAndStay (c.text, c.size, c.what);
}

// JSON's parser multiplies a number's digits with no check for overflow: a file with a run of
// digits longer than its arithmetic holds is refused before it runs, read as malformed (the
// defaults) and left as it is. Just within the limits, a file still applies.
TEST_F (EditorTest, AFileWithTooLongANumberGivesTheDefaultsAndIsLeftAlone)
{
    const juce::String xl ("{\"gui_size\": \"xl\", \"x\": ");
    struct Case { const char* what; juce::String text; Menu::MenuChoice size; };
    // The limit is on the length of a run of digits, not on the value: 1234567890123 would fit in
    // 64 bits but has 13 digits and is refused, while 12 pass with or without a minus. Exponents
    // have a tighter limit, 4 digits passing and 5 not. Digits inside a string are held to the
    // same 12.
    const Case CASES[] = {
        { "20 digits", xl + "10000000000000000000}", Menu::uiSizeM },
        { "13 digits", xl + "1234567890123}", Menu::uiSizeM },
        { "12 digits", xl + "-123456789012}", Menu::uiSizeXL },
        { "12 digits after a minus and a wide character", xl + "-" + juce::String::fromUTF8 ("\xf4\x8f\xbf\xbf") + "999999999999}", Menu::uiSizeXL },
        { "13 digits after a minus and a wide character", xl + "-" + juce::String::fromUTF8 ("\xf4\x8f\xbf\xbf") + "9999999999999}", Menu::uiSizeM },
        { "a fraction of 13 digits", xl + "0.1234567890123}", Menu::uiSizeM },
        { "an exponent of 5 digits", xl + "1e99999}", Menu::uiSizeM },
        { "an exponent of 10 digits, signed", xl + "1.5E-9999900000}", Menu::uiSizeM },
        { "an exponent of 4 digits", xl + "1.5e-3000}", Menu::uiSizeXL },
        { "13 digits inside a string", xl + "\"1234567890123\"}", Menu::uiSizeM },
        { "12 digits inside a string", xl + "\"123456789012\"}", Menu::uiSizeXL },
    };

    for (const auto& c : CASES)
        expectSettingsGiveSizeAndStay (c.text, c.size, c.what);
}

// The parser's UTF-8 decoder turns stray bytes into characters of their own and reads past a NUL:
// a file that is not UTF-8 text gives the defaults and is left as it is. A byte-order mark is
// UTF-8's own and still applies.
TEST_F (EditorTest, AFileThatIsNotUtf8TextGivesTheDefaultsAndIsLeftAlone)
{
    // A std::string carries its length, so it can hold a NUL and invalid bytes and hand them over
    // unchanged.
    const std::string xl = "{\"gui_size\": \"xl\"";
    struct Case { const char* what; std::string bytes; Menu::MenuChoice size; };
    // B8 is a continuation byte with no lead byte, C0 AF spells "/" (2F) in two bytes instead of
    // one, and E2 82 lacks the last byte of the euro sign. That last row's JSON is already
    // complete, so the bytes after the closing brace count as well.
    const Case CASES[] = {
        { "a NUL, then stray bytes the decoder reads as digits", xl + ", \"x\": [-" + std::string (1, '\0') + std::string (20, '\xb8') + "]}", Menu::uiSizeM },
        { "a stray byte inside a string", xl + ", \"x\": \"\xb8\"}", Menu::uiSizeM },
        { "an overlong form", xl + ", \"x\": \"\xc0\xaf\"}", Menu::uiSizeM },
        { "a character cut short at the end", xl + "}\xe2\x82", Menu::uiSizeM },
        { "UTF-8 beyond ASCII", xl + ", \"x\": \"\xc3\xa9\xe2\x82\xac\"}", Menu::uiSizeXL },
        { "a byte-order mark first", "\xef\xbb\xbf" + xl + "}", Menu::uiSizeXL },
    };

    for (const auto& c : CASES)
        expectSettingsGiveSizeAndStay (c.bytes.data(), c.bytes.size(), c.size, c.what);
}

TEST_F (EditorTest, ADirectoryAtTheSettingsPathGivesTheDefaults)
{
    home.settingsFile().createDirectory();
    openEditor();
    EXPECT_EQ (editor->getMenu().getUiSize(), Menu::uiSizeM);
    EXPECT_EQ (editor->getMenu().getKnobMode(), Menu::knobModeLinear);

    // The save has to cope with the directory too, not just the read at opening.
    editor->getMenu().handleMenuResult (Menu::uiSizeL);
    EXPECT_TRUE (home.settingsFile().isDirectory()) << "a save does not replace the directory";
}

TEST_F (EditorTest, ChoosingAPreferenceWritesAllThreeKeysInOrder)
{
    // The size must survive a change of another preference, the missing knob mode must be written
    // as its default, and the unknown key must go.
    home.writeSettings (R"({"gui_size": "xl", "colour": "green"})");
    openEditor();
    editor->getMenu().handleMenuResult (Menu::sensitivityMedium);

    const auto written = juce::JSON::parse (home.settingsFile().loadFileAsString());
    auto* object = written.getDynamicObject();
    ASSERT_NE (object, nullptr);

    // The set keeps the order in which the parser added the keys, so an index here is a place in
    // the file.
    const auto& properties = object->getProperties();
    ASSERT_EQ (properties.size(), 3) << "only the three preferences are kept";
    EXPECT_EQ (properties.getName (0).toString(), "knob_mode");
    EXPECT_EQ (properties.getName (1).toString(), "knob_sensitivity");
    EXPECT_EQ (properties.getName (2).toString(), "gui_size");
    EXPECT_EQ (properties.getValueAt (0).toString(), "linear");
    EXPECT_EQ (properties.getValueAt (1).toString(), "medium");
    EXPECT_EQ (properties.getValueAt (2).toString(), "xl");
    EXPECT_TRUE (home.settingsFile().loadFileAsString().containsChar ('\n')) << "written over several lines";

    // No temporary file is left beside it.
    EXPECT_EQ (home.settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counting hidden files as well catches a leftover whose name starts with a dot.
    EXPECT_EQ (home.settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (EditorTest, APlainFileWhereTheFolderBelongsIsNeverTouched)
{
    const auto folder = home.settingsFile().getParentDirectory();
    // The plain file can only be created once the folder above it exists.
    folder.getParentDirectory().createDirectory();
    folder.replaceWithText ("the user's own notes");

    openEditor();
    editor->getMenu().handleMenuResult (Menu::knobModeCircular);

    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_EQ (folder.loadFileAsString(), "the user's own notes");
    EXPECT_EQ (editor->getMenu().getKnobMode(), Menu::knobModeCircular) << "the choice holds for this editor";
}

TEST_F (EditorTest, AFailedSaveKeepsThePreviousFile)
{
    home.writeSettings (R"({"knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "s"})");
    const auto before = home.settingsFile().loadFileAsString();
    const auto folder = home.settingsFile().getParentDirectory();

    openEditor();
    // Only the folder is made read-only, which stops files being created or renamed in it. The
    // settings file keeps its own permissions, so a save that wrote straight into it would get
    // through and change the text compared below.
    folder.setReadOnly (true);
    editor->getMenu().handleMenuResult (Menu::knobModeLinear);
    // Restored before the checks, so a failed one cannot leave the folder locked.
    folder.setReadOnly (false);

    if (geteuid() != 0)   // root writes through read-only folders
        EXPECT_EQ (home.settingsFile().loadFileAsString(), before);

    // This holds for root as well: whether the save went through or not, one file remains.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";
}
