#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace TWK::Test
{

/** Where the build put the plug-in bundles and the renderer. */
struct BuiltArtefacts
{
    static juce::File vst3();
    static juce::File lv2();
    static juce::File renderer();
    static juce::File lilvApply();
    static juce::String lv2Uri();

    /** The plug-in libraries inside the two bundles, with every link resolved. */
    static juce::File vst3Library();
    static juce::File lv2Library();
};

/** Every file named like one of the plug-in's libraries that this process has loaded, links resolved. */
juce::StringArray loadedPluginLibraries();

/** Loads a built bundle through JUCE's own plug-in hosting, as a host application does. */
using Loader = std::unique_ptr<juce::AudioPluginInstance> (*) (double rate, int blockSize, juce::String& error);

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int blockSize, juce::String& error);

/** Loads the VST3 bundle at that path, the way loadVst3 loads the built one. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3From (const juce::File& bundle, double rate, int blockSize, juce::String& error);
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double rate, int blockSize, juce::String& error);

/** Runs a host program with LV2_PATH naming `lv2Folder` (the build's bundle folder unless
    given); its output, and its exit code in `exitCode`. A Debian host (named without a path)
    that loads a plug-in built with a sanitizer gets the sanitizer's runtime preloaded. */
juce::String runHostProgram (const juce::StringArray& command, int& exitCode,
                             const juce::File& lv2Folder = BuiltArtefacts::lv2().getParentDirectory());

/** A hosted parameter by the name the host shows, or null. */
juce::AudioProcessorParameter* findParameterByName (juce::AudioProcessor& plugin, const juce::String& name);

/** A state block laid out as the plug-in writes its own, holding XML elements nested `levels`
    deep and never closed: what a damaged or hostile project can hand the plug-in. */
juce::MemoryBlock stateBlockNested (int levels);

} // namespace TWK::Test
