#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TWK
{

/** Tells an X11 host that the window a component fills has exactly the component's size (its
    scale applied): minimum, maximum, base and preferred size all set to it.

    LV2 hosts embed the plug-in's window and size theirs from these hints, falling back to the
    size the window had when it opened; without them a window that opened large never shrinks
    again. Does nothing off X11 or before the component is on the desktop.
*/
void publishFixedWindowSize (juce::Component& component);

} // namespace TWK
