#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TWK
{
class BaseProcessor;
}

namespace TWK::Lv2
{

/** What a port of the LV2 plug-in carries. */
enum class PortKind
{
    audioInput,
    audioOutput,
    sideChainInput,    // optional; silence when the host leaves it unconnected
    control,           // an automatable parameter, its 0..1 knob position
    meterOutput,       // the host's gain-reduction meter, once a block
    latencyOutput,     // lv2:reportsLatency
    enabledInput,      // lv2:enabled: 0 bypasses, latency kept
    freeWheelingInput  // lv2:freeWheeling: the host renders faster than real time
};

/** One port: the same facts for the plug-in, its UI and the Turtle the build writes. */
struct PortInfo
{
    uint32_t index = 0;
    std::string symbol;           // stable: hosts store sessions and presets by it
    std::string name;             // as the host shows it
    PortKind kind = PortKind::control;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
    bool toggled = false;
    int parameterIndex = -1;      // the processor's index for control ports
    int meterIndex = -1;          // the engine's host meter for the meter output
};

/** A new instance of the product's processor that reports LV2 as its format (the info report,
    the editor's window rules); null if the plug-in's processor is not the product's. */
std::unique_ptr<BaseProcessor> createLv2Processor();

/** The plug-in's ports in index order: audio in and out, the side-chain, one control per
    parameter in the processor's order, then the meter, latency, enabled and free-wheeling ports. */
std::vector<PortInfo> buildPortTable (BaseProcessor& processor);

/** A port symbol from a parameter's name: lower case, every other character an underscore
    ("Ext SC" gives "ext_sc"). */
std::string symbolFor (const std::string& name);

/** The port the table gives for a kind, the first of that kind, or nullptr. */
const PortInfo* findPort (const std::vector<PortInfo>& ports, PortKind kind);

} // namespace TWK::Lv2
