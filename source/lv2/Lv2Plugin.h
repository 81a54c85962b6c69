#pragma once

#include "Lv2Options.h"
#include "Lv2Ports.h"
#include "Lv2Runtime.h"
#include "twk_base_processor/BaseProcessor.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <memory>
#include <vector>

namespace TWK::Lv2
{

/** One instance of the LV2 plug-in: the product's processor behind control ports.

    The host owns every port. A control port's value reaches the processor when it differs from
    the last value this instance saw, at the start of the block, as VST3 automation does; the
    first block after activate() hands over every port and starts the engine settled on them.
    run() takes any length and goes through it in pieces of the prepared block length. Nothing
    here touches a display: the UI is a separate instance.
*/
class Lv2Plugin
{
public:
    /** `map` may be null: a host that offers no URID map (Debian's lv2apply offers no features at
        all) gets the plug-in without options or saved state. */
    Lv2Plugin (double sampleRate, const LV2_URID_Map* map, const HostOptions& options);
    ~Lv2Plugin();

    void connectPort (uint32_t index, void* data) noexcept;
    void activate();
    void deactivate();
    void run (uint32_t numSamples) noexcept;

    /** The state extension: the processor's state block as the text VST3 hosts also get. */
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    BaseProcessor& getProcessor() noexcept   { return *processor; }

    /** The largest state text restore() reads: a state block of the most the processor parses,
        in base 64, with room for its length prefix. */
    static constexpr size_t maximumStateText = 512 * 1024;

private:
    void deliverChangedControls (bool everyPort) noexcept;
    void processPiece (int offset, int count, bool bypassed) noexcept;
    void writeOutputControls() noexcept;

    const double sampleRate;
    const int blockLength;
    const LV2_URID atomString, stateKey;

    // Outlives the processor: its value-tree state runs a JUCE timer.
    const Lv2Runtime runtime { Lv2Runtime::User::instance };
    std::unique_ptr<BaseProcessor> processor;
    std::vector<PortInfo> ports;
    std::vector<float*> portData;        // by port index, as the host connected them

    /** A control port as run() reads it: compact, so the per-block pass touches little memory. */
    struct Control
    {
        const float* data;               // the host's value, kept here so run() reads it in one step
        uint32_t port;
        int parameterIndex;
        PortScale scale;                 // the port's value to the knob position
        float lastValue;                 // the port's value last handed to the processor
    };

    std::vector<Control> controls;
    /** The host's buffer for a port, or null where it connected none or the port is missing. */
    float* connected (uint32_t index) const noexcept   { return index < portData.size() ? portData[index] : nullptr; }

    static constexpr uint32_t noPort = ~0u;
    uint32_t enabledPort = noPort, freeWheelingPort = noPort, meterPort = noPort, latencyPort = noPort;
    int meterIndex = 0;                  // the engine's meter the meter port shows
    float meterMinimum = 0.0f, meterMaximum = 0.0f;
    uint32_t mainInputPort = 0, mainOutputPort = 0, sideChainPort = 0;   // the first of each pair

    juce::AudioBuffer<float> scratch;    // stands in for unconnected ports: main pair, then silent side-chain
    juce::MidiBuffer noMidi;
    bool active = false;
    bool startPending = true;
    bool freeWheeling = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2Plugin)
};

} // namespace TWK::Lv2
