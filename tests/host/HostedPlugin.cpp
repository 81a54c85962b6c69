#include "HostedPlugin.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace TWK::Test
{

juce::AudioProcessorParameter* findParameterByName (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}

juce::File BuiltArtefacts::vst3()       { return juce::File (QUILLON_VST3_BUNDLE); }
juce::File BuiltArtefacts::lv2()        { return juce::File (QUILLON_LV2_BUNDLE); }
juce::File BuiltArtefacts::renderer()   { return juce::File (QUILLON_RENDER_TOOL); }
juce::File BuiltArtefacts::lilvApply()  { return juce::File (QUILLON_LILV_APPLY); }
juce::String BuiltArtefacts::lv2Uri()   { return QUILLON_LV2_URI; }

namespace
{
    juce::File resolved (const juce::File& file)
    {
        std::unique_ptr<char, decltype (&std::free)> path (realpath (file.getFullPathName().toRawUTF8(), nullptr), &std::free);
        return path != nullptr ? juce::File (juce::String::fromUTF8 (path.get())) : file;
    }

    // The names JUCE gives the plug-in's library inside each bundle.
    const char* const vst3LibraryName = "QuillonVX3.so";
    const char* const lv2LibraryName = "libQuillonVX3.so";
} // namespace

juce::File BuiltArtefacts::vst3Library()  { return resolved (vst3().getChildFile ("Contents/x86_64-linux").getChildFile (vst3LibraryName)); }
juce::File BuiltArtefacts::lv2Library()   { return resolved (lv2().getChildFile (lv2LibraryName)); }

juce::StringArray loadedPluginLibraries()
{
    // The kernel names every mapped file by its real path, whatever link the loader opened.
    juce::StringArray libraries;
    juce::StringArray maps;
    maps.addLines (juce::File ("/proc/self/maps").loadFileAsString());

    for (const auto& line : maps)
    {
        const auto path = line.fromFirstOccurrenceOf ("/", true, false).trim();
        const auto name = juce::File (path).getFileName();

        if (path.isNotEmpty() && (name == vst3LibraryName || name == lv2LibraryName))
            libraries.addIfNotAlreadyThere (path);
    }

    return libraries;
}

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

        auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);

        if (instance != nullptr)
            std::cout << format.getName() << " host: " << identifier << " runs from "
                      << loadedPluginLibraries().joinIntoString (", ") << std::endl;

        return instance;
    }
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadVst3From (const juce::File& bundle, double rate, int blockSize, juce::String& error)
{
    static juce::VST3PluginFormat format;
    return instantiate (format, bundle.getFullPathName(), rate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate, int blockSize, juce::String& error)
{
    return loadVst3From (BuiltArtefacts::vst3(), rate, blockSize, error);
}

namespace
{
    /** A home folder of the tests' own whose ~/.lv2 holds only a link to the build's bundle.

        JUCE's LV2 hosting loads ~/.lv2, then the system folders, when it is created, and keeps
        the first bundle it meets for a URI: with the real home, a copy the README's install
        command put in ~/.lv2 would be the one tested, and a build folder searched afterwards
        would be dropped as a duplicate. With this home the build's bundle comes first, ahead of
        any copy in /usr/lib/lv2 or /usr/local/lib/lv2, and no second search is needed. */
    class PrivateLv2Home
    {
    public:
        PrivateLv2Home()
        {
            const auto lv2Folder = folder.getChildFile (".lv2");
            const auto bundle = BuiltArtefacts::lv2();
            lv2Folder.createDirectory();
            bundle.createSymbolicLink (lv2Folder.getChildFile (bundle.getFileName()), true);
            std::cout << "LV2 host: ~/.lv2 is " << lv2Folder.getFullPathName() << ", holding only " << bundle.getFullPathName() << std::endl;
        }

        ~PrivateLv2Home()   { folder.deleteRecursively(); }   // removes the link, not the build's bundle

        /** Creates JUCE's LV2 format while HOME names this folder; the real HOME returns afterwards. */
        std::unique_ptr<juce::LV2PluginFormat> createFormat() const
        {
            const char* const realHome = std::getenv ("HOME");
            const std::string savedHome = realHome != nullptr ? realHome : "";
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

            auto format = std::make_unique<juce::LV2PluginFormat>();

            if (realHome != nullptr)
                setenv ("HOME", savedHome.c_str(), 1);
            else
                unsetenv ("HOME");

            return format;
        }

    private:
        juce::TemporaryFile folderFile;
        juce::File folder = folderFile.getFile();
    };
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double rate, int blockSize, juce::String& error)
{
    // The home outlives the format: lilv reads the bundle's files lazily, through the link.
    static const PrivateLv2Home home;
    static const auto format = home.createFormat();
    return instantiate (*format, BuiltArtefacts::lv2Uri(), rate, blockSize, error);
}

namespace
{
    /** The sanitizer runtime this test program runs with, if any. */
    juce::String sanitizerRuntime()
    {
        juce::StringArray maps;
        maps.addLines (juce::File ("/proc/self/maps").loadFileAsString());

        for (const auto& line : maps)
            if (line.contains ("/libasan.so") || line.contains ("/libtsan.so"))
                return line.fromFirstOccurrenceOf ("/", true, false).trim();

        return {};
    }

    void setOrClear (const char* name, const juce::String& value)
    {
        if (value.isNotEmpty())
            setenv (name, value.toRawUTF8(), 1);
        else
            unsetenv (name);
    }

    /** Sets or clears a variable for the child processes started while it lives. */
    struct ScopedVariable
    {
        ScopedVariable (const char* n, const juce::String& value) : name (n), before (getenv (n))
        {
            setOrClear (name, value);
        }

        ~ScopedVariable() { setOrClear (name, before); }
        const char* name;
        const juce::String before;
    };
} // namespace

juce::String runHostProgram (const juce::StringArray& command, int& exitCode, const juce::File& lv2Folder)
{
    // Debian's hosts are not built with the sanitizer: its runtime must come first, and what
    // they leak themselves is theirs to report, not ours.
    const auto runtime = command[0].startsWith ("/") ? juce::String() : sanitizerRuntime();
    const ScopedVariable preload ("LD_PRELOAD", runtime);
    const ScopedVariable leaks ("ASAN_OPTIONS", runtime.isNotEmpty() ? juce::String ("detect_leaks=0") : juce::String (getenv ("ASAN_OPTIONS")));
    setenv ("LV2_PATH", lv2Folder.getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess process;

    if (! process.start (command))
    {
        exitCode = -1;
        return "could not start " + command[0];
    }

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    exitCode = (int) process.getExitCode();
    return output;
}

juce::MemoryBlock stateBlockNested (int levels)
{
    const auto text = juce::String::repeatedString ("<OK>", levels);

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) 0x21324356);   // the magic number of the plug-in's state blocks
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

} // namespace TWK::Test
