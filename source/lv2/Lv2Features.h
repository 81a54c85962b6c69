#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace TWK::Lv2
{

/** The data of the host's feature with that URI, or nullptr when the host offers none. */
template <typename Data>
Data findFeature (const LV2_Feature* const* features, const char* uri)
{
    if (features != nullptr)
        for (auto* const* f = features; *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return static_cast<Data> ((*f)->data);

    return nullptr;
}

} // namespace TWK::Lv2
