// Hosts create and destroy instances many times in a session: nothing of the VST3's may outlive
// its instances. The LV2 has its own check, in a program without JUCE (Lv2LifecycleTest.cpp).

#include "HostedPlugin.h"
#include "../common/MessagePump.h"
#include "../common/ProcessThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace TWK::Test;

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
