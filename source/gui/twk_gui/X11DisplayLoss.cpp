#if defined (__linux__) || defined (__FreeBSD__) || defined (__NetBSD__) || defined (__OpenBSD__)
 // JUCE's own X connection, to look at it without opening one.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "X11DisplayLoss.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>

 #include <atomic>
 #include <utility>
#endif

namespace TWK
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    using IOErrorHandler = int (*) (::Display*);
    using SetIOErrorHandler = IOErrorHandler (*) (IOErrorHandler);
    using ExitHandler = void (*) (::Display*, void*);
    using SetExitHandler = void (*) (::Display*, ExitHandler, void*);

    /** Xlib's handlers are its own to hand out: ours go in once, for the connection the toolkit
        opened, and the one before ours comes back when the library is unloaded. */
    struct XlibHandlers
    {
        void* library = nullptr;   // held while its global handler points into this library
        SetIOErrorHandler setIOErrorHandler = nullptr;
        IOErrorHandler previous = nullptr;
        std::atomic<::Display*> ours { nullptr };

        ~XlibHandlers();
    };

    XlibHandlers handlers;

    /** Xlib's first call on a broken connection. Its default prints and exits the process; for
        our connection this returns, and Xlib goes on to the exit handler below. Any other
        connection (the host's own) gets what it had before. */
    int onIOError (::Display* display)
    {
        if (display == handlers.ours.load())
            return 0;

        return handlers.previous != nullptr ? handlers.previous (display) : 0;
    }

    /** Called by Xlib where it would otherwise exit: the connection is marked dead and every
        later call on it returns at once. Runs on the toolkit's event thread, inside its callback
        for the connection. */
    void onDisplayLost (::Display* display, void*)
    {
        // The dead connection's descriptor stays readable for good: without this the event
        // loop would call back into Xlib for it on every turn.
        juce::LinuxEventLoop::unregisterFdCallback (juce::X11Symbols::getInstance()->xConnectionNumber (display));

        // Xlib (1.8) takes the display's user lock for this thread before it calls the handlers
        // and, expecting the process to exit, never gives it back: the toolkit's event thread
        // would end holding it, and closing the display at unload would wait for it for good.
        // Unlocking a display nobody holds does nothing.
        juce::X11Symbols::getInstance()->xUnlockDisplay (display);
    }

    XlibHandlers::~XlibHandlers()
    {
        // Our code leaves the process with the library: the handler before ours comes back,
        // unless another has been set since ours, which then stays.
        if (library != nullptr)
        {
            if (const auto current = setIOErrorHandler (previous); current != onIOError)
                setIOErrorHandler (current);

            dlclose (library);
        }
    }

    ::Display* openedDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }
} // namespace

void surviveLossOfDisplay()
{
    auto* display = openedDisplay();

    if (display == nullptr || display == handlers.ours.load())
        return;

    // The same libX11 the toolkit loaded: found, never loaded anew. Held from here on, so
    // that its global handler never outlives the code it points at.
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

    if (x11 == nullptr)
        return;

    // XSetIOErrorExitHandler is Xlib 1.7 and later.
    const auto setExitHandler = reinterpret_cast<SetExitHandler> (dlsym (x11, "XSetIOErrorExitHandler"));
    const auto setIOErrorHandler = reinterpret_cast<SetIOErrorHandler> (dlsym (x11, "XSetIOErrorHandler"));

    if (setExitHandler != nullptr && setIOErrorHandler != nullptr)
    {
        handlers.ours = display;
        setExitHandler (display, onDisplayLost, nullptr);

        // The process-wide handler goes in once; a later display only changes which is ours.
        if (handlers.library == nullptr)
        {
            handlers.library = std::exchange (x11, nullptr);
            handlers.setIOErrorHandler = setIOErrorHandler;
            handlers.previous = setIOErrorHandler (onIOError);
        }
    }

    if (x11 != nullptr)
        dlclose (x11);
}

bool toolkitCanShowWindows()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem == nullptr || windowSystem->getDisplay() != nullptr;
}
#else
void surviveLossOfDisplay() {}
bool toolkitCanShowWindows() { return true; }
#endif

} // namespace TWK
