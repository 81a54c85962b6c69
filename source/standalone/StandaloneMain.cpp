// The Standalone program's entry point. It answers --help and --version, and refuses to start
// without an X display: the toolkit would otherwise go on with no screen and end in a crash
// with nothing printed. An argument that is not UTF-8 text is refused before the toolkit reads it.

#include "twk_base_processor/StrictUtf8.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

juce::JUCEApplicationBase* juce_CreateApplication();   // the plug-in client's standalone application

namespace
{
    /** The display the toolkit will open: $DISPLAY, or the first local one when it is unset. */
    juce::String displayName()
    {
        const juce::String name (std::getenv ("DISPLAY"));
        return name.isEmpty() ? juce::String (":0.0") : name;
    }

    /** Opens and closes the display through the same library the toolkit loads at run time. */
    bool canOpenDisplay (const juce::String& name)
    {
        juce::DynamicLibrary x11;

        if (! x11.open ("libX11.so.6"))
            return false;

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        const auto open = reinterpret_cast<OpenDisplay> (x11.getFunction ("XOpenDisplay"));
        const auto close = reinterpret_cast<CloseDisplay> (x11.getFunction ("XCloseDisplay"));

        if (open == nullptr || close == nullptr)
            return false;

        // Two tries, as the toolkit makes: a display that is just starting may refuse the first.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (auto* display = open (name.toRawUTF8()))
            {
                close (display);
                return true;
            }
        }

        return false;
    }

    bool hasArgument (int argc, char* argv[], const char* longName, const char* shortName)
    {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp (argv[i], longName) == 0 || (shortName != nullptr && std::strcmp (argv[i], shortName) == 0))
                return true;

        return false;
    }

    void printUsage (const char* program)
    {
        std::printf ("Usage: %s [--help] [--version]\n"
                     "Runs " JucePlugin_Name " as a program of its own, on ALSA or JACK. It opens a window on\n"
                     "the X display named by $DISPLAY; audio and MIDI devices are chosen under Options.\n",
                     program);
    }
} // namespace

int main (int argc, char* argv[])
{
    // JUCE reads every argument as UTF-8 into the application's command line, and juce::String
    // writes past its own buffer on bytes that are not: such an argument goes no further.
    for (int i = 1; i < argc; ++i)
    {
        if (! TWK::isStrictUtf8 (argv[i], std::strlen (argv[i])))
        {
            std::fprintf (stderr, "%s: argument %d is not valid UTF-8 text\n", JucePlugin_Name, i);
            return 2;
        }
    }

    if (hasArgument (argc, argv, "--help", "-h"))
    {
        printUsage (juce::String (argv[0]).fromLastOccurrenceOf ("/", false, false).toRawUTF8());
        return 0;
    }

    if (hasArgument (argc, argv, "--version", nullptr))
    {
        std::printf ("%s %s\n", JucePlugin_Name, JucePlugin_VersionString);
        return 0;
    }

    const auto display = displayName();

    if (! canOpenDisplay (display))
    {
        std::fprintf (stderr, "%s: no X display to open the window on (cannot open display \"%s\")\n",
                      JucePlugin_Name, display.toRawUTF8());
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
