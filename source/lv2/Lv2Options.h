#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <optional>

namespace TWK::Lv2
{

/** The host's block lengths and sample rate, as far as its options state them. */
struct HostOptions
{
    std::optional<double> maxBlockLength, nominalBlockLength, sampleRate;
};

/** Reads one option's value by its declared type and size: atom:Int of 4 bytes, or of 8 (as
    some hosts send a size_t), atom:Long, atom:Float and atom:Double. Anything else, a missing
    value or one that is not finite, gives nothing. */
std::optional<double> readNumericOption (const LV2_Options_Option& option, const LV2_URID_Map& map);

/** Reads the options of the instance's features, if any; unknown or malformed ones are left out. */
HostOptions readHostOptions (const LV2_Feature* const* features, const LV2_URID_Map& map);

/** The block length to prepare for: the host's maximum, else its nominal length, else a
    default; kept within what the plug-in buffers, longer blocks are taken in pieces. */
int chooseBlockLength (const HostOptions& options);

constexpr int defaultBlockLength = 4096;
constexpr int largestBlockLength = 8192;

} // namespace TWK::Lv2
