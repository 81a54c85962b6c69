#include "Lv2Ports.h"

#include "twk_base_processor/BaseProcessor.h"
#include "VX3QuillonDisplayTexts.h"
#include "VX3QuillonDsp.h"

#include <algorithm>
#include <iterator>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace TWK::Lv2
{

std::unique_ptr<BaseProcessor> createLv2Processor()
{
    // JUCE's AudioProcessor constructor picks this type up, so it is set before the creation and
    // reset after it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    auto* base = dynamic_cast<BaseProcessor*> (created.get());

    if (base == nullptr)
        return {};

    // Given up only once the cast has succeeded; on failure above, `created` still owns the
    // processor and deletes it.
    created.release();
    return std::unique_ptr<BaseProcessor> (base);
}

namespace
{
    using Scales = VX3QuillonDisplayScales;

    /** What a control port is beside its parameter, in the processor's parameter order. The
        symbols are what hosts store sessions and presets by: they never change. */
    struct ControlPortFacts
    {
        const char* symbol;
        PortUnit unit;
        PortScale scale;
        const char* labelAtBottom;   // the text a host may show at the lowest value, or null
        const char* labelAtTop;
    };

    // Ratio's top is the panel's "1:oo" and Output's bottom its "-oo" (no output at all): the
    // knob's ends, reached with the port's maximum and minimum, as typing 100 or -24 reaches them.
    const ControlPortFacts controlPortFacts[] = {
        { "power",   PortUnit::none,         {},                   nullptr, nullptr },
        { "limit",   PortUnit::none,         {},                   nullptr, nullptr },
        { "link",    PortUnit::none,         {},                   nullptr, nullptr },
        { "gain",    PortUnit::decibels,     { &Scales::gain },    nullptr, nullptr },
        { "ratio",   PortUnit::ratio,        { &Scales::ratio },   nullptr, "1:oo" },
        { "attack",  PortUnit::milliseconds, { &Scales::attack },  nullptr, nullptr },
        { "release", PortUnit::seconds,      { &Scales::release }, nullptr, nullptr },
        { "output",  PortUnit::decibels,     { &Scales::output },  "-oo",   nullptr },
        { "ext_sc",  PortUnit::none,         {},                   nullptr, nullptr },
    };

    static_assert (std::size (controlPortFacts) == VX3QuillonDsp::numParameterIndices);

    // The host's gain-reduction meter: the reduction in dB, from none to a depth past the
    // needle's stop (about 18 dB) that only hard limiting reaches.
    constexpr float meterFloorDb = 0.0f, meterCeilingDb = 40.0f;
} // namespace

float PortScale::valueAt (float position) const noexcept
{
    // The text's own interpolation, which lands exactly on the table's ends at 0 and 1.
    return display != nullptr ? (float) displayValueAt (*display, position) : std::clamp (position, 0.0f, 1.0f);
}

float PortScale::positionOf (float value) const noexcept
{
    if (display == nullptr)
        return std::clamp (value, 0.0f, 1.0f);

    // The ends as the port states them, in float: its minimum and maximum are the knob's ends.
    const double* const table = display->table;
    const int segments = display->segments;

    if (value <= (float) table[0])        return 0.0f;
    if (value >= (float) table[segments]) return 1.0f;

    const double x = value;
    int i = 0;

    while (i < segments - 1 && x >= table[i + 1])
        ++i;

    const double position = (i + (x - table[i]) / (table[i + 1] - table[i])) / segments;
    return std::clamp ((float) position, 0.0f, 1.0f);
}

std::vector<PortInfo> buildPortTable (BaseProcessor& processor)
{
    std::vector<PortInfo> ports;

    auto add = [&ports] (PortInfo port)
    {
        port.index = (uint32_t) ports.size();
        ports.push_back (std::move (port));
    };

    auto described = [] (const char* symbol, const char* name, PortKind kind, float minimum = 0.0f, float maximum = 1.0f,
                         float defaultValue = 0.0f, PortUnit unit = PortUnit::none)
    {
        PortInfo port;
        port.symbol = symbol;
        port.name = name;
        port.kind = kind;
        port.minimum = minimum;
        port.maximum = maximum;
        port.defaultValue = defaultValue;
        port.unit = unit;
        return port;
    };

    add (described ("in_l", "Input L", PortKind::audioInput));
    add (described ("in_r", "Input R", PortKind::audioInput));
    add (described ("out_l", "Output L", PortKind::audioOutput));
    add (described ("out_r", "Output R", PortKind::audioOutput));
    add (described ("sc_l", "Side-chain L", PortKind::sideChainInput));
    add (described ("sc_r", "Side-chain R", PortKind::sideChainInput));

    for (int i = 0; i < processor.getNumControlParameters(); ++i)
    {
        auto* parameter = processor.getParameterForIndex (i);

        if (parameter == nullptr)
            continue;

        const auto& facts = controlPortFacts[(size_t) i];
        PortInfo port;
        port.name = parameter->getName (64).toStdString();
        port.symbol = facts.symbol;
        port.kind = PortKind::control;
        port.unit = facts.unit;
        port.scale = facts.scale;
        port.minimum = port.scale.valueAt (0.0f);
        port.maximum = port.scale.valueAt (1.0f);
        port.defaultValue = port.scale.valueAt (parameter->getDefaultValue());
        port.toggled = parameter->isDiscrete() && parameter->getNumSteps() == 2;
        port.parameterIndex = i;

        if (facts.labelAtBottom != nullptr)
            port.scalePoints.push_back ({ port.minimum, facts.labelAtBottom });

        if (facts.labelAtTop != nullptr)
            port.scalePoints.push_back ({ port.maximum, facts.labelAtTop });

        add (port);
    }

    auto meter = described ("gain_reduction", "Gain Reduction", PortKind::meterOutput, meterFloorDb, meterCeilingDb, 0.0f, PortUnit::decibels);
    meter.meterIndex = VX3QuillonDsp::reductionMeter;
    add (meter);

    // The engine's latency is fixed from construction; the processor reports it once prepared.
    const float latency = processor.getDsp() != nullptr ? (float) processor.getDsp()->getLatencySamples() : 0.0f;
    add (described ("latency", "Latency", PortKind::latencyOutput, 0.0f, 256.0f, latency, PortUnit::frames));

    auto enabled = described ("enabled", "Enabled", PortKind::enabledInput, 0.0f, 1.0f, 1.0f);
    auto freeWheeling = described ("free_wheeling", "Free Wheeling", PortKind::freeWheelingInput);
    enabled.toggled = freeWheeling.toggled = true;
    add (enabled);
    add (freeWheeling);
    return ports;
}

// Returns the first match. The pointer goes into the vector, so it is valid only until the table
// changes.
const PortInfo* findPort (const std::vector<PortInfo>& ports, PortKind kind)
{
    for (const auto& port : ports)
        if (port.kind == kind)
            return &port;

    return nullptr;
}

} // namespace TWK::Lv2
