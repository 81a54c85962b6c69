/*
 * Opens the plug-in's editor on the fixture's processor without a host and checks layout,
 * stacking, mouse gestures, menus, meters, accessibility and scaling. A test calls openEditor()
 * first, because the editor pointer is null until then. Input arrives as parameter changes,
 * synthesised mouse events passed straight to handlers, or triggered clicks. Results that travel
 * as messages show up only after pumpMessages(), whereas direct handler calls are checked at once.
 * The CONTROLS table is shared by several tests and serves as layout, parameter list and focus
 * order at the same time.
 */
#include "GuiFixture.h"
#include "ProductInfo.h"
#include "twk_gui/ImageMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace TWK;
using namespace TWK::Test;

namespace
{
// The id is used both as the component ID in the editor and as the parameter ID in the processor,
// so the two must stay the same text. Bounds are x, y, width and height within the editor.
struct Placement { const char* id; juce::Rectangle<int> bounds; };

// The panel's controls from left to right, where the artwork has room for them.
const Placement CONTROLS[] = {
    { "Power", { 30, 33, 88, 51 } },  { "Limit", { 157, 30, 40, 40 } },  { "Link", { 194, 30, 40, 40 } },
    { "Gain", { 242, 33, 74, 74 } },  { "Ratio", { 345, 33, 74, 74 } },  { "Attack", { 447, 33, 74, 74 } },
    { "Release", { 549, 33, 74, 74 } }, { "Output", { 649, 33, 74, 74 } }, { "Ext SC", { 728, 30, 40, 40 } },
};

// Closing a menu delivers its result through the message queue, so the pump has to follow before a
// caller counts windows or relies on the menu's callback having run.
void dismissMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (30);
}
} // namespace

TEST_F (EditorTest, PanelHasItsFixedSizeAndEveryControlInPlace)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1040);
    EXPECT_EQ (editor->getHeight(), 148);

    editor->setSize (600, 400);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1040, 148)) << "a host asking for another size gets this one";
    EXPECT_FALSE (editor->isResizable());

    for (const auto& c : CONTROLS)
    {
        // The lookup goes through direct children by component ID. The ASSERT below stops the test
        // before a missing control would be dereferenced.
        auto* control = editor->findChildWithID (c.id);
        ASSERT_NE (control, nullptr) << c.id;
        EXPECT_EQ (control->getBounds(), c.bounds) << c.id;
        EXPECT_TRUE (control->isVisible()) << c.id;
    }

    EXPECT_EQ (editor->getMeter (0)->getBounds(), juce::Rectangle<int> (770, 52, 110, 29));
    EXPECT_EQ (editor->getMeter (1)->getBounds(), juce::Rectangle<int> (880, 52, 27, 30));
    // The artwork fills the top 119 of the 148 rows. The other 29 form the bar: the logo button
    // starts at 121 and ends at 121 + 27 = 148, the panel's lower edge.
    EXPECT_EQ (editor->getBackground().getBounds(), juce::Rectangle<int> (0, 0, 1040, 119));
    EXPECT_EQ (editor->getLogoButton().getBounds(), juce::Rectangle<int> (2, 121, 171, 27));
    EXPECT_EQ (editor->getSettingsButton().getBounds(), juce::Rectangle<int> (994, 120, 23, 27));
    EXPECT_EQ (editor->getAboutButton().getBounds(), juce::Rectangle<int> (925, 10, 100, 100));
    // Bounds are held by the component itself, so the selector can have a place although it has no
    // parent.
    EXPECT_EQ (editor->getPresetManager().getBounds(), juce::Rectangle<int> (540, 120, 120, 20));
    EXPECT_EQ (editor->getPresetManager().getParentComponent(), nullptr) << "the preset selector is not shown";
    EXPECT_EQ (editor->getAbout().getVersionLabel().getPosition(), juce::Point<int> (900, 15));
    EXPECT_EQ (editor->getAbout().getVersionLabel().getText(),
               "VERSION " + juce::String (ProductInfo::version) + " BUILD " + juce::String (ProductInfo::buildNumber));
}

TEST_F (EditorTest, TheVersionLabelKeepsItsPlaceWhenTheAboutPanelIsLaidOutAgain)
{
    openEditor();
    auto& about = editor->getAbout();
    const auto bounds = about.getBounds();

    // JUCE calls resized() only when the size really changes, so setting the same bounds again
    // would test nothing. Going one pixel narrower and back forces two layouts, and the second
    // must give the original result.
    about.setBounds (bounds.withWidth (bounds.getWidth() - 1));
    about.setBounds (bounds);

    const auto label = about.getVersionLabel().getBounds();
    EXPECT_EQ (label.getPosition(), juce::Point<int> (900, 15));
    // The position alone would not reveal a label that runs past the right or bottom edge of the
    // panel, so its whole rectangle is tested.
    EXPECT_TRUE (about.getLocalBounds().contains (label)) << "the label is cut off at " << label.toString();
}

TEST_F (EditorTest, ChildrenStackFromTheAboutPanelBehindToTheMetersInFront)
{
    openEditor();
    juce::StringArray order;

    // JUCE keeps children from back to front. A child without a component ID is listed by its
    // name, which may be empty as well.
    for (auto* child : editor->getChildren())
        order.add (child->getComponentID().isNotEmpty() ? child->getComponentID() : child->getName());

    const juce::StringArray expected { "About", "", "ImageButton", "ImageButton", "TransparentButton",
                                       "Power", "Limit", "Link", "Ext SC", "Gain", "Ratio", "Attack", "Release", "Output", "", "" };
    EXPECT_EQ (order.joinIntoString ("|"), expected.joinIntoString ("|"));
    // The joined names cannot tell the two image buttons apart, and the background's entry is
    // empty, so these three are also compared by address.
    EXPECT_EQ (editor->getChildComponent (1), &editor->getBackground());
    EXPECT_EQ (editor->getChildComponent (2), &editor->getLogoButton());
    EXPECT_EQ (editor->getChildComponent (3), &editor->getSettingsButton());
}

TEST_F (EditorTest, AboutPanelComesToTheFrontAndAClickSendsItBack)
{
    openEditor();
    auto& about = editor->getAbout();
    EXPECT_EQ (editor->getIndexOfChildComponent (&about), 0) << "behind the background at first";

    // triggerClick() only posts the click, so the order of the children changes once messages are
    // pumped.
    editor->getAboutButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ (editor->getIndexOfChildComponent (&about), editor->getNumChildComponents() - 1);
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 1040, 119)) << "it covers the panel, not the bar";

    // The down position equals the up position and the event is not marked as dragged, which makes
    // this a plain click. The handler is called directly, so no pumping is needed before the
    // check.
    about.mouseUp (mouseAt (about, { 500, 60 }, leftButton, { 500, 60 }));
    EXPECT_EQ (editor->getIndexOfChildComponent (&about), 0);
}

TEST_F (EditorTest, RightClickOnThePanelOpensTheMenuAndALeftClickDoesNot)
{
    openEditor();
    auto& background = editor->getBackground();
    // This point lies on bare artwork: Power ends at x = 30 + 88 = 118, and Limit begins at x =
    // 157.
    const juce::Point<float> spot { 150, 100 };
    // Windows are counted relative to this number, so the test does not depend on what else is on
    // the desktop.
    const int windowsBefore = numDesktopWindows();

    // The event names the background as its component but goes to the editor's handler. The left
    // click comes first, while no menu is open that could hide a wrong result.
    editor->mouseUp (mouseAt (background, spot, leftButton, spot));
    EXPECT_EQ (numDesktopWindows(), windowsBefore);

    editor->mouseUp (mouseAt (background, spot, rightButton, spot));
    EXPECT_EQ (numDesktopWindows(), windowsBefore + 1);
    dismissMenus();
    EXPECT_EQ (numDesktopWindows(), windowsBefore);
}

TEST_F (EditorTest, MenuStillOpenWhenTheEditorClosesIsHarmless)
{
    openEditor();
    const int windowsBefore = numDesktopWindows();
    editor->getSettingsButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ (numDesktopWindows(), windowsBefore + 1);

    // The editor is destroyed while its menu is still on the desktop, so the menu's callback can
    // run only after its owner has gone.
    editor.reset();
    dismissMenus();   // delivers the result to a menu that is gone
    // A menu dismissed without a choice must not cause settings to be written.
    EXPECT_FALSE (home.settingsFile().exists());
}

TEST_F (EditorTest, HostsLearnWhichParameterAControlDrives)
{
    openEditor();

    for (const auto& c : CONTROLS)
    {
        auto* control = editor->findChildWithID (c.id);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (editor->getControlParameterIndex (*control), parameter (c.id).getParameterIndex()) << c.id;
    }

    // Three ways to match no parameter: an empty ID, an ID that no parameter has, and a child of
    // the editor that is not a control. Each must give -1, not the index of some parameter.
    juce::Component unnamed, stranger;
    stranger.setComponentID ("Volume");
    EXPECT_EQ (editor->getControlParameterIndex (unnamed), -1);
    EXPECT_EQ (editor->getControlParameterIndex (stranger), -1);
    EXPECT_EQ (editor->getControlParameterIndex (editor->getBackground()), -1);
}

TEST_F (EditorTest, RightDragOnGainOrOutputMovesTheOtherTheOppositeWay)
{
    // The expected move is in normalised units and applies to the knob that is not dragged. It is
    // zero for the left button, which must leave the other knob alone.
    struct Case { const char* dragged; const char* other; juce::ModifierKeys button; float expectedOtherMove; };
    const Case CASES[] = { { "Gain", "Output", rightButton, -0.2f }, { "Output", "Gain", rightButton, -0.2f },
                           { "Gain", "Output", leftButton, 0.0f } };

    openEditor();

    for (const auto& c : CASES)
    {
        // Both start from the middle in each case, because the case before leaves them apart. The
        // first right drag, for example, ends with Gain at 0.7 and Output at 0.3.
        parameter ("Gain").setValueNotifyingHost (0.5f);
        parameter ("Output").setValueNotifyingHost (0.5f);

        knob (c.dragged).setMouseDragSensitivity (215);
        dragVertically (knob (c.dragged), -43.0f, c.button);   // 43 of 215 pixels: a fifth of the travel

        EXPECT_NEAR (parameter (c.dragged).getValue(), 0.7f, 1.0e-4f) << c.dragged;
        EXPECT_NEAR (parameter (c.other).getValue(), 0.5f + c.expectedOtherMove, 1.0e-4f) << c.dragged << " moves " << c.other;
        EXPECT_FALSE (processor.getParameterLink()->isActive()) << "the link lets go at the release";
    }
}

TEST_F (EditorTest, DoubleClickReturnsAKnobToItsDefault)
{
    struct Case { const char* id; float defaultValue; int frame; };
    const Case CASES[] = { { "Output", 0.611f, 61 }, { "Ratio", 0.0f, 0 } };

    openEditor();

    for (const auto& c : CASES)
    {
        // 0.25 is the default of neither knob, so the double click has to change both the value
        // and the picture.
        parameter (c.id).setValueNotifyingHost (0.25f);
        pumpMessages (20);
        auto& k = knob (c.id);
        EXPECT_EQ (k.getFrameIndex(), 25);

        const auto centre = k.getLocalBounds().getCentre().toFloat();
        k.mouseDoubleClick (mouseAt (k, centre, leftButton, centre, 2));

        EXPECT_NEAR (parameter (c.id).getValue(), c.defaultValue, 1.0e-6f) << c.id;
        // The frame follows the normalised value over 0 to 100: 0.25 gives frame 25, and 0.611
        // gives 61.1, shown as 61. It is read without pumping, so the knob must have redrawn its
        // state within the double click.
        EXPECT_EQ (k.getFrameIndex(), c.frame) << c.id;
    }
}

TEST_F (EditorTest, ControlsFollowTheParametersAndSwitchesShowTheirRows)
{
    openEditor();
    parameter ("Gain").setValueNotifyingHost (1.0f);
    parameter ("Limit").setValueNotifyingHost (1.0f);
    parameter ("Power").setValueNotifyingHost (1.0f);
    parameter ("Ext SC").setValueNotifyingHost (0.0f);
    pumpMessages (20);

    EXPECT_EQ (knob ("Gain").getFrameIndex(), 100);
    EXPECT_EQ (toggle ("Limit").getRow(), 1) << "an inverted switch shows its bottom row while on";
    EXPECT_EQ (toggle ("Power").getRow(), 0) << "the power switch shows its top row while on";
    EXPECT_EQ (toggle ("Ext SC").getRow(), 0);
    EXPECT_EQ (toggle ("Link").getColumn(), 0);

    // Ext SC was set to 0 above, so one click must take it to 1. The click is posted, hence the
    // pump before the parameter is read.
    toggle ("Ext SC").triggerClick();
    pumpMessages (20);
    EXPECT_EQ (parameter ("Ext SC").getValue(), 1.0f) << "a click on a switch reaches its parameter";
}

TEST_F (EditorTest, MeterPassShowsTheEngineAndStartsOnce)
{
    openEditor();
    EXPECT_TRUE (editor->isMeterPassRunning());

    // Power off: the engine reports 1 on both meters, which the inverted pictures show as frame 0.
    parameter ("Power").setValueNotifyingHost (0.0f);
    // prepareToPlay() does not store the rate and block size in JUCE's base class, so they are set
    // first, as a host wrapper does.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (4, 256);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    // Calling the update directly makes the frames below independent of when the running pass next
    // comes round.
    editor->updateMeters();

    auto* gr = dynamic_cast<ImageMeter*> (editor->getMeter (0));
    auto* threshold = dynamic_cast<ImageMeter*> (editor->getMeter (1));
    ASSERT_NE (gr, nullptr);
    ASSERT_NE (threshold, nullptr);
    EXPECT_EQ (gr->getFrameIndex(), 0);
    EXPECT_EQ (threshold->getFrameIndex(), 0);

    // A third meter joins the running pass.
    auto* extra = new Meter();
    editor->addMeter (extra, 2);
    EXPECT_TRUE (editor->isMeterPassRunning());
    EXPECT_EQ (editor->getMeter (2), extra);
}

TEST_F (EditorTest, ScreenReadersHearNamesAndDisplayTexts)
{
    openEditor();
    editor->addToDesktop (0);   // screen readers reach the components of a window
    parameter ("Gain").setValueNotifyingHost (0.5f);
    parameter ("Ext SC").setValueNotifyingHost (1.0f);
    pumpMessages (20);

    for (const auto& c : CONTROLS)
    {
        auto* control = editor->findChildWithID (c.id);
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << c.id;
        EXPECT_EQ (handler->getTitle(), juce::String (c.id));
        ASSERT_NE (handler->getValueInterface(), nullptr) << c.id;
        // The spoken value is compared with the parameter's own text, so a screen reader and the
        // host describe the same setting alike.
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), parameter (c.id).getCurrentValueAsText()) << c.id;
        EXPECT_TRUE (control->getWantsKeyboardFocus()) << c.id;
    }

    EXPECT_EQ (editor->getMeter (0)->getAccessibilityHandler()->getTitle(), "Gain Reduction");
    EXPECT_EQ (editor->getMeter (1)->getAccessibilityHandler()->getTitle(), "Threshold");
    EXPECT_TRUE (editor->getMeter (0)->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString().isNotEmpty());
}

TEST_F (EditorTest, KeyboardFocusVisitsTheControlsInPanelOrder)
{
    openEditor();
    const auto traverser = editor->createKeyboardFocusTraverser();
    juce::StringArray visited;

    // Components without an ID are left out. The order is that of the panel, not of stacking: Ext
    // SC is visited last, although it lies behind Gain in the child list.
    for (auto* component : traverser->getAllComponents (editor.get()))
        if (component->getComponentID().isNotEmpty())
            visited.add (component->getComponentID());

    juce::StringArray expected;

    for (const auto& c : CONTROLS)
        expected.add (c.id);

    EXPECT_EQ (visited.joinIntoString ("|"), expected.joinIntoString ("|"));
}

TEST_F (EditorTest, OpensBeforePreparationAfterReleaseAndWhileAudioRuns)
{
    openEditor();   // never prepared: rate 0
    editor->updateMeters();
    editor.reset();

    processor.setRateAndBufferSizeDetails (44100.0, 128);
    processor.prepareToPlay (44100.0, 128);
    processor.releaseResources();
    openEditor();
    editor->updateMeters();
    editor.reset();

    // The rate and block size set before the first preparation are still in place, so only the
    // preparation is repeated.
    processor.prepareToPlay (44100.0, 128);
    std::atomic<bool> running { true };
    // The thread captures locals and the fixture by reference, so it must be joined before the
    // test returns.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (4, 128);
        juce::MidiBuffer midi;
        // The fixed seed gives the same noise in each run, with samples from -0.5 up to but not
        // including 0.5.
        juce::Random random (7);

        while (running)
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 128; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);

            processor.processBlock (block, midi);
        }
    });

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        openEditor();
        pumpMessages (50);
        editor->updateMeters();
        // EXPECT lets the test carry on to the join. An ASSERT would return from here with the
        // thread still joinable, and destroying such a thread terminates the program.
        EXPECT_GE (editor->getMeter (0)->getValue(), 0.0);
        editor.reset();
    }

    running = false;
    audio.join();
}

TEST_F (EditorTest, SeveralEditorsHaveTheirOwnSettingsAndScaleTogether)
{
    // Declared before its editor, so it is destroyed after it. An editor must not outlive its
    // processor.
    VX3QuillonProcessor second;
    openEditor();
    std::unique_ptr<juce::AudioProcessorEditor> other (second.createEditor());
    auto* otherEditor = dynamic_cast<BaseEditor*> (other.get());
    ASSERT_NE (otherEditor, nullptr);
    EXPECT_NE (&editor->getMenu(), &otherEditor->getMenu());

    // The menu's choice is handed over directly, without opening a menu. The scale it sets is
    // shared by the editors and outlasts them, which is why the fixture puts it back to 1 in
    // TearDown().
    editor->getMenu().handleMenuResult (Menu::uiSizeXXL);

    for (auto* e : { static_cast<BaseEditor*> (editor.get()), otherEditor })
    {
        EXPECT_EQ (e->getWidth(), 1040) << "the panel keeps its own size";
        // Scaling is done by the component's transform, which leaves getWidth() untouched. At a
        // factor of 2 the corner (1040, 148) lands on (2080, 296).
        const auto onScreen = juce::Point<float> (1040.0f, 148.0f).transformedBy (e->getTransform());
        EXPECT_FLOAT_EQ (onScreen.x, 2080.0f);
        EXPECT_FLOAT_EQ (onScreen.y, 296.0f);
    }

    EXPECT_EQ (otherEditor->getMenu().getUiSize(), Menu::uiSizeM) << "the other editor's own record is its own";
}
