#pragma once

namespace TWK
{

/** Keeps the host alive when the X display the plug-in's toolkit opened goes away.

    JUCE's VST3 client opens a display when the host creates the plug-in, before any editor.
    When that display's server ends (a remote session closed, a virtual display stopped), Xlib's
    default is to exit the whole process: a host that only processes audio, such as a batch
    exporter, would die with it. This has Xlib mark that connection dead instead (the host's own
    connections keep the handling they had), and stops the toolkit's event loop from polling it.
    Does nothing when the toolkit has opened no display (it never opens one here), or with an
    Xlib too old to allow it.
*/
void surviveLossOfDisplay();

/** False only when the toolkit tried to open a display and found none: then there is nowhere
    to show an editor, and a host asking for one gets none. Never opens a display itself. */
bool toolkitCanShowWindows();

} // namespace TWK
