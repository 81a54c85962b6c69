// Hosts create and destroy instances many times in a session, on whichever thread they please,
// and unload the library at the end: nothing of the plug-in's may outlive its instances.

#include "HostedPlugin.h"
#include "LilvHost.h"
#include "../common/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

namespace
{
using namespace TWK::Test;

/** The names of this process's threads, as the kernel keeps them (15 characters at most). */
juce::StringArray threadNames()
{
    juce::StringArray names;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.add (task.getChildFile ("comm").loadFileAsString().trim());

    names.sort (false);
    return names;
}

/** A loud tone through every input, a few blocks, a control moved, state saved and restored. */
void exercise (TWK::LilvHost::Session& session)
{
    constexpr int blockSize = 256;
    session.activate();

    for (int block = 0; block < 8; ++block)
    {
        for (int channel = 0; channel < session.getNumAudioInputs(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                session.audioInput (channel)[i] = 0.8f * std::sin (0.03f * (float) (block * blockSize + i));

        if (block == 4)
            session.setControl ("gain", 0.9f);

        session.run (blockSize);
    }

    session.restoreState (session.saveState());
    session.run (blockSize);
    session.deactivate();
}
} // namespace

TEST (PluginLifecycle, Lv2InstancesMadeOnSeveralThreadsInTurnLeaveNoThreadAndUnload)
{
    const auto library = BuiltArtefacts::lv2Library().getFullPathName();
    const bool loadedBefore = loadedPluginLibraries().contains (library);
    const auto before = threadNames();

    for (int round = 0; round < 4; ++round)
    {
        std::string error;
        std::thread host ([&]
        {
            try
            {
                for (int instance = 0; instance < 5; ++instance)
                {
                    TWK::LilvHost::Session session (BuiltArtefacts::lv2Uri().toStdString(),
                                                    BuiltArtefacts::lv2().getFullPathName().toStdString(), 48000.0, 256);
                    exercise (session);
                }
            }
            catch (const std::exception& e)
            {
                error = e.what();
            }
        });
        host.join();

        ASSERT_EQ (error, "") << "round " << round;
        EXPECT_EQ (threadNames(), before) << "after round " << round << " on its own thread";
    }

    // The last instance gone, the host's lilv world frees the library: nothing of it is left mapped.
    if (! loadedBefore)
        EXPECT_FALSE (loadedPluginLibraries().contains (library)) << "the LV2 library is still loaded";
}

TEST (PluginLifecycle, Vst3InstancesMadeOneAfterAnotherLeaveNoThreadOfThePluginBehind)
{
    // JUCE's VST3 client runs a message thread of its own while any instance exists (its name is
    // too long for the kernel, so it goes by the process's): the threads are counted against a
    // baseline taken after a first instance, when the host's own lazily started ones are there.
    auto makeAndUse = []
    {
        juce::String error;
        auto plugin = loadVst3 (48000.0, 256, error);

        if (plugin == nullptr)
            throw std::runtime_error (error.toStdString());

        juce::AudioBuffer<float> buffer (plugin->getTotalNumInputChannels(), 256);
        juce::MidiBuffer midi;
        plugin->prepareToPlay (48000.0, 256);

        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.8f * std::sin (0.03f * (float) (block * 256 + i)));

            plugin->processBlock (buffer, midi);
        }

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        plugin->releaseResources();
        return plugin;
    };

    makeAndUse().reset();
    pumpMessages (50);
    const auto baseline = threadNames();

    for (int instance = 0; instance < 10; ++instance)
    {
        auto plugin = makeAndUse();
        EXPECT_GT (threadNames().size(), baseline.size()) << "the check would see no thread of the plug-in at all";
        plugin.reset();
        runMessagesUntil ([&] { return threadNames() == baseline; });

        EXPECT_EQ (threadNames(), baseline) << "after instance " << instance;
    }
}
