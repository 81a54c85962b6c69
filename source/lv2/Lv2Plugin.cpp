#include "Lv2Plugin.h"
#include "Lv2Uris.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace TWK::Lv2
{

namespace
{
    constexpr int mainChannels = 2, sideChainChannels = 2;

    LV2_URID mapUri (const LV2_URID_Map* map, const std::string& uri)
    {
        return map != nullptr ? map->map (map->handle, uri.c_str()) : 0;
    }
} // namespace

Lv2Plugin::Lv2Plugin (double rate, const LV2_URID_Map* uridMap, const HostOptions& options)
    : sampleRate (rate),
      blockLength (chooseBlockLength (options)),
      atomString (mapUri (uridMap, LV2_ATOM__String)),
      stateKey (mapUri (uridMap, stateUri())),
      processor (createLv2Processor())
{
    if (processor == nullptr)
        throw std::runtime_error ("no processor");

    // The meters reach the host through the output ports, written once a block.
    processor->setPublishesMeterParameters (false);
    ports = buildPortTable (*processor);
    portData.assign (ports.size(), nullptr);

    for (const auto& port : ports)
        if (port.kind == PortKind::control)
            controls.push_back ({ nullptr, port.index, port.parameterIndex, port.scale,
                                  std::numeric_limits<float>::quiet_NaN() });

    // run() reads these ports by index alone, touching no port description.
    auto indexOf = [] (const PortInfo* port) { return port != nullptr ? port->index : noPort; };
    const auto* meter = findPort (ports, PortKind::meterOutput);
    enabledPort = indexOf (findPort (ports, PortKind::enabledInput));
    freeWheelingPort = indexOf (findPort (ports, PortKind::freeWheelingInput));
    meterPort = indexOf (meter);
    meterIndex = meter != nullptr ? meter->meterIndex : 0;
    meterMinimum = meter != nullptr ? meter->minimum : 0.0f;
    meterMaximum = meter != nullptr ? meter->maximum : 0.0f;
    latencyPort = indexOf (findPort (ports, PortKind::latencyOutput));

    mainInputPort = findPort (ports, PortKind::audioInput)->index;
    mainOutputPort = findPort (ports, PortKind::audioOutput)->index;
    sideChainPort = findPort (ports, PortKind::sideChainInput)->index;

    scratch.setSize (mainChannels + sideChainChannels, blockLength);
    scratch.clear();
}

Lv2Plugin::~Lv2Plugin() = default;

void Lv2Plugin::connectPort (uint32_t index, void* data) noexcept
{
    if (index >= portData.size())
        return;

    portData[index] = static_cast<float*> (data);

    for (auto& control : controls)
        if (control.port == index)
            control.data = portData[index];
}

void Lv2Plugin::activate()
{
    processor->setRateAndBufferSizeDetails (sampleRate, blockLength);
    processor->prepareToPlay (sampleRate, blockLength);
    startPending = true;
    active = true;
}

void Lv2Plugin::deactivate()
{
    active = false;
    processor->releaseResources();
}

//==============================================================================
void Lv2Plugin::run (uint32_t numSamples) noexcept
{
    // A host must activate first; one that does not hears silence rather than an unprepared engine.
    if (! active)
    {
        for (int channel = 0; channel < mainChannels; ++channel)
            if (float* destination = portData[mainOutputPort + (uint32_t) channel])
                std::fill (destination, destination + numSamples, 0.0f);

        return;
    }

    const bool starting = startPending;
    deliverChangedControls (starting);

    if (starting)
    {
        processor->startFromCurrentParameterValues();
        startPending = false;
    }

    if (const float* freeWheelingData = connected (freeWheelingPort))
    {
        const bool nowFreeWheeling = *freeWheelingData > 0.5f;

        if (nowFreeWheeling != freeWheeling)
        {
            freeWheeling = nowFreeWheeling;
            processor->setNonRealtime (freeWheeling);
        }
    }

    const float* enabledData = connected (enabledPort);
    const bool bypassed = enabledData != nullptr && *enabledData < 0.5f;

    for (uint32_t offset = 0; offset < numSamples; offset += (uint32_t) blockLength)
        processPiece ((int) offset, (int) std::min<uint32_t> ((uint32_t) blockLength, numSamples - offset), bypassed);

    writeOutputControls();
}

void Lv2Plugin::deliverChangedControls (bool everyPort) noexcept
{
    for (auto& control : controls)
    {
        if (control.data == nullptr)
            continue;

        // A host's value outside the knob's travel is taken at the nearest end; one that is not
        // a number leaves the parameter where it was.
        const float value = *control.data;

        if (! std::isfinite (value))
            continue;

        if (everyPort || value != control.lastValue)
        {
            control.lastValue = value;
            processor->setParameterFromHost (control.parameterIndex, control.scale.positionOf (value));
        }
    }
}

void Lv2Plugin::processPiece (int offset, int count, bool bypassed) noexcept
{
    // Ports the host left unconnected use the scratch buffer's channels: silence for an input,
    // a place to work for a main output.
    std::array<const float*, mainChannels + sideChainChannels> inputs;
    std::array<float*, mainChannels> outputs;

    for (int c = 0; c < mainChannels; ++c)
    {
        const float* input = portData[mainInputPort + (uint32_t) c];
        float* output = portData[mainOutputPort + (uint32_t) c];
        inputs[(size_t) c] = input != nullptr ? input + offset : scratch.getReadPointer (mainChannels + c);
        outputs[(size_t) c] = output != nullptr ? output + offset : scratch.getWritePointer (c);
    }

    for (int c = 0; c < sideChainChannels; ++c)
    {
        const float* sideChain = portData[sideChainPort + (uint32_t) c];
        inputs[(size_t) (mainChannels + c)] = sideChain != nullptr ? sideChain + offset : scratch.getReadPointer (mainChannels + c);
    }

    if (! bypassed)
    {
        // Straight from the host's inputs into its outputs, whether or not they share memory.
        processor->processFloat (count, inputs.data(), outputs.data());
        return;
    }

    // Bypass works in place, as the processor's own does: the main input copied to the
    // outputs first, the side-chain where the host keeps it (only read).
    std::array<float*, mainChannels + sideChainChannels> channels;

    for (int c = 0; c < mainChannels; ++c)
    {
        if (inputs[(size_t) c] != outputs[(size_t) c])
            std::memcpy (outputs[(size_t) c], inputs[(size_t) c], (size_t) count * sizeof (float));

        channels[(size_t) c] = outputs[(size_t) c];
    }

    for (int c = 0; c < sideChainChannels; ++c)
        channels[(size_t) (mainChannels + c)] = const_cast<float*> (inputs[(size_t) (mainChannels + c)]);

    juce::AudioBuffer<float> block (channels.data(), (int) channels.size(), count);
    processor->processBlockBypassed (block, noMidi);
}

void Lv2Plugin::writeOutputControls() noexcept
{
    // The reduction in dB; where the VCA gains a little, the meter shows none.
    if (float* meterData = connected (meterPort))
        if (auto* dsp = processor->getDsp())
            *meterData = std::clamp ((float) dsp->getMeterValue (meterIndex), meterMinimum, meterMaximum);

    if (float* latencyData = connected (latencyPort))
        *latencyData = (float) processor->getLatencySamples();
}

//==============================================================================
LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    if (block.isEmpty())
        return LV2_STATE_ERR_UNKNOWN;

    // The text VST3 hosts would see in a project file, base 64 with its length in front.
    const auto text = block.toBase64Encoding();
    return store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != atomString)
        return LV2_STATE_ERR_BAD_TYPE;

    // A string counts its closing NUL; the text itself is plain ASCII, bounded before it is read.
    const size_t length = std::find (data, data + size, '\0') - data;

    if (length == 0 || length > maximumStateText)
        return LV2_STATE_ERR_UNKNOWN;

    const auto text = juce::String (data, length);
    const auto dot = text.indexOfChar ('.');

    // JUCE's base-64 text starts with the block's size, which it allocates before decoding: a
    // damaged or hostile size must not make it ask for gigabytes.
    if (dot <= 0 || ! text.substring (0, dot).containsOnly ("0123456789") || dot > 9
        || (size_t) text.substring (0, dot).getLargeIntValue() > maximumStateText)
        return LV2_STATE_ERR_UNKNOWN;

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (text))
        return LV2_STATE_ERR_UNKNOWN;

    // The processor checks the block itself and ignores a damaged one.
    processor->setStateInformation (block.getData(), (int) block.getSize());
    return LV2_STATE_SUCCESS;
}

} // namespace TWK::Lv2
