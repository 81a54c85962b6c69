#if defined (__linux__) || defined (__FreeBSD__) || defined (__NetBSD__) || defined (__OpenBSD__)
 // JUCE's own X connection and symbols: the hints must go out on the connection that last
 // resized the window, after it did.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "X11SizeHints.h"

namespace TWK
{

void publishFixedWindowSize (juce::Component& component)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    // The size the component takes in the window, its scale applied, not whatever size the
    // window has now; in device pixels.
    const auto scale = peer->getPlatformScaleFactor();
    const auto size = component.getBoundsInParent();
    const int width = juce::roundToInt (size.getWidth() * scale);
    const int height = juce::roundToInt (size.getHeight() * scale);

    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = windowSystem->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (auto* hints = x11->xAllocSizeHints())
    {
        hints->flags = PSize | PMinSize | PMaxSize | PBaseSize;
        hints->width = hints->min_width = hints->max_width = hints->base_width = width;
        hints->height = hints->min_height = hints->max_height = hints->base_height = height;
        x11->xSetWMNormalHints (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), hints);
        x11->xFree (hints);
        x11->xFlush (display);
    }
   #else
    juce::ignoreUnused (component);
   #endif
}

} // namespace TWK
