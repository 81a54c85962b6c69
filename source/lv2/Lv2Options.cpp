/*
 * Turns the options a host passes at instantiation into the block length the plug-in prepares for.
 * readHostOptions walks the host's list, has readNumericOption convert each instance option to a
 * double, and files it by key. chooseBlockLength then picks one length from the result. Types and
 * keys are compared as URIDs from the host's own map, so the same map must serve throughout.
 */
#include "Lv2Options.h"
#include "Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace TWK::Lv2
{

namespace
{
    template <typename Value>
    double read (const void* value)
    {
        Value v;
        std::memcpy (&v, value, sizeof v);   // the host's buffer need not be aligned for it
        return (double) v;
    }

    bool isKey (const LV2_Options_Option& option, const LV2_URID_Map& map, const char* uri)
    {
        return option.key == map.map (map.handle, uri);
    }
} // namespace

std::optional<double> readNumericOption (const LV2_Options_Option& option, const LV2_URID_Map& map)
{
    if (option.value == nullptr)
        return {};

    const auto type = option.type;
    const auto size = option.size;
    auto is = [&map, type] (const char* uri) { return type == map.map (map.handle, uri); };

    std::optional<double> value;

    // Type and size must both match before anything is read, so a copy never runs past the size
    // the host declared.
    if (is (LV2_ATOM__Int) && size == sizeof (int32_t))        value = read<int32_t> (option.value);
    else if (is (LV2_ATOM__Int) && size == sizeof (int64_t))   value = read<int64_t> (option.value);
    else if (is (LV2_ATOM__Long) && size == sizeof (int64_t))  value = read<int64_t> (option.value);
    else if (is (LV2_ATOM__Float) && size == sizeof (float))   value = read<float> (option.value);
    else if (is (LV2_ATOM__Double) && size == sizeof (double)) value = read<double> (option.value);

    if (value.has_value() && ! std::isfinite (*value))
        return {};

    return value;
}

HostOptions readHostOptions (const LV2_Feature* const* features, const LV2_URID_Map& map)
{
    HostOptions result;
    const auto* options = findFeature<const LV2_Options_Option*> (features, LV2_OPTIONS__options);

    // The list ends with an option whose key and value are both empty.
    for (auto* option = options; option != nullptr && (option->key != 0 || option->value != nullptr); ++option)
    {
        // Options in other contexts describe something else, such as a port, even under the same
        // key.
        if (option->context != LV2_OPTIONS_INSTANCE)
            continue;

        const auto value = readNumericOption (*option, map);

        if (! value.has_value())
            continue;

        // If a key appears twice, the later readable value wins.
        if (isKey (*option, map, LV2_BUF_SIZE__maxBlockLength))          result.maxBlockLength = value;
        else if (isKey (*option, map, LV2_BUF_SIZE__nominalBlockLength)) result.nominalBlockLength = value;
        else if (isKey (*option, map, LV2_PARAMETERS__sampleRate))        result.sampleRate = value;
    }

    return result;
}

int chooseBlockLength (const HostOptions& options)
{
    // Tried in order, so a maximum of 0 falls through to the nominal length. 512.7 gives 512 and
    // 20000 gives 8192. The limit is applied as a double, before the cast, so a huge value cannot
    // overflow int. The result is at least 1, which the loop in Lv2Plugin::run() needs to advance.
    for (const auto& length : { options.maxBlockLength, options.nominalBlockLength })
        if (length.has_value() && *length >= 1.0)
            return (int) std::min ((double) largestBlockLength, std::floor (*length));

    return defaultBlockLength;
}

} // namespace TWK::Lv2
