#if defined (__linux__) || defined (__FreeBSD__) || defined (__NetBSD__) || defined (__OpenBSD__)
 // JUCE's own X connection and symbols: the hints must go out on the connection that last
 // resized the window, after it did.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "X11SizeHints.h"

#include <optional>

namespace TWK
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** The component's X window and display, and the size the component takes in it, its scale
        applied (not whatever size the window has now), in device pixels. */
    struct WindowOnDisplay
    {
        ::Display* display = nullptr;
        ::Window window = 0;
        int width = 0, height = 0;
    };

    std::optional<WindowOnDisplay> findWindow (juce::Component& component)
    {
        auto* peer = component.getPeer();
        // Asking without creating keeps a mere size query from opening a display connection.
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
            return std::nullopt;

        // Component bounds are logical units: 400 by 300 at a scale of 1.5 becomes 600 by 450
        // device pixels.
        const auto scale = peer->getPlatformScaleFactor();
        const auto size = component.getBoundsInParent();
        return WindowOnDisplay { windowSystem->getDisplay(), (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                 juce::roundToInt (size.getWidth() * scale), juce::roundToInt (size.getHeight() * scale) };
    }
} // namespace
#endif

void publishFixedWindowSize (juce::Component& component)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto found = findWindow (component);

    if (! found)
        return;

    const auto [display, window, width, height] = *found;
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (auto* hints = x11->xAllocSizeHints())
    {
        // No minimum: suil's GTK2 embedding (Ardour's) pins its window to the first minimum it
        // reads, and no later size the UI asks for gets through.
        hints->flags = PSize | PMaxSize | PBaseSize;
        hints->width = hints->max_width = hints->base_width = width;
        hints->height = hints->max_height = hints->base_height = height;
        x11->xSetWMNormalHints (display, window, hints);
        x11->xFree (hints);
        x11->xFlush (display);
    }
   #else
    juce::ignoreUnused (component);
   #endif
}

bool embeddingWindowIsSmaller (juce::Component& component)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto found = findWindow (component);

    if (! found)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int numChildren = 0;

    if (x11->xQueryTree (found->display, found->window, &root, &parent, &children, &numChildren) == 0)
        return false;

    // Xlib allocates the child list even though just the parent is wanted here.
    if (children != nullptr)
        x11->xFree (children);

    XWindowAttributes attributes {};

    // A parent equal to the root is the screen itself, so nothing embeds the window.
    if (parent == 0 || parent == root || x11->xGetWindowAttributes (found->display, parent, &attributes) == 0)
        return false;

    return attributes.width < found->width || attributes.height < found->height;
   #else
    juce::ignoreUnused (component);
    return false;
   #endif
}

void announceWindowSizeAgain (juce::Component& component)
{
   #if JUCE_LINUX || JUCE_BSD
    if (const auto found = findWindow (component))
    {
        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // A configure request that changes nothing sends no notice: one pixel taller, then back.
        x11->xResizeWindow (found->display, found->window, (unsigned int) found->width, (unsigned int) found->height + 1);
        // For a height of 450 the server sees 451, then 450: the last notice carries the right
        // size.
        x11->xResizeWindow (found->display, found->window, (unsigned int) found->width, (unsigned int) found->height);
        x11->xFlush (found->display);
    }
   #else
    juce::ignoreUnused (component);
   #endif
}

} // namespace TWK
