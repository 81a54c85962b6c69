#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TWK::LilvHost
{

/** One LV2 plug-in instance run the way a session host runs it, on lilv.

    It offers what a JUCE-built LV2 plug-in requires at instantiation (URID map and unmap,
    options with the block length and sample rate, bounded block length), which Debian's
    lv2file and lv2apply do not. Audio inputs and outputs are plain float buffers of the block
    length; control ports sit at their defaults; parameters are set as hosts set them, by a
    patch:Set message on the plug-in's atom input before the next block. Every failure throws
    std::runtime_error with a message fit for the user.
*/
class Session
{
public:
    /** Loads `uri` from the bundle at `bundlePath`, or through LV2_PATH when that is empty, so
        that a copy installed in ~/.lv2 cannot stand in for the bundle under test. */
    Session (const std::string& uri, const std::string& bundlePath, double sampleRate, int blockSize);
    ~Session();

    /** The plug-in's shared library, resolved to a real path. */
    std::string libraryPath() const;

    /** Restores the bundle's preset with this label, as hosts do when a session starts from one. */
    void loadPreset (const std::string& label);

    /** The plug-in's state as a host stores it in a session: each property the plug-in saves,
        by its URI, with its text (the plug-in's properties are strings). */
    using State = std::map<std::string, std::string>;
    State saveState();

    /** Hands a stored state back to the plug-in, as a host does when it opens a session. */
    void restoreState (const State& state);

    /** Sets a parameter, named by its URI's last part ("Ext_20SC"), at the start of the next block. */
    void setParameter (const std::string& name, float value);

    int getNumAudioInputs() const;
    int getNumAudioOutputs() const;
    float* audioInput (int channel);
    const float* audioOutput (int channel) const;

    void activate();
    void deactivate();

    /** Runs one block of `numSamples` (at most the block length) on the audio buffers. */
    void run (int numSamples);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace TWK::LilvHost
