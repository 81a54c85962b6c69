#pragma once

#include "VX3QuillonEditor.h"
#include "VX3QuillonProcessor.h"
#include "../common/MessagePump.h"
#include "../common/PrivateHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace TWK::Test
{

/** Windows on the desktop: a pop-up menu opens as one. */
inline int numDesktopWindows()
{
    return juce::Desktop::getInstance().getNumComponents();
}

/** A mouse event on a component as the toolkit delivers it, at a point of the component. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                 juce::Point<float> downPosition, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, clicks, dragged);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

/** Presses at the centre of a component, drags by `dy` pixels (up is negative) and releases. */
inline void dragVertically (juce::Component& component, float dy, juce::ModifierKeys button)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto end = centre.translated (0.0f, dy);
    component.mouseDown (mouseAt (component, centre, button, centre));
    component.mouseDrag (mouseAt (component, centre.translated (0.0f, dy * 0.5f), button, centre, 1, true));
    component.mouseDrag (mouseAt (component, end, button, centre, 1, true));
    component.mouseUp (mouseAt (component, end, button, centre, 1, true));
}

/** The editor's knob for a parameter ID. */
inline Knob& findKnob (BaseEditor& editor, const juce::String& id)
{
    for (auto* k : editor.getKnobs())
        if (k->getComponentID() == id)
            return *k;

    throw std::runtime_error ("no knob " + id.toStdString());
}

/** A processor and its editor, as a host has them while the window is open. */
class EditorTest : public ::testing::Test
{
protected:
    void openEditor()
    {
        editor.reset (dynamic_cast<VX3QuillonEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        BaseEditor::setInterfaceScale (1.0f);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.getValueTreeState().getParameter (id);
    }

    Knob& knob (const juce::String& id)
    {
        return findKnob (*editor, id);
    }

    /** Opens the editor on a settings file of exactly these bytes and expects the GUI size it
        applies; closed again, the file must be as it was. */
    void expectSettingsGiveSizeAndStay (const void* bytes, size_t numBytes, Menu::MenuChoice size, const std::string& what)
    {
        home.writeSettings ({});
        ASSERT_TRUE (home.settingsFile().replaceWithData (bytes, numBytes));
        openEditor();
        EXPECT_EQ (editor->getMenu().getUiSize(), size) << what;
        editor.reset();

        juce::MemoryBlock after;
        ASSERT_TRUE (home.settingsFile().loadFileAsData (after));
        EXPECT_EQ (after, juce::MemoryBlock (bytes, numBytes)) << what << ": the file is left as it was";
    }

    void expectSettingsGiveSizeAndStay (const juce::String& text, Menu::MenuChoice size, const std::string& what)
    {
        expectSettingsGiveSizeAndStay (text.toRawUTF8(), text.getNumBytesAsUTF8(), size, what);
    }

    Toggle& toggle (const juce::String& id)
    {
        for (auto* t : editor->getToggles())
            if (t->getComponentID() == id)
                return *t;

        throw std::runtime_error ("no switch " + id.toStdString());
    }

    PrivateHome home;
    VX3QuillonProcessor processor;
    std::unique_ptr<VX3QuillonEditor> editor;
};

} // namespace TWK::Test
