#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** Tells an X11 host the size of the window a component fills (its scale applied): the
    maximum, base and preferred size all set to it, and no minimum.

    LV2 hosts embed the plug-in's window and size theirs from these hints and from the UI's
    ui:resize requests, falling back to the size the window had when it opened; without the
    hints a window that opened large never shrinks again. A minimum would hold suil's GTK2
    embedding (Ardour's) at the first size for good. Does nothing off X11 or before the
    component is on the desktop.
*/
void publishFixedWindowSize (juce::Component& component);

/** True when the X window that the component's window is embedded in is smaller than the
    component (its scale applied): the host has not taken the window's size. False off X11,
    before the component is on the desktop, or with no parent but the screen. */
bool embeddingWindowIsSmaller (juce::Component& component);

/** Configures the component's window once more at the size it has, so that a host watching the
    window hears that size again. */
void announceWindowSizeAgain (juce::Component& component);

} // namespace TWK
