/*
 * Creates the product's processor for LV2 and lays out the ports a host sees. buildPortTable
 * numbers ports by their position: audio pairs first, then one port per control parameter, then
 * meter, latency and the two host switches. Lv2Plugin looks ports up by kind with findPort and
 * keeps their indices for run().
 */
#include "Lv2Ports.h"

#include "twk_base_processor/BaseProcessor.h"

#include <cctype>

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

std::string symbolFor (const std::string& name)
{
    std::string symbol;

    // "Gain 2 (dB)" becomes "gain_2__db_", and "2nd Gain" ends up as "p2nd_gain". The unsigned
    // cast matters because a negative char is undefined for isalnum.
    for (const char c : name)
        symbol += std::isalnum ((unsigned char) c) ? (char) std::tolower ((unsigned char) c) : '_';

    // A symbol may not start with a digit.
    if (symbol.empty() || std::isdigit ((unsigned char) symbol.front()))
        symbol.insert (0, "p");

    return symbol;
}

std::vector<PortInfo> buildPortTable (BaseProcessor& processor)
{
    std::vector<PortInfo> ports;

    auto add = [&ports] (PortInfo port)
    {
        // Overwrites the placeholder 0 in the entries below, so an index always equals the
        // position in the table.
        port.index = (uint32_t) ports.size();
        ports.push_back (std::move (port));
    };

    // Left and right must stay adjacent and in this order: Lv2Plugin finds the first port of a
    // pair and adds the channel number.
    add ({ 0, "in_l", "Input L", PortKind::audioInput });
    add ({ 0, "in_r", "Input R", PortKind::audioInput });
    add ({ 0, "out_l", "Output L", PortKind::audioOutput });
    add ({ 0, "out_r", "Output R", PortKind::audioOutput });
    add ({ 0, "sc_l", "Side-chain L", PortKind::sideChainInput });
    add ({ 0, "sc_r", "Side-chain R", PortKind::sideChainInput });

    for (int i = 0; i < processor.getNumControlParameters(); ++i)
    {
        auto* parameter = processor.getParameterForIndex (i);

        if (parameter == nullptr)
            continue;

        PortInfo port;
        port.name = parameter->getName (64).toStdString();
        port.symbol = symbolFor (port.name);
        port.kind = PortKind::control;
        port.defaultValue = parameter->getDefaultValue();
        port.toggled = parameter->isDiscrete() && parameter->getNumSteps() == 2;
        // Kept apart from the port index, since a null parameter leaves no gap: if parameter 3 is
        // missing, parameter 4 gets port 9.
        port.parameterIndex = i;
        add (port);
    }

    PortInfo meter { 0, "gain_reduction", "Gain Reduction", PortKind::meterOutput };
    meter.meterIndex = 0;
    add (meter);

    // The engine's latency is fixed from construction; the processor reports it once prepared.
    const float latency = processor.getDsp() != nullptr ? (float) processor.getDsp()->getLatencySamples() : 0.0f;
    add ({ 0, "latency", "Latency", PortKind::latencyOutput, 0.0f, 256.0f, latency });
    add ({ 0, "enabled", "Enabled", PortKind::enabledInput, 0.0f, 1.0f, 1.0f, true });
    add ({ 0, "free_wheeling", "Free Wheeling", PortKind::freeWheelingInput, 0.0f, 1.0f, 0.0f, true });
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
