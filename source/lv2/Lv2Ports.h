#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TWK
{
class BaseProcessor;
struct DisplayScale;
}

namespace TWK::Lv2
{

/** What a port of the LV2 plug-in carries. */
enum class PortKind
{
    audioInput,
    audioOutput,
    sideChainInput,    // optional; silence when the host leaves it unconnected
    control,           // an automatable parameter, in the panel's units
    meterOutput,       // the gain reduction in dB, once a block
    latencyOutput,     // lv2:reportsLatency
    enabledInput,      // lv2:enabled: 0 bypasses, latency kept
    freeWheelingInput  // lv2:freeWheeling: the host renders faster than real time
};

/** The unit a port's value is in, as hosts show it. */
enum class PortUnit
{
    none,
    decibels,
    milliseconds,
    seconds,
    ratio,      // x of the panel's 1:x
    frames
};

/** A value a host may show by name instead of its number. */
struct ScalePoint
{
    float value = 0.0f;
    std::string label;
};

/** How a control port's value, in the panel's units, stands for the knob position that the
    engine, the saved state and VST3 automation carry: through the scale the panel's texts read
    (its table of values at equal steps of travel). The tables rise strictly, so the map runs
    both ways exactly. A port without a scale (a switch) carries the position itself. */
struct PortScale
{
    const DisplayScale* display = nullptr;

    /** The port's value at a knob position of 0..1 (the nearer end outside it). */
    float valueAt (float position) const noexcept;

    /** The knob position a port value stands for: the table's ends and beyond give 0 and 1. */
    float positionOf (float value) const noexcept;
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
    int meterIndex = -1;          // the engine's meter for the meter output
    PortUnit unit = PortUnit::none;
    PortScale scale;              // control ports: their value for a knob position and back
    std::vector<ScalePoint> scalePoints;
};

/** A new instance of the product's processor that reports LV2 as its format (the info report,
    the editor's window rules); null if the plug-in's processor is not the product's. */
std::unique_ptr<BaseProcessor> createLv2Processor();

/** The plug-in's ports in index order: audio in and out, the side-chain, one control per
    parameter in the processor's order, then the meter, latency, enabled and free-wheeling ports. */
std::vector<PortInfo> buildPortTable (BaseProcessor& processor);

/** The port the table gives for a kind, the first of that kind, or nullptr. */
const PortInfo* findPort (const std::vector<PortInfo>& ports, PortKind kind);

} // namespace TWK::Lv2
