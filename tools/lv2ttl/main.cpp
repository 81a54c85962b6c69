// Writes the LV2 bundle's Turtle (manifest with the presets, plug-in) from the processor's own tables.
//   quillon-lv2ttl <bundle folder>

#include "Lv2Ports.h"
#include "Lv2Turtle.h"
#include "twk_base_processor/BaseProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace
{
bool writeFile (const std::string& path, const std::string& text)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing first flushes the buffered text, so the test below catches a failed open, a failed
    // write and a failed flush alike.
    file.close();

    if (! file)
    {
        std::fprintf (stderr, "quillon-lv2ttl: could not write %s\n", path.c_str());
        return false;
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // An empty folder name is refused too, since the paths below would then start at the root, as
    // in /manifest.ttl.
    if (argc != 2 || argv[1][0] == '\0')
    {
        std::fprintf (stderr, "usage: quillon-lv2ttl <bundle folder>\n");
        return 2;
    }

    // Declared before the processor so that it is destroyed after it; JUCE must stay initialised
    // for the processor's whole life.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto processor = TWK::Lv2::createLv2Processor();

    if (processor == nullptr)
    {
        std::fprintf (stderr, "quillon-lv2ttl: the plug-in's processor is not the product's\n");
        return 1;
    }

    const auto turtle = TWK::Lv2::writeBundleTurtle (*processor);
    const std::string folder = argv[1];

    // If the manifest fails, the plug-in file is not attempted.
    const bool written = writeFile (folder + "/manifest.ttl", turtle.manifest)
                      && writeFile (folder + "/QuillonVX3.ttl", turtle.plugin);
    return written ? 0 : 1;
}
