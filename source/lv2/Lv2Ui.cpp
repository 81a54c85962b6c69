#if defined (__linux__) || defined (__FreeBSD__) || defined (__NetBSD__) || defined (__OpenBSD__)
 // JUCE's X connection, to tell whether there is a display to open a window on at all.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "Lv2Ui.h"
#include "Lv2Plugin.h"

#include "twk_gui/BaseEditor.h"
#include "twk_gui/X11DisplayLoss.h"
#include "twk_gui/X11SizeHints.h"
#include "VX3QuillonDsp.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace juce
{
// JUCE's Linux message loop: dispatches one message or event, if one is waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace TWK::Lv2
{

namespace
{
    // How often, and how many times, a host that has not taken the window's size hears it
    // again: every tenth idle call (about a sixth of a second at a host's usual rate).
    constexpr int idlesPerSizeCheck = 10;
    constexpr int maxSizeAnnouncements = 8;

} // namespace

Lv2Ui::Lv2Ui (LV2UI_Write_Function writeFunction, LV2UI_Controller hostController, const HostFeatures& features)
    : write (writeFunction),
      controller (hostController),
      host (features),
      model (createLv2Processor())
{
    // The host's UI thread is the editor's message thread: it calls idle() there.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (model == nullptr)
        throw std::runtime_error ("no processor");

   #if JUCE_LINUX || JUCE_BSD
    // Without a display the host gets no UI rather than a window JUCE cannot make.
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        throw std::runtime_error ("no display");
   #endif

    // A display that goes away closes the panel's connection, not the host.
    surviveLossOfDisplay();

    // The processor swallows the first re-selection of its current program, as hosts make one
    // while they start; this one never plays, so that would be the user's first choice from
    // the panel. It is made here, before anything listens.
    model->setCurrentProgram (model->getCurrentProgram());

    ports = buildPortTable (*model);

    for (const auto& port : ports)
        if (port.kind == PortKind::control)
            if (auto* parameter = model->getParameterForIndex (port.parameterIndex))
                portsByParameter[parameter->getParameterIndex()] = &port;

    editor.reset (model->createEditorIfNeeded());

    if (editor == nullptr)
        throw std::runtime_error ("no editor");

    if (auto* baseEditor = dynamic_cast<BaseEditor*> (editor.get()))
        baseEditor->setMeterSource ([this] (int meterIndex) { return meterValue (meterIndex); });

    model->addListener (this);

    window.setOpaque (true);
    window.addAndMakeVisible (*editor);
    followEditorSize();
    window.addToDesktop (0, host.parent);
    window.setVisible (true);
    editor->addComponentListener (this);
    publishFixedWindowSize (*editor);
}

Lv2Ui::~Lv2Ui()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    model->removeListener (this);

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        model->editorBeingDeleted (editor.get());
        editor.reset();
    }

    window.removeFromDesktop();
}

LV2UI_Widget Lv2Ui::getWidget() const
{
    return window.getWindowHandle();
}

//==============================================================================
void Lv2Ui::portEvent (uint32_t portIndex, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr || portIndex >= ports.size())
        return;

    const auto& port = ports[portIndex];
    const float value = *static_cast<const float*> (buffer);

    if (! std::isfinite (value))
        return;

    if (port.kind == PortKind::meterOutput)
    {
        hostGainReduction = value;
        return;
    }

    if (port.kind != PortKind::control)
        return;

    if (auto* parameter = model->getParameterForIndex (port.parameterIndex))
    {
        // The host's value moves the panel's control; it is not sent back.
        const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
        parameter->setValueNotifyingHost (port.scale.positionOf (value));
    }
}

int Lv2Ui::idle()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // A host that made the plug-in before anything of ours had a message queue left JUCE's
    // timer thread unstarted (its start-up message had nowhere to go): this starts it if need
    // be and runs any timer that is due, the panel's repaints and meters among them.
    juce::Timer::callPendingTimersSynchronously();

   #if JUCE_LINUX || JUCE_BSD
    // Everything waiting, and nothing more: the host calls again at its own rate.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }

    // Events the X library has already read off the display's connection (while the panel
    // painted, say) leave nothing there to wake the loop: each source is asked once more, as
    // JUCE's own plug-in clients do from a host's run loop. Keys and clicks are not left waiting.
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
   #endif

    checkHostTookSize();
    return 0;
}

void Lv2Ui::checkHostTookSize()
{
    // An XEmbed host that learns the window's size only from a configure notice it receives
    // after it starts watching the window (JUCE's LV2 host, for one) misses a size that reached
    // the display first: its window stays at 1x1 and the panel is hidden inside it. While the
    // host's window is smaller than ours the size is said again, a few times; once it is not,
    // the host has it and the checks stop.
    if (sizeAnnouncementsLeft <= 0 || --idlesUntilSizeCheck > 0)
        return;

    idlesUntilSizeCheck = idlesPerSizeCheck;

    if (embeddingWindowIsSmaller (window))
    {
        announceWindowSizeAgain (window);
        --sizeAnnouncementsLeft;
    }
    else
    {
        sizeAnnouncementsLeft = 0;
    }
}

//==============================================================================
const PortInfo* Lv2Ui::portForParameter (int juceParameterIndex) const
{
    const auto found = portsByParameter.find (juceParameterIndex);
    return found != portsByParameter.end() ? found->second : nullptr;
}

void Lv2Ui::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    if (applyingHostValue)
        return;

    if (const auto* port = portForParameter (parameterIndex))
    {
        const float portValue = port->scale.valueAt (newValue);
        write (controller, port->index, sizeof (float), 0, &portValue);
    }
}

void Lv2Ui::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (const auto* port = portForParameter (parameterIndex))
        if (host.touch != nullptr && host.touch->touch != nullptr)
            host.touch->touch (host.touch->handle, port->index, true);
}

void Lv2Ui::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (const auto* port = portForParameter (parameterIndex))
        if (host.touch != nullptr && host.touch->touch != nullptr)
            host.touch->touch (host.touch->handle, port->index, false);
}

double Lv2Ui::meterValue (int meterIndex) const
{
    if (host.instance != nullptr)
        if (auto* dsp = host.instance->getProcessor().getDsp())
            return dsp->getMeterValue (meterIndex);

    // Only the host's port is known: the reduction in dB, which the meters show as the engine's
    // readout would.
    return VX3QuillonDsp::readoutForReduction ((double) hostGainReduction.load())[meterIndex];
}

//==============================================================================
void Lv2Ui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        followEditorSize();
}

void Lv2Ui::followEditorSize()
{
    // The editor's size in the window, its scale applied.
    const auto bounds = editor->getBoundsInParent();
    const int width = bounds.getRight(), height = bounds.getBottom();

    if (width <= 0 || height <= 0 || (width == window.getWidth() && height == window.getHeight()))
        return;

    window.setSize (width, height);

    // Hosts size their own window from the request and from the hints, both ways: the hints
    // first, as a host may read them again while it takes the request.
    publishFixedWindowSize (*editor);

    if (host.resize != nullptr && host.resize->ui_resize != nullptr)
        host.resize->ui_resize (host.resize->handle, width, height);

    // The host is checked for the new size from the next idle call on (the first size too: the
    // window opens empty, so this runs before it is shown).
    sizeAnnouncementsLeft = maxSizeAnnouncements;
}

} // namespace TWK::Lv2
