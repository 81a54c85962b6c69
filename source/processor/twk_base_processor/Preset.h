#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace TWK
{

/** One factory preset: a name and normalised values by parameter index. */
struct Preset
{
    static constexpr int maxValues = 64;

    int index = 0;
    juce::String name;
    std::array<float, maxValues> values {};
    int numValues = 0;
};

} // namespace TWK
