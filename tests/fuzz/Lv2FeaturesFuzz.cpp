// What an LV2 host passes at instantiation: a feature list of any URIs, with the URID map and an
// options list among them or not, the options of any key, context, type, size and value. The
// plug-in finds its features and reads its options as instantiate() does.

#include "FuzzSupport.h"
#include "HostUridMap.h"
#include "Lv2Features.h"
#include "Lv2Options.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace
{
// The options the plug-in reads, in the order HostOptions holds them.
const char* const KEYS[] = { LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength, LV2_PARAMETERS__sampleRate };
const char* const TYPES[] = { LV2_ATOM__Int, LV2_ATOM__Long, LV2_ATOM__Float, LV2_ATOM__Double, LV2_ATOM__String };

/** A value the way the host laid it out: `size` bytes of its own, so reading one more is caught. */
struct OptionValue
{
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
};

template <typename Value>
double read (const uint8_t* bytes)
{
    Value v;
    std::memcpy (&v, bytes, sizeof v);
    return (double) v;
}

/** The value an option states, by the rules Lv2Options.h gives, read here on their own. */
std::optional<double> statedValue (const LV2_Options_Option& option, TWK::Fuzz::HostUridMap& map)
{
    if (option.value == nullptr)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (option.value);
    auto is = [&] (const char* uri, uint32_t size) { return option.type == map.map (uri) && option.size == size; };
    std::optional<double> value;

    if (is (LV2_ATOM__Int, 4))          value = read<int32_t> (bytes);
    else if (is (LV2_ATOM__Int, 8))     value = read<int64_t> (bytes);
    else if (is (LV2_ATOM__Long, 8))    value = read<int64_t> (bytes);
    else if (is (LV2_ATOM__Float, 4))   value = read<float> (bytes);
    else if (is (LV2_ATOM__Double, 8))  value = read<double> (bytes);

    return value.has_value() && std::isfinite (*value) ? value : std::nullopt;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* const map = new TWK::Fuzz::HostUridMap();
    TWK::Fuzz::InputBytes input (data, size);

    // A host's map may fail for any URI; which ones, the input says.
    const auto refusals = input.byte();
    map->refuseNone();

    for (size_t i = 0; i < std::size (KEYS) + std::size (TYPES); ++i)
        if ((refusals >> i) & 1)
            map->refuse (i < std::size (KEYS) ? KEYS[i] : TYPES[i - std::size (KEYS)]);

    // The options list, ended as LV2 ends it by an option with no key and no value.
    std::vector<OptionValue> values (input.byte() % 16);
    std::vector<LV2_Options_Option> options;

    for (auto& value : values)
    {
        LV2_Options_Option option {};
        option.context = input.byte() % 4 == 0 ? LV2_OPTIONS_INSTANCE : (LV2_Options_Context) (input.byte() % 4);
        option.subject = input.byte();

        const auto key = input.byte();
        option.key = key % 5 < 3 ? map->map (KEYS[key % 5]) : key % 5 == 3 ? map->map (LV2_ATOM__Path) : (uint32_t) (key >> 3);

        const auto type = input.byte();
        option.type = type % 6 < 5 ? map->map (TYPES[type % 6]) : (uint32_t) (type >> 3);

        value.size = input.byte() % 17;
        option.size = value.size;

        if (input.byte() % 8 != 0)
        {
            value.bytes.reset (new uint8_t[value.size]);

            for (uint32_t i = 0; i < value.size; ++i)
                value.bytes[i] = input.byte();

            option.value = value.bytes.get();
        }

        options.push_back (option);
    }

    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    // The feature list: the map and the options, missing, repeated, empty, among others.
    std::vector<std::string> uris;
    std::vector<std::vector<uint8_t>> junk;
    std::vector<LV2_Feature> features (input.byte() % 8);
    uris.reserve (features.size());
    junk.reserve (features.size());

    for (auto& feature : features)
    {
        switch (input.byte() % 6)
        {
            case 0:  uris.push_back (LV2_URID__map);     feature.data = const_cast<LV2_URID_Map*> (map->feature()); break;
            case 1:  uris.push_back (LV2_OPTIONS__options); feature.data = options.data(); break;
            case 2:  uris.push_back (LV2_OPTIONS__options); feature.data = nullptr; break;
            case 3:  uris.push_back (LV2_URID__map);     feature.data = nullptr; break;
            case 4:  uris.push_back (LV2_BUF_SIZE__boundedBlockLength); feature.data = nullptr; break;
            default:
            {
                // Any other URI, with data the plug-in must not look at. A host gives the map's
                // and the options' URIs their own data, whatever else it passes.
                const auto uriBytes = input.bytes (input.byte() % 64);
                uris.emplace_back (uriBytes.begin(), std::find (uriBytes.begin(), uriBytes.end(), 0));
                junk.push_back (input.bytes (16));
                feature.data = junk.back().data();

                if (uris.back() == LV2_URID__map)
                    feature.data = const_cast<LV2_URID_Map*> (map->feature());
                else if (uris.back() == LV2_OPTIONS__options)
                    feature.data = options.data();

                break;
            }
        }

        feature.URI = uris.back().c_str();
    }

    std::vector<const LV2_Feature*> list;

    for (const auto& feature : features)
        list.push_back (&feature);

    list.push_back (nullptr);

    // As instantiate() reads them: the first feature of a URI counts, whatever its data.
    const auto* found = TWK::Lv2::findFeature<const LV2_URID_Map*> (list.data(), LV2_URID__map);
    const auto first = std::find_if (features.begin(), features.end(), [] (const LV2_Feature& f) { return std::strcmp (f.URI, LV2_URID__map) == 0; });
    TWK_FUZZ_CHECK (found == (first != features.end() ? first->data : nullptr));

    if (found == nullptr)
        return 0;

    const auto host = TWK::Lv2::readHostOptions (list.data(), *found);

    // The options read are exactly the last valid instance option of each key the host passed.
    const auto listed = std::find_if (features.begin(), features.end(), [] (const LV2_Feature& f) { return std::strcmp (f.URI, LV2_OPTIONS__options) == 0; });
    std::optional<double> expected[std::size (KEYS)];

    if (listed != features.end() && listed->data != nullptr)
        for (const auto& option : options)
        {
            if (option.key == 0 && option.value == nullptr)
                break;

            if (option.context != LV2_OPTIONS_INSTANCE)
                continue;

            if (const auto value = statedValue (option, *map))
                for (size_t k = 0; k < std::size (KEYS); ++k)
                    if (option.key == map->map (KEYS[k]))
                    {
                        expected[k] = value;
                        break;
                    }
        }

    TWK_FUZZ_CHECK (host.maxBlockLength == expected[0]);
    TWK_FUZZ_CHECK (host.nominalBlockLength == expected[1]);
    TWK_FUZZ_CHECK (host.sampleRate == expected[2]);

    const auto blockLength = TWK::Lv2::chooseBlockLength (host);
    TWK_FUZZ_CHECK (blockLength >= 1 && blockLength <= TWK::Lv2::largestBlockLength);
    return 0;
}
