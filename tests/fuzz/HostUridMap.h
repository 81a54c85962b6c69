#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <set>
#include <string>

namespace TWK::Fuzz
{

/** A host's URID map: each URI gets its own number, from 1, the same every time it is asked.
    A URI it is told to refuse maps to 0, as a host's map answers when it cannot map one. */
class HostUridMap
{
public:
    LV2_URID map (const char* uri)
    {
        if (refused.count (uri) != 0)
            return 0;

        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    void refuse (const std::string& uri)    { refused.insert (uri); }
    void refuseNone()                       { refused.clear(); }

    const LV2_URID_Map* feature() const noexcept   { return &lv2; }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)   { return static_cast<HostUridMap*> (handle)->map (uri); }

    std::map<std::string, LV2_URID> ids;
    std::set<std::string> refused;
    const LV2_URID_Map lv2 { this, mapUri };
};

} // namespace TWK::Fuzz
