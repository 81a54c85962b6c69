#include "HostedPlugin.h"

namespace juce
{
// JUCE's own message pump on Linux, which a host's event loop runs.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace TWK::Test
{

juce::AudioProcessorParameter* findParameterByName (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

void runMessagesUntil (const std::function<bool()>& done)
{
    for (int wait = 0; wait < 200 && ! done(); ++wait)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

juce::File BuiltArtefacts::vst3()       { return juce::File (QUILLON_VST3_BUNDLE); }
juce::File BuiltArtefacts::lv2()        { return juce::File (QUILLON_LV2_BUNDLE); }
juce::File BuiltArtefacts::renderer()   { return juce::File (QUILLON_RENDER_TOOL); }
juce::File BuiltArtefacts::lilvApply()  { return juce::File (QUILLON_LILV_APPLY); }
juce::String BuiltArtefacts::lv2Uri()   { return QUILLON_LV2_URI; }

namespace
{
    std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format, const juce::String& identifier,
                                                            double rate, int blockSize, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, identifier);

        if (types.isEmpty())
        {
            error = "no plug-in found at " + identifier;
            return nullptr;
        }

        return format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    }
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int blockSize, juce::String& error)
{
    static juce::VST3PluginFormat format;
    return instantiate (format, BuiltArtefacts::vst3().getFullPathName(), rate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double rate, int blockSize, juce::String& error)
{
    static juce::LV2PluginFormat format;
    static const auto found = format.searchPathsForPlugins (juce::FileSearchPath (BuiltArtefacts::lv2().getParentDirectory().getFullPathName()), true);
    juce::ignoreUnused (found);
    return instantiate (format, BuiltArtefacts::lv2Uri(), rate, blockSize, error);
}

} // namespace TWK::Test
