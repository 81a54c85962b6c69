// Hosts open and close the panel, make and remove instances, in whatever order their users
// choose and on whatever thread they like: every order must leave the process running. This
// host has no JUCE of its own (the plug-in's is the only one), and shows the UI in a plain X
// window, as an embedding host does; it needs a display.

#include "LilvHost.h"

#include <gtest/gtest.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** The plug-in's UI in a window of our own, idled as hosts idle it. */
class HostedUi
{
public:
    HostedUi (Display* display, void* library)
        : display (display)
    {
        using Entry = const LV2UI_Descriptor* (*) (uint32_t);
        const auto entry = reinterpret_cast<Entry> (dlsym (library, "lv2ui_descriptor"));

        if (entry == nullptr || (descriptor = entry (0)) == nullptr)
            throw std::runtime_error ("no UI descriptor");

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 400, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);

        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (window) };
        features = { &parentFeature, nullptr };

        LV2UI_Widget widget = nullptr;
        handle = descriptor->instantiate (descriptor, QUILLON_LV2_URI, QUILLON_LV2_BUNDLE,
                                          [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                          this, &widget, features.data());

        if (handle == nullptr || widget == nullptr)
            throw std::runtime_error ("the UI did not open");

        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    }

    ~HostedUi()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);

        XDestroyWindow (display, window);
        XFlush (display);
    }

    void runIdle (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            const float level = 0.5f;
            descriptor->port_event (handle, 3, sizeof (float), 0, &level);   // a control moved by the host

            if (idle != nullptr)
                idle->idle (handle);

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

private:
    Display* display;
    Window window {};
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2_Feature parentFeature {};
    std::vector<const LV2_Feature*> features;
};

using Instance = std::unique_ptr<TWK::LilvHost::Session>;

Instance makeInstance()
{
    return std::make_unique<TWK::LilvHost::Session> (QUILLON_LV2_URI, QUILLON_LV2_BUNDLE, 48000.0, 256);
}

/** A few blocks of a loud tone with a control moved: the instance's timers and state in use. */
void play (TWK::LilvHost::Session& session)
{
    session.activate();

    for (int block = 0; block < 6; ++block)
    {
        for (int channel = 0; channel < session.getNumAudioInputs(); ++channel)
            for (int i = 0; i < 256; ++i)
                session.audioInput (channel)[i] = 0.8f * std::sin (0.03f * (float) (block * 256 + i));

        session.setControl ("gain", block % 2 == 0 ? 12.0f : -7.0f);
        session.run (256);
    }

    session.restoreState (session.saveState());
    session.deactivate();
}

class Lv2Teardown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            GTEST_SKIP() << "no X display: the UI cannot open";

        // The library lilv loads for the first instance, opened again by path for its UI entry.
        keepAlive = makeInstance();
        library = dlopen (keepAlive->libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE (library, nullptr) << dlerror();
    }

    void TearDown() override
    {
        keepAlive.reset();

        if (library != nullptr)
            dlclose (library);

        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
    void* library = nullptr;
    Instance keepAlive;   // holds the library loaded while the test opens UIs
};
} // namespace

TEST_F (Lv2Teardown, PanelOpenedAndClosedThenInstancesPlayAndGo)
{
    // What crashed a host: the panel shown and closed, audio processed, then the instance made
    // before the panel removed after another instance had been made.
    auto first = makeInstance();
    play (*first);

    {
        HostedUi ui (display, library);
        ui.runIdle (20);
    }

    play (*first);
    auto second = makeInstance();
    play (*second);
    first.reset();
    play (*second);
    second.reset();
    keepAlive.reset();

    auto third = makeInstance();
    play (*third);
}

TEST_F (Lv2Teardown, InstancesGoWhileThePanelIsOpenAndOnOtherThreads)
{
    auto ui = std::make_unique<HostedUi> (display, library);
    ui->runIdle (10);

    // Made and removed on a thread of the host's while the panel idles on this one.
    for (int round = 0; round < 3; ++round)
    {
        Instance instance;
        std::thread maker ([&] { instance = makeInstance(); play (*instance); });
        maker.join();
        ui->runIdle (5);
        std::thread remover ([&] { instance.reset(); });
        remover.join();
        ui->runIdle (5);
    }

    // The panel closed while an instance lives; that instance removed last, on another thread.
    auto last = makeInstance();
    play (*last);
    ui.reset();
    keepAlive.reset();
    std::thread remover ([&] { play (*last); last.reset(); });
    remover.join();

    // And everything again from nothing: a new panel and instance after the runtime went.
    auto again = makeInstance();
    HostedUi second (display, library);
    second.runIdle (10);
    play (*again);
}
