/*
 * Sets up what this plug-in adds to its base class: channel layouts, parameters, factory presets,
 * editor and engine. The constructor builds the engine first, then the parameters with the link
 * between Gain and Output, then the presets. The base class later delivers changed values to the
 * engine by parameter index.
 */
#include "VX3QuillonProcessor.h"
#include "VX3QuillonDisplayTexts.h"
#include "../dsp/VX3QuillonDsp.h"
#include "../gui/VX3QuillonEditor.h"

namespace TWK
{

namespace
{
    using Index = VX3QuillonDsp::ParameterIndex;

    struct FactoryPreset
    {
        const char* name;
        float values[VX3QuillonDsp::numParameterIndices];   // Power, Limit, Link, Gain, Ratio, Attack, Release, Output, Ext SC
    };

    // The parameters and the first preset share this source, so Default gives the values a new
    // instance starts with.
    constexpr float defaultOf (int index)   { return VX3QuillonDsp::DEFAULTVALUES[index]; }

    // Knob values are travel, not panel units: a Gain of 0.79 lies 9.48 steps into its table and
    // shows 14.80 dB.
    const FactoryPreset FACTORYPRESETS[] = {
        { "Default",   { defaultOf (0), defaultOf (1), defaultOf (2), defaultOf (3), defaultOf (4),
                         defaultOf (5), defaultOf (6), defaultOf (7), defaultOf (8) } },
        { "GainRider", { 1, 1, 1, 0.62f,  0.19f,     0.485f, 0.36f,     0.467667f, 0 } },
        { "Tight",     { 1, 1, 1, 0.79f,  0.44f,     0.18f,  0.195f,    0.251f,    0 } },
        { "Punchy",    { 1, 1, 1, 1.0f,   0.58f,     0.265f, 0.09667f,  0.201f,    0 } },
        { "Smashed",   { 1, 1, 1, 1.0f,   1.0f,      0.0f,   0.0f,      0.286f,    0 } },
        { "Presence",  { 1, 1, 1, 0.675f, 1.0f,      0.15f,  0.226667f, 0.396f,    0 } },
        { "Subtle",    { 1, 1, 1, 0.685f, 0.175001f, 0.45f,  0.566666f, 0.366f,    0 } },
    };

    int numChannels (const juce::AudioChannelSet& set)  { return set.size(); }
} // namespace

VX3QuillonProcessor::VX3QuillonProcessor()
{
    dsp = std::make_unique<VX3QuillonDsp>();
    createParameters();
    // JUCE wants all parameters added before the tree is assigned. setStateInformation ignores a
    // state with another root tag, so changing this one would lose saved settings.
    parameters.state = juce::ValueTree ("OK");   // the root tag of the saved state
    createPresets();

    // The engine's latency is the same at every rate: hosts that ask before preparing (or never
    // prepare before they ask) hear the truth.
    setLatencySamples (dsp->getLatencySamples());
}

VX3QuillonProcessor::~VX3QuillonProcessor()
{
    parameterLink.reset();
    dsp.reset();
}

bool VX3QuillonProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();

    if (mainIn.isDisabled() || mainOut.isDisabled())
        return false;

    // A missing or disabled side chain counts as 0 channels; a mono one beside a stereo main bus
    // is accepted.
    const int sideChain = layouts.inputBuses.size() > 1 ? numChannels (layouts.getChannelSet (true, 1)) : 0;

    if (sideChain > 2)
        return false;

    const int ins = numChannels (mainIn), outs = numChannels (mainOut);
    return (ins == 2 && outs == 2) || (ins == 1 && outs == 1);
}

// The order of these calls is the order in which hosts see the parameters, while the index is the
// engine's slot. The name is also the parameter's ID in saved states, so renaming one detaches its
// saved value.
void VX3QuillonProcessor::createParameters()
{
    createMeterParameter (0, "Gain Reduction");

    static const juce::StringArray onOff { "Off", "On" };

    createChoicesParameter (Index::powerIndex, "Power", onOff, (int) defaultOf (Index::powerIndex));
    createChoicesParameter (Index::limitIndex, "Limit", onOff, (int) defaultOf (Index::limitIndex));
    createChoicesParameter (Index::linkIndex, "Link", onOff, (int) defaultOf (Index::linkIndex));
    createChoicesParameter (Index::extScIndex, "Ext SC", onOff, (int) defaultOf (Index::extScIndex));

    // The last argument marks Gain and Output as meta parameters, telling hosts that moving one
    // may change another.
    createFloatParameter (Index::gainIndex, "Gain", defaultOf (Index::gainIndex), gainToText, textToGain, true);
    createFloatParameter (Index::ratioIndex, "Ratio", defaultOf (Index::ratioIndex), ratioToText, textToRatio, false);
    createFloatParameter (Index::attackIndex, "Attack", defaultOf (Index::attackIndex), attackToText, textToAttack, false);
    createFloatParameter (Index::releaseIndex, "Release", defaultOf (Index::releaseIndex), releaseToText, textToRelease, false);
    createFloatParameter (Index::outputIndex, "Output", defaultOf (Index::outputIndex), outputToText, textToOutput, true);

    // The calls above fill in the IDs, so the link has to come after them.
    parameterLink = std::make_unique<ParameterLink> (parameters, parameterIDs[Index::gainIndex],
                                                     parameterIDs[Index::outputIndex], ParameterLink::opposite);
}

void VX3QuillonProcessor::createPresets()
{
    for (const auto& factory : FACTORYPRESETS)
    {
        // numPresets is both the next free slot and the count, so a second call would append the
        // presets again.
        auto& preset = presets[(size_t) numPresets];
        preset.index = numPresets;
        preset.name = factory.name;
        std::copy (std::begin (factory.values), std::end (factory.values), preset.values.begin());
        preset.numValues = VX3QuillonDsp::numParameterIndices;
        ++numPresets;
    }
}

juce::AudioProcessorEditor* VX3QuillonProcessor::createEditor()
{
    return new VX3QuillonEditor (*this);
}

} // namespace TWK

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrappers call this function by name to create an instance, and own the
    // result.
    return new TWK::VX3QuillonProcessor();
}
