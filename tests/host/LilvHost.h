#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TWK::LilvHost
{

/** One LV2 plug-in instance run the way a session host runs it, on lilv.

    It offers URID map and unmap and, as chosen, options with the block length (in one of the
    types hosts use for it) and the sample rate, and bounded block length. Audio inputs and
    outputs are plain float buffers of the block length; control ports start at their defaults
    and are set by symbol, as hosts set them, before the next block. Presets and saved states
    carry port values and the plug-in's properties, restored through lilv as hosts do. Every
    failure throws std::runtime_error with a message fit for the user.
*/
class Session
{
public:
    /** How the host states the block length in its options, if at all. */
    enum class BlockLengthOption
    {
        int32,          // atom:Int of 4 bytes, with bounded block length: most hosts
        int32AsSize,    // atom:Int of 8 bytes, as a host that keeps it in a size_t sends it
        long64,         // atom:Long
        float32,        // atom:Float
        double64,       // atom:Double
        unknownType,    // a type no plug-in reads (atom:String)
        none            // no options and no bounded block length at all
    };

    /** Loads `uri` from the bundle at `bundlePath`, or through LV2_PATH when that is empty, so
        that a copy installed in ~/.lv2 cannot stand in for the bundle under test. */
    Session (const std::string& uri, const std::string& bundlePath, double sampleRate, int blockSize,
             BlockLengthOption blockLengthOption = BlockLengthOption::int32);
    ~Session();

    /** The plug-in's shared library, resolved to a real path. */
    std::string libraryPath() const;

    /** Restores the bundle's preset with this label, as hosts do when a session starts from one. */
    void loadPreset (const std::string& label);

    /** The plug-in's state as a host stores it in a session, in Turtle: the input control
        ports' values and the properties the plug-in saves. */
    std::string saveState();

    /** Hands a stored state back, ports and properties, as a host does when it opens a session. */
    void restoreState (const std::string& turtle);

    /** Sets an input control port, named by its symbol ("ext_sc"), for the next block. */
    void setControl (const std::string& symbol, float value);

    /** The value of a control port, input or output, by its symbol. */
    float getControl (const std::string& symbol) const;

    int getNumAudioInputs() const;
    int getNumAudioOutputs() const;
    float* audioInput (int channel);
    const float* audioOutput (int channel) const;

    void activate();
    void deactivate();

    /** How the host connects the audio ports. */
    enum class AudioWiring
    {
        separate,       // a buffer of its own for every port: most hosts
        inPlace,        // each main output on its input's buffer, as hosts that run in place do
        noSideChain     // the optional side-chain inputs left unconnected
    };

    /** Connects the audio ports again as `wiring` says; audioOutput() reads where the outputs go. */
    void wireAudio (AudioWiring wiring);

    /** Runs one block of `numSamples` (at most the block length) on the audio buffers. */
    void run (int numSamples);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace TWK::LilvHost
