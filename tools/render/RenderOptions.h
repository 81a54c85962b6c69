#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace TWK::Render
{

/** What one run of the renderer was asked to do. */
struct RenderOptions
{
    enum class Action { render, demo, listPresets, describe, help };

    Action action = Action::render;
    juce::File input, output, sideChain, demoFolder;
    juce::String preset;
    std::vector<std::pair<juce::String, float>> settings;   // parameter ID and 0..1 value, in order given
    int blockSize = 512;

    /** Far beyond any host's block (the largest hosts offer 8192 or 16384 samples), yet a few
        megabytes of buffers: a typo cannot make the renderer allocate without limit. */
    static constexpr int maxBlockSize = 65536;
    bool doublePrecision = false;
    bool raw = false;
};

/** Either the options, or a one-line description of what is wrong with the arguments. */
struct ParseResult
{
    std::optional<RenderOptions> options;
    juce::String error;
};

ParseResult parseArguments (const juce::StringArray& args);

/** The program's own arguments as main() gets them, argv[0] first: each must be valid UTF-8, as
    juce::String misreads any other bytes (a shell passes whatever bytes it was given), then they
    are read as parseArguments() reads them. */
ParseResult parseCommandLine (int argc, const char* const* argv);

juce::String usageText();

} // namespace TWK::Render
