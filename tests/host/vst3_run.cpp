// A headless VST3 host of JUCE's own hosting, for the checks of what the plug-in does without
// its editor: it loads a bundle, processes a compressing signal block after block, and saves and
// restores the plug-in's state, until a line (or the end) arrives on its standard input; then it
// goes on for a while, asks for the editor if told to, and unloads everything.
//
//   quillon_vst3_run BUNDLE [--editor]
//
// It prints "processing" once the instance is made and prepared, and at the end
// "processed N blocks after the stop" and "editor: none" or "editor: made". It opens no
// display of its own, so whatever X connection the process makes is the plug-in's.

#include "../common/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "quillon_vst3_run: " << message << std::endl;
    return 1;
}

/** True once standard input has a line or has ended. */
bool stopRequested()
{
    pollfd input { STDIN_FILENO, POLLIN, 0 };
    return poll (&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0;
}

void processBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int& phase)
{
    // A loud 220 Hz tone: the compressor works on every block.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, channel < 2 ? 0.8f * (float) std::sin (0.0287979 * (phase + i)) : 0.0f);

    phase += buffer.getNumSamples();
    plugin.processBlock (buffer, midi);
}

int run (const juce::String& bundle, bool askForEditor)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, blocksAfterStop = 200, maximumBlocks = 60 * 48000 / 512;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);

    if (types.isEmpty())
        return fail ("no VST3 plug-in in " + bundle);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], rate, blockSize, error);

    if (plugin == nullptr)
        return fail ("cannot load " + bundle + ": " + error);

    plugin->enableAllBuses();
    plugin->prepareToPlay (rate, blockSize);
    std::cout << "processing" << std::endl;

    juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    int phase = 0, blocks = 0;

    // Until told to stop, with the host's message loop turning between blocks as a host's does.
    while (! stopRequested())
    {
        if (++blocks > maximumBlocks)
            return fail ("no stop arrived on standard input");

        processBlock (*plugin, buffer, midi, phase);
        TWK::Test::pumpMessages (1);
    }

    int after = 0;

    for (; after < blocksAfterStop; ++after)
    {
        processBlock (*plugin, buffer, midi, phase);

        if (after % 50 == 0)
        {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            plugin->setStateInformation (state.getData(), (int) state.getSize());
        }

        TWK::Test::pumpMessages (1);
    }

    const float level = buffer.getMagnitude (0, 0, blockSize);

    if (! std::isfinite (level) || level <= 0.0f)
        return fail ("the plug-in stopped giving sound");

    std::cout << "processed " << after << " blocks after the stop" << std::endl;

    if (askForEditor)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        std::cout << "editor: " << (editor != nullptr ? "made" : "none") << std::endl;
    }

    plugin->releaseResources();
    plugin.reset();
    std::cout << "unloaded" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp (argv[2], "--editor") != 0))
    {
        std::fprintf (stderr, "usage: quillon_vst3_run BUNDLE [--editor]\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    return run (juce::String::fromUTF8 (argv[1]), argc == 3);
}
