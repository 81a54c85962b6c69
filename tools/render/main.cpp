/*
 * Turns the command line into options and hands them to the renderer. Arguments that do not parse
 * give exit code 2; otherwise the renderer's own code is returned.
 */
#include "RenderOptions.h"
#include "RenderSession.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    // Starts at 1 because argv[0] holds the program name.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = TWK::Render::parseArguments (args);

    if (! parsed.options)
    {
        std::cerr << "quillon-render: " << parsed.error << "\n" << TWK::Render::usageText();
        return 2;
    }

    return TWK::Render::runRenderer (*parsed.options, std::cout, std::cerr);
}
