// The Debian package's VST3 bundle, loaded from the system folder by JUCE's own hosting.
// scripts/test-package.sh runs it with the package installed and QUILLON_INSTALLED_VST3 naming
// the bundle; in the main suite it is skipped.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TWK::Test;

TEST (InstalledPackage, Vst3FromTheSystemFolderLoadsAndProcessesAudio)
{
    const juce::File bundle (juce::SystemStats::getEnvironmentVariable ("QUILLON_INSTALLED_VST3", {}));

    if (bundle == juce::File())
        GTEST_SKIP() << "runs from scripts/test-package.sh, with the package installed";

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    juce::String error;
    auto plugin = loadVst3From (bundle, rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto library = bundle.getChildFile ("Contents/x86_64-linux/QuillonVX3.so").getFullPathName();
    EXPECT_TRUE (loadedPluginLibraries().contains (library)) << loadedPluginLibraries().joinIntoString (", ");
    EXPECT_EQ (plugin->getName(), "Quillon VX-3");

    plugin->prepareToPlay (rate, blockSize);
    const int channels = std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    bool finite = true;

    // A quarter-scale 440 Hz tone: past the 32 samples of latency it must come out, and sound.
    for (int block = 0, sample = 0; block < 8; ++block)
    {
        buffer.clear();

        for (int i = 0; i < blockSize; ++i, ++sample)
            for (int ch = 0; ch < std::min (2, plugin->getTotalNumInputChannels()); ++ch)
                buffer.setSample (ch, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * sample / rate));

        plugin->processBlock (buffer, midi);

        for (int ch = 0; ch < plugin->getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                finite = finite && std::isfinite (buffer.getSample (ch, i));
                peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
            }
    }

    plugin->releaseResources();
    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 0.05f) << "the installed plug-in passed no audio";
}
