#pragma once

#include "VX3QuillonDsp.h"

namespace TWK::Bench
{

/** Control settings a benchmark runs at, in the processor's parameter order. */
struct Setting
{
    const char* name;
    float values[VX3QuillonDsp::numParameterIndices];
};

// The benchmark's long-standing setting (Gain 0.8, Ext SC on with a side-chain), the default
// controls, and the "Smashed" factory preset with Ext SC on: heavy compression all the time.
constexpr Setting DRIVEN { "gain 0.8", { 1, 1, 1, 0.8f, 0.0f, 0.5f, 0.5f, 0.611f, 0 } };
constexpr Setting DEFAULTS { "defaults", { VX3QuillonDsp::DEFAULTVALUES[0], VX3QuillonDsp::DEFAULTVALUES[1], VX3QuillonDsp::DEFAULTVALUES[2],
                                           VX3QuillonDsp::DEFAULTVALUES[3], VX3QuillonDsp::DEFAULTVALUES[4], VX3QuillonDsp::DEFAULTVALUES[5],
                                           VX3QuillonDsp::DEFAULTVALUES[6], VX3QuillonDsp::DEFAULTVALUES[7], VX3QuillonDsp::DEFAULTVALUES[8] } };
constexpr Setting SMASHED { "Smashed", { 1, 1, 1, 1.0f, 1.0f, 0.0f, 0.0f, 0.286f, 1 } };

} // namespace TWK::Bench
