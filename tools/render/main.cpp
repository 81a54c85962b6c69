/*
 * Parses the command line, then either reports bad arguments or carries out one run.
 */
#include "RenderOptions.h"
#include "RenderSession.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // Declared first, so JUCE shuts down only after the parsed options are destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto parsed = TWK::Render::parseCommandLine (argc, argv);

    if (! parsed.options)
    {
        std::cerr << "quillon-render: " << parsed.error << "\n" << TWK::Render::usageText();
        return 2;
    }

    return TWK::Render::runRenderer (*parsed.options, std::cout, std::cerr);
}
