// The library's two LV2 entry points: the plug-in and its X11 UI. Every call from the host is
// caught here, so no exception of ours ever crosses into the host.

#include "Lv2Features.h"
#include "Lv2Plugin.h"
#include "Lv2Ui.h"
#include "Lv2Uris.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>

namespace TWK::Lv2
{

namespace
{
    // The handle is the very Lv2Plugin pointer that instantiate returned, carried as void*. The
    // cast back is unchecked, so instantiate must go on returning exactly that type, not a base or
    // a wrapper.
    Lv2Plugin* pluginOf (LV2_Handle handle)   { return static_cast<Lv2Plugin*> (handle); }
    Lv2Ui* uiOf (LV2UI_Handle handle)         { return static_cast<Lv2Ui*> (handle); }

    //==============================================================================
    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
    {
        // May be null. The plug-in then still runs, but its mapped ids stay 0, and save and
        // restore answer LV2_STATE_ERR_NO_FEATURE.
        const auto* map = findFeature<const LV2_URID_Map*> (features, LV2_URID__map);

        // A rate that is not a positive number (NaN included) gives no instance.
        if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
            return nullptr;

        try
        {
            // Option keys and types are mapped ids, so without a map the options can't be read and
            // an empty HostOptions stands in. The constructor throws when no processor can be
            // made, which reaches the host as a null handle.
            return new Lv2Plugin (sampleRate, map, map != nullptr ? readHostOptions (features, *map) : HostOptions());
        }
        catch (...)
        {
            return nullptr;
        }
    }

    void connectPort (LV2_Handle h, uint32_t port, void* data)   { pluginOf (h)->connectPort (port, data); }
    // Leaves a start pending: the next run delivers every connected control with a finite value,
    // changed or not, before it processes audio. A run without this call only writes silence.
    void activate (LV2_Handle h)                                   { pluginOf (h)->activate(); }
    void run (LV2_Handle h, uint32_t numSamples)                   { pluginOf (h)->run (numSamples); }
    void deactivate (LV2_Handle h)                                 { pluginOf (h)->deactivate(); }
    void cleanup (LV2_Handle h)                                    { delete pluginOf (h); }

    // Building the state text allocates memory and may throw; the host then gets an error status
    // instead.
    LV2_State_Status save (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
    {
        try { return pluginOf (h)->save (store, handle); }
        catch (...) { return LV2_STATE_ERR_UNKNOWN; }
    }

    LV2_State_Status restore (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
    {
        try { return pluginOf (h)->restore (retrieve, handle); }
        catch (...) { return LV2_STATE_ERR_UNKNOWN; }
    }

    const void* extensionData (const char* uri)
    {
        // Static because the host keeps the pointer after this call returns. The members are
        // filled by position: save first, then restore.
        static const LV2_State_Interface state { save, restore };
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
    }

    //==============================================================================
    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                                LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        Lv2Ui::HostFeatures host;
        // The feature's data is the parent window itself, not a pointer to it, so a window of 0
        // counts as no parent.
        host.parent = findFeature<void*> (features, LV2_UI__parent);
        host.resize = findFeature<const LV2UI_Resize*> (features, LV2_UI__resize);
        host.touch = findFeature<const LV2UI_Touch*> (features, LV2_UI__touch);
        // The host passes on the handle it got from instantiate, so this too relies on that being
        // a plain Lv2Plugin pointer. It is null when the host doesn't offer instance access.
        host.instance = findFeature<Lv2Plugin*> (features, LV2_INSTANCE_ACCESS_URI);

        // No parent window, or no display to open one on: the host gets no UI, and says so.
        if (host.parent == nullptr || write == nullptr || widget == nullptr)
            return nullptr;

        try
        {
            // Owned here until the widget is known to exist, so the early return and an exception
            // both destroy the UI.
            auto ui = std::make_unique<Lv2Ui> (write, controller, host);
            *widget = ui->getWidget();

            if (*widget == nullptr)
                return nullptr;

            // From here the host owns the UI and gives it back through cleanupUi.
            return ui.release();
        }
        catch (...)
        {
            return nullptr;
        }
    }

    void cleanupUi (LV2UI_Handle ui)   { delete uiOf (ui); }

    void portEvent (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        uiOf (ui)->portEvent (port, size, format, buffer);
    }

    const void* uiExtensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle ui) { return uiOf (ui)->idle(); } };
        return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idle : nullptr;
    }
} // namespace

} // namespace TWK::Lv2

//==============================================================================
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using namespace TWK::Lv2;
    // Declared before the descriptor, which keeps a pointer into this string; both are static so
    // that the pointer outlives the call.
    static const std::string uri = pluginUri();
    static const LV2_Descriptor descriptor { uri.c_str(), instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
    // Hosts count up from 0 until they get null: index 0 gives the plug-in, index 1 ends the list.
    return index == 0 ? &descriptor : nullptr;
}

// The UI list is counted separately from the plug-in list, so its single entry is also index 0.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    using namespace TWK::Lv2;
    static const std::string uri = uiUri();
    static const LV2UI_Descriptor descriptor { uri.c_str(), instantiateUi, cleanupUi, portEvent, uiExtensionData };
    return index == 0 ? &descriptor : nullptr;
}
