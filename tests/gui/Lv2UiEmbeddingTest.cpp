// The LV2 UI in an XEmbed host that starts watching the UI's window only after the UI has sized
// it, as JUCE's LV2 host does when its events come in late: the host never hears the size, its
// window stays at 1x1 and the panel is hidden inside it, unless the UI says the size again. And
// a host that sizes its window from the UI's requests and hints, as suil's embeddings do.

#include <gtest/gtest.h>

// The host's side talks to the display through JUCE's X symbols, on a connection of its own
// (after the test framework, whose names Xlib's macros would take).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "GuiFixture.h"
#include "Lv2Ui.h"

namespace
{
using namespace TWK;
using namespace TWK::Test;

/** A host's embedding window, 1x1 until the UI's window is configured to another size. */
class LateWatchingHost
{
public:
    LateWatchingHost()
        : display (openDisplay())
    {
        if (display == nullptr)
            return;

        XSetWindowAttributes attributes {};
        const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
        window = x11->xCreateWindow (display, root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent, 0, &attributes);
        x11->xMapWindow (display, window);
        x11->xSync (display, False);
    }

    ~LateWatchingHost()
    {
        if (display != nullptr)
        {
            x11->xDestroyWindow (display, window);
            x11->xCloseDisplay (display);
        }
    }

    /** From now on each configure notice of the UI's window resizes the host's window to it. */
    void watch (::Window uiWindow)
    {
        client = uiWindow;
        x11->xSelectInput (display, client, StructureNotifyMask);
        x11->xSync (display, False);
    }

    void handleEvents()
    {
        x11->xSync (display, False);

        while (x11->xPending (display) > 0)
        {
            XEvent event {};
            x11->xNextEvent (display, &event);

            if (event.type == ConfigureNotify && event.xconfigure.window == client)
            {
                ++configureNotices;
                x11->xResizeWindow (display, window, (unsigned int) event.xconfigure.width, (unsigned int) event.xconfigure.height);
            }
        }

        x11->xSync (display, False);
    }

    juce::Rectangle<int> windowSize() const
    {
        XWindowAttributes attributes {};
        x11->xGetWindowAttributes (display, window, &attributes);
        return { attributes.width, attributes.height };
    }

    static ::Display* openDisplay()
    {
        // JUCE loads Xlib's symbols when its own connection opens.
        juce::XWindowSystem::getInstance();
        return juce::X11Symbols::getInstance()->xOpenDisplay (nullptr);
    }

    juce::X11Symbols* const x11 = juce::X11Symbols::getInstance();
    ::Display* const display;
    ::Window window = 0, client = 0;
    int configureNotices = 0;
};

void ignoreWrites (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

/** A host's ui:resize: the sizes the UI asked for, in order. */
struct ResizeRequests
{
    std::vector<juce::Rectangle<int>> sizes;

    static int request (LV2UI_Feature_Handle handle, int width, int height)
    {
        static_cast<ResizeRequests*> (handle)->sizes.push_back ({ width, height });
        return 0;
    }
};
} // namespace

/** The UI made in the host's 1x1 window, its panel's size already on the display. */
class Lv2UiEmbedding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (host.display, nullptr) << "no X display";

        Lv2::Lv2Ui::HostFeatures features;
        features.parent = reinterpret_cast<void*> (host.window);
        ui = std::make_unique<Lv2::Lv2Ui> (&ignoreWrites, nullptr, features);
        panel = ui->getEditor()->getBounds().withZeroOrigin();
        ASSERT_GT (panel.getWidth(), 1);

        host.x11->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
    }

    ::Window uiWindow() const   { return (::Window) reinterpret_cast<juce::pointer_sized_uint> (ui->getWidget()); }
    std::string hostWindowSize() const   { return host.windowSize().toString().toStdString(); }

    const PrivateHome home { "quillon-lv2-embedding" };
    LateWatchingHost host;
    std::unique_ptr<Lv2::Lv2Ui> ui;
    juce::Rectangle<int> panel;
};

TEST_F (Lv2UiEmbedding, AHostThatMissedTheWindowsSizeHearsItAgain)
{
    host.watch (uiWindow());

    // The host's idle calls, about three seconds of them at a host's usual rate.
    for (int call = 0; call < 200 && host.windowSize() != panel; ++call)
    {
        ui->idle();
        host.handleEvents();
        juce::Thread::sleep (15);
    }

    EXPECT_EQ (hostWindowSize(), panel.toString().toStdString());
}

TEST_F (Lv2UiEmbedding, AHostThatTookTheSizeHearsNothingMore)
{
    // A host that sizes its window from the UI's request, before the first idle call.
    host.x11->xResizeWindow (host.display, host.window, (unsigned int) panel.getWidth(), (unsigned int) panel.getHeight());
    host.watch (uiWindow());

    for (int call = 0; call < 60; ++call)
    {
        ui->idle();
        host.handleEvents();
    }

    EXPECT_EQ (host.configureNotices, 0) << "the window was configured again for a host that had its size";
    EXPECT_EQ (hostWindowSize(), panel.toString().toStdString());
}

TEST (Lv2UiResizing, AGuiSizeChangeIsAskedOfTheHostBothWaysWithNoMinimumToHoldItBack)
{
    // suil's GTK2 embedding (Ardour's) takes a minimum size from the window's hints once and
    // holds its window there: larger panels were cut to the middle, smaller ones left a black
    // margin. The UI asks for each new size and its hints give a maximum and base size only.
    const PrivateHome home { "quillon-lv2-resizing" };
    LateWatchingHost host;
    ASSERT_NE (host.display, nullptr) << "no X display";

    ResizeRequests requests;
    const LV2UI_Resize resize { &requests, &ResizeRequests::request };
    Lv2::Lv2Ui::HostFeatures features;
    features.parent = reinterpret_cast<void*> (host.window);
    features.resize = &resize;
    auto ui = std::make_unique<Lv2::Lv2Ui> (&ignoreWrites, nullptr, features);
    const auto uiWindow = (::Window) reinterpret_cast<juce::pointer_sized_uint> (ui->getWidget());
    ASSERT_FALSE (requests.sizes.empty()) << "the first size was not asked for";
    const auto opened = requests.sizes.back();

    for (const float scale : { 2.0f, 1.0f })
    {
        BaseEditor::setInterfaceScale (scale);
        const auto expected = ui->getEditor()->getBoundsInParent().withZeroOrigin();
        auto* x11 = juce::X11Symbols::getInstance();
        x11->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);

        ASSERT_FALSE (requests.sizes.empty());
        EXPECT_EQ (requests.sizes.back(), expected) << "scale " << scale;

        // WM_NORMAL_HINTS as the host reads it: flags, x, y, width, height, minimum, maximum,
        // increments, aspects, base size, gravity (18 values).
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ (x11->xGetWindowProperty (host.display, uiWindow, XA_WM_NORMAL_HINTS, 0, 18, False, XA_WM_SIZE_HINTS,
                                            &type, &format, &count, &remaining, &data), Success);
        ASSERT_NE (data, nullptr);
        std::vector<long> hints (reinterpret_cast<long*> (data), reinterpret_cast<long*> (data) + count);
        x11->xFree (data);
        ASSERT_GE (hints.size(), 17u);
        EXPECT_EQ (hints[0] & PMinSize, 0) << "a minimum size holds Ardour's window at the first size";
        EXPECT_NE (hints[0] & PMaxSize, 0);
        EXPECT_NE (hints[0] & PBaseSize, 0);
        EXPECT_EQ (juce::Rectangle<int> ((int) hints[7], (int) hints[8]), expected) << "maximum, scale " << scale;
        EXPECT_EQ (juce::Rectangle<int> ((int) hints[15], (int) hints[16]), expected) << "base, scale " << scale;
    }

    EXPECT_EQ (requests.sizes.back(), opened) << "back at the first size";
    EXPECT_GT (requests.sizes[requests.sizes.size() - 2].getWidth(), opened.getWidth()) << "the larger size was asked for";
    ui.reset();
    BaseEditor::setInterfaceScale (1.0f);
}
