// A saved state as an LV2 host hands it back: the value of the plug-in's state property, of any
// type and any bytes, through the state extension's restore.

#include "FuzzSupport.h"
#include "HostUridMap.h"
#include "Lv2Plugin.h"
#include "Lv2Uris.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <string>

namespace
{
/** The host's side of one restore: the property it holds, if any. */
struct StoredProperty
{
    const void* value = nullptr;
    size_t size = 0;
    uint32_t type = 0;
};

const void* retrieve (LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto* property = static_cast<const StoredProperty*> (handle);
    *size = property->size;
    *type = property->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return property->value;
}

LV2_State_Status store (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
{
    static_cast<std::string*> (handle)->assign (static_cast<const char*> (value), size);
    return LV2_STATE_SUCCESS;
}

struct Harness
{
    TWK::Fuzz::HostUridMap map;
    TWK::Lv2::Lv2Plugin plugin { 48000.0, map.feature(), {} };
    const LV2_URID atomString = map.map (LV2_ATOM__String), atomChunk = map.map (LV2_ATOM__Chunk);
    std::string defaults;

    Harness()   { plugin.save (store, &defaults); }
};

Harness& harness()
{
    // Made once and kept: an instance per input would spend the run building processors.
    static auto* const h = new Harness();
    return *h;
}

LV2_State_Status restore (const StoredProperty& property)
{
    return harness().plugin.restore (retrieve, const_cast<StoredProperty*> (&property));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = harness();
    TWK::Fuzz::InputBytes input (data, size);

    // Mostly a string, as the plug-in stores it; sometimes another type or no property at all.
    const auto kind = input.byte();
    const auto value = input.rest();   // exactly as long as the host says, so reading past it is caught

    StoredProperty property;
    property.value = kind % 8 == 7 ? nullptr : value.data();
    property.size = value.size();
    property.type = kind % 8 == 6 ? h.atomChunk : kind % 8 == 5 ? (uint32_t) kind : h.atomString;

    TWK_FUZZ_CHECK (restore ({ h.defaults.c_str(), h.defaults.size(), h.atomString }) == LV2_STATE_SUCCESS);
    const auto status = restore (property);
    TWK_FUZZ_CHECK (status == LV2_STATE_SUCCESS || status == LV2_STATE_ERR_UNKNOWN || status == LV2_STATE_ERR_BAD_TYPE
                    || status == LV2_STATE_ERR_NO_PROPERTY);

    for (auto* parameter : h.plugin.getProcessor().getParameters())
    {
        const auto v = parameter->getValue();
        TWK_FUZZ_CHECK (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
    }

    // Whatever was restored, what the plug-in saves now restores again.
    std::string saved;
    TWK_FUZZ_CHECK (h.plugin.save (store, &saved) == LV2_STATE_SUCCESS);
    TWK_FUZZ_CHECK (restore ({ saved.c_str(), saved.size(), h.atomString }) == LV2_STATE_SUCCESS);
    return 0;
}
