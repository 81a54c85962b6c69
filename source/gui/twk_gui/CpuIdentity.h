#pragma once

#include <juce_core/juce_core.h>

namespace TWK
{

/** The processor's brand and vendor names for the info report, as the operating system reports
    them (on Linux the "model name" and "vendor_id" of /proc/cpuinfo, which lscpu shows too).
    Either is empty where the system does not say.
*/
struct CpuIdentity
{
    juce::String brand;
    juce::String vendor;

    static CpuIdentity read()   { return { juce::SystemStats::getCpuModel(), juce::SystemStats::getCpuVendor() }; }
};

} // namespace TWK
