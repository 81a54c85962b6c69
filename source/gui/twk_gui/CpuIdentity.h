#pragma once

#include <juce_core/juce_core.h>

namespace TWK
{

/** The processor's own names for itself, read with the cpuid instruction: the brand string
    (leaves 0x80000002 to 0x80000004) and the 12-character vendor id (leaf 0, in the order
    EBX, EDX, ECX). Linux has no system query for the brand, so the report asks the CPU.
    Both are empty where the instruction or the leaves are not available.
*/
struct CpuIdentity
{
    juce::String brand;
    juce::String vendor;

    static CpuIdentity read();
};

} // namespace TWK
