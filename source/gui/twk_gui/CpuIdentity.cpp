/*
 * Fills the brand and vendor names from the x86 CPUID instruction; on other architectures both
 * strings stay empty.
 */
#include "CpuIdentity.h"

#if defined (__x86_64__) || defined (__i386__)
 #include <cpuid.h>
#endif

#include <cstring>

namespace TWK
{

CpuIdentity CpuIdentity::read()
{
    CpuIdentity identity;

   #if defined (__x86_64__) || defined (__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;

    if (__get_cpuid (0, &eax, &ebx, &ecx, &edx) != 0)
    {
        // Leaf 0 spells the vendor in the register order EBX, EDX, ECX, so the copies must not
        // follow alphabetical order.
        char vendor[13] = {};
        std::memcpy (vendor + 0, &ebx, 4);
        std::memcpy (vendor + 4, &edx, 4);
        std::memcpy (vendor + 8, &ecx, 4);
        identity.vendor = juce::String (vendor, 12);
    }

    // The brand text spans leaves 0x80000002 to 0x80000004, 16 bytes each; a processor with a
    // lower maximum leaves it empty.
    if (__get_cpuid_max (0x80000000, nullptr) >= 0x80000004)
    {
        // Room for the 48 bytes of the three leaves and a terminator, as a 64-byte query buffer.
        char brand[64] = {};

        for (unsigned int leaf = 0; leaf < 3; ++leaf)
        {
            __get_cpuid (0x80000002 + leaf, &eax, &ebx, &ecx, &edx);
            const unsigned int words[] = { eax, ebx, ecx, edx };
            std::memcpy (brand + leaf * 16, words, sizeof (words));
        }

        identity.brand = juce::String (brand).trim();
    }
   #endif

    return identity;
}

} // namespace TWK
