/*
 * Builds the Turtle text that tells LV2 hosts what the plug-in is: a manifest with the plug-in,
 * its UI and its presets, and a second document with the port groups, metadata and ports.
 * writeBundleTurtle() takes the port table once and uses it for both, passing it to writePreset()
 * for each program and its entries to writePort(), so symbols and units agree between them. The
 * text is pieced together in string streams, so each helper must leave exactly the punctuation
 * that the next piece expects. Nothing is saved here: the caller gets both texts back as strings.
 */
#include "Lv2Turtle.h"
#include "Lv2Ports.h"
#include "Lv2Uris.h"

#include "ProductInfo.h"
#include "twk_base_processor/BaseProcessor.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace TWK::Lv2
{

namespace
{
    // Each document starts with this block, because a Turtle prefix holds only within the document
    // that declares it. A prefix used anywhere below must be listed here, or a host cannot parse
    // the text.
    const char* const PREFIXES =
        "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
        "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
        "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
        "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
        "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
        "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
        "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
        "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
        "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
        "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
        "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

    const char* const makerName = "Tarnwick Audio";
    // Written between angle brackets as it stands, so it must already be a valid URI. The name and
    // the description go through turtleString() instead.
    const char* const makerSite = "https://tarnwickaudio.com";
    const char* const description = "A compressor that models an analogue feedback circuit: a VCA driven by a rectifying "
                                    "detector and a two-capacitor timing network, an output stage and a soft saturator, "
                                    "oversampled, with an external side-chain.";

    // Adds the brackets only and escapes nothing: the text must be a complete, valid URI.
    std::string uri (const std::string& u)   { return "<" + u + ">"; }

    // The groups the audio ports belong to.
    std::string groupUri (const char* name)  { return uri (pluginUri() + ":" + name); }

    /** The version's parts ("3.0.0"): LV2 hosts compare minor and micro versions. */
    void versionParts (int& minor, int& micro)
    {
        // The major number is read only to get past it. Parts that the version text lacks stay 0:
        // "3.2.1" gives minor 2 and micro 1, while "3.2" gives minor 2 and micro 0.
        int major = 0;
        minor = micro = 0;
        std::sscanf (ProductInfo::version, "%d.%d.%d", &major, &minor, &micro);
    }

    /** The port's unit as hosts read it; the panel's ratio 1:x has no standard unit, so hosts get
        its text form to print. */
    std::string unitTurtle (PortUnit unit)
    {
        switch (unit)
        {
            case PortUnit::decibels:     return "units:unit units:db";
            case PortUnit::milliseconds: return "units:unit units:ms";
            case PortUnit::seconds:      return "units:unit units:s";
            case PortUnit::frames:       return "units:unit units:frame";
            // An unnamed unit described in place. The render text is a printf format that the host
            // fills with the port's value, so 4 shows as "1:4.0".
            case PortUnit::ratio:        return "units:unit [\n\t\t\ta units:Unit ;\n\t\t\trdfs:label \"ratio\" ;\n"
                                                "\t\t\tunits:symbol \"1:x\" ;\n\t\t\tunits:render \"1:%.1f\"\n\t\t]";
            case PortUnit::none:         break;
        }

        // Reached for a port without a unit. writePort() tests for that case first, so no blank
        // statement ends up in a port's block.
        return {};
    }

    void writePort (std::ostringstream& out, const PortInfo& port, bool last)
    {
        // The statements are gathered before anything is written, because their number depends on
        // the port and the last one must not be followed by a semicolon.
        std::vector<std::string> lines;
        auto line = [&lines] (std::string text) { lines.push_back (std::move (text)); };

        // The port's classes: what it carries and which way it flows. The second switch below adds
        // what is particular to each kind.
        switch (port.kind)
        {
            case PortKind::audioInput:
            case PortKind::sideChainInput:    line ("a lv2:AudioPort , lv2:InputPort"); break;
            case PortKind::audioOutput:       line ("a lv2:AudioPort , lv2:OutputPort"); break;
            case PortKind::control:
            case PortKind::enabledInput:
            case PortKind::freeWheelingInput: line ("a lv2:ControlPort , lv2:InputPort"); break;
            case PortKind::meterOutput:
            case PortKind::latencyOutput:     line ("a lv2:ControlPort , lv2:OutputPort"); break;
        }

        line ("lv2:index " + std::to_string (port.index));
        line ("lv2:symbol " + turtleString (port.symbol));
        line ("lv2:name " + turtleString (port.name));

        // The side comes from the last letter of the symbol: "in_l" is left, and any other ending
        // counts as right. It is worked out for every port but used only for the audio kinds, and
        // it needs a symbol that is not empty.
        const std::string side = std::string ("lv2:designation pg:") + (port.symbol.back() == 'l' ? "left" : "right");

        switch (port.kind)
        {
            case PortKind::audioInput:
                line (side);
                line ("pg:group " + groupUri ("main_in"));
                break;
            case PortKind::audioOutput:
                line (side);
                line ("pg:group " + groupUri ("main_out"));
                break;
            case PortKind::sideChainInput:
                line (side);
                line ("pg:group " + groupUri ("side_chain"));
                // Lets a host run the plug-in with no side-chain connected; the plug-in then takes
                // silence for it.
                line ("lv2:portProperty lv2:isSideChain , lv2:connectionOptional");
                break;
            case PortKind::latencyOutput:
                line ("lv2:designation lv2:latency");
                line ("lv2:portProperty lv2:reportsLatency , lv2:integer");
                break;
            case PortKind::enabledInput:
                line ("lv2:designation lv2:enabled");
                break;
            case PortKind::freeWheelingInput:
                line ("lv2:designation lv2:freeWheeling");
                line ("lv2:portProperty pprop:notOnGUI");
                break;
            case PortKind::control:
            case PortKind::meterOutput:
                break;
        }

        // The free-wheeling port already has a port property from the switch above. Turtle reads
        // the repeated property as a further value, not as a replacement.
        if (port.toggled)
            line ("lv2:portProperty lv2:toggled");

        if (port.unit != PortUnit::none)
            line (unitTurtle (port.unit));

        // Each label sits at a value the port can really take: for the ratio port, "1:oo" is
        // attached to the port's maximum.
        for (const auto& point : port.scalePoints)
            line ("lv2:scalePoint [\n\t\t\trdfs:label " + turtleString (point.label) + " ;\n\t\t\trdf:value "
                  + turtleDecimal (point.value) + "\n\t\t]");

        const bool isAudio = port.kind == PortKind::audioInput || port.kind == PortKind::audioOutput
                             || port.kind == PortKind::sideChainInput;

        // Audio ports carry buffers, so a range means nothing for them. Control outputs, the meter
        // and the latency, state theirs like the inputs.
        if (! isAudio)
        {
            line ("lv2:default " + turtleDecimal (port.defaultValue));
            line ("lv2:minimum " + turtleDecimal (port.minimum));
            line ("lv2:maximum " + turtleDecimal (port.maximum));
        }

        out << "\t[\n";

        for (size_t i = 0; i < lines.size(); ++i)
            out << "\t\t" << lines[i] << (i + 1 < lines.size() ? " ;\n" : "\n");

        // A comma continues the list that writeBundleTurtle() opened with "lv2:port"; the full
        // stop after the last port ends the plug-in's whole description. So the ports must come
        // last in it.
        out << "\t]" << (last ? " .\n" : " ,\n");
    }

    /** A factory preset with a value for every control port the preset sets. */
    void writePreset (std::ostringstream& out, const Preset& preset, const std::string& presetId,
                      const std::string& plugin, const std::vector<PortInfo>& ports)
    {
        // Ends with "lv2:port" still open: the loop below adds the values and the line after it
        // closes the statement.
        out << "\n" << uri (presetId) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << plugin << " ;\n"
            << "\trdfs:label " << turtleString (preset.name.toStdString()) << " ;\n\tlv2:port ";

        // The separator goes before each entry after the first, since ports can be skipped and the
        // last one written is not known in advance.
        bool first = true;

        for (const auto& port : ports)
        {
            // The kind is tested first because other ports have a parameter index of -1. A preset
            // with fewer values than there are parameters leaves the remaining ports out, and the
            // index below stays within its values.
            if (port.kind != PortKind::control || port.parameterIndex >= preset.numValues)
                continue;

            // Presets hold knob positions from 0 to 1, while hosts set ports in the panel's units,
            // so each value goes through the port's scale. A switch has no scale and keeps its
            // position: 1 is written as "1.0".
            out << (first ? "[\n" : " , [\n") << "\t\tlv2:symbol " << turtleString (port.symbol) << " ;\n"
                << "\t\tpset:value " << turtleDecimal (port.scale.valueAt (preset.values[(size_t) port.parameterIndex])) << "\n\t]";
            first = false;
        }

        out << " .\n";
    }
} // namespace

// Nine significant digits are enough to tell any two floats apart. The rest of the work is to keep
// the result a Turtle decimal, not an integer or a double: 1 becomes "1.0" and 0.5 stays "0.5".
std::string turtleDecimal (float value)
{
    // Also holds the longest fixed form written below: a sign, 39 digits, the point, 12 decimals
    // and the terminator make 54 characters.
    char text[64];
    std::snprintf (text, sizeof text, "%.9g", (double) value);
    std::string result (text);

    // Looks for the exponent as well as the point, since a text such as "1e-10" has no point and
    // must not get ".0" added to it.
    if (result.find_first_of (".e") == std::string::npos)
        result += ".0";
    else if (result.find ('e') != std::string::npos)
    {
        // A plain decimal: Turtle reads an exponent as a double, which some hosts refuse for a port value.
        std::snprintf (text, sizeof text, "%.12f", (double) value);
        // Replaces the exponent form, which "%.9g" picks below 0.0001 and from a thousand million
        // up. For example, 0.00001 becomes "0.000010000000".
        result = text;
    }

    return result;
}

std::string turtleString (const std::string& text)
{
    std::string result = "\"";

    // Other bytes pass through unchanged, so UTF-8 names survive. Line breaks are not escaped and
    // a literal in single quote marks cannot hold them, so the text must be one line.
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            result += '\\';

        result += c;
    }

    return result + "\"";
}

BundleTurtle writeBundleTurtle (BaseProcessor& processor)
{
    // Shared by both documents, so a preset names its ports by the same symbols that the port list
    // declares.
    const auto ports = buildPortTable (processor);
    const auto plugin = uri (pluginUri());
    const auto pluginUi = uri (uiUri());
    BundleTurtle turtle;

    //==============================================================================
    {
        std::ostringstream out;
        // The file name after rdfs:seeAlso is where hosts look for the second document, so the
        // caller must save that text under this name.
        out << PREFIXES
            << plugin << "\n\ta lv2:Plugin ;\n\tlv2:binary <" << libraryName << "> ;\n\trdfs:seeAlso <QuillonVX3.ttl> .\n\n"
            // The UI in full here: hosts such as jalv read only the manifest before they open its window.
            << pluginUi << "\n\ta ui:X11UI ;\n\tui:binary <" << libraryName << "> ;\n"
            << "\tlv2:requiredFeature ui:idleInterface ;\n"
            << "\tlv2:optionalFeature ui:resize , ui:noUserResize , ui:touch , <http://lv2plug.in/ns/ext/instance-access> ;\n";

        // Hosts send the UI an output port's values only when it asks for them: the meter port
        // drives the panel's needle where the host offers no instance access (Audacity).
        if (const auto* meter = findPort (ports, PortKind::meterOutput))
            out << "\tui:portNotification [\n\t\tui:plugin " << plugin << " ;\n\t\tlv2:symbol " << turtleString (meter->symbol)
                << " ;\n\t\tui:notifyType ui:floatProtocol\n\t] ;\n";

        // The full stop ends the UI's description. It stands outside the condition above, so the
        // text is complete with or without a meter port.
        out << "\tlv2:extensionData ui:idleInterface .\n";

        // The presets in full here, not in a file of their own: jalv's console applies a preset
        // by URI without loading the preset's own files, and found no port values in them.
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            writePreset (out, processor.getPreset (i), presetUri (i), plugin, ports);

        turtle.manifest = out.str();
    }

    //==============================================================================
    {
        int minor = 0, micro = 0;
        versionParts (minor, micro);

        std::ostringstream out;
        // The groups are named by URI, so the plug-in and its ports can refer to them wherever
        // they stand in the document. The chain ends with "lv2:port" open for the loop below.
        out << PREFIXES
            << groupUri ("main_in") << "\n\ta pg:StereoGroup , pg:InputGroup ;\n\tlv2:symbol \"main_in\" ;\n\tlv2:name \"Input\" .\n\n"
            << groupUri ("main_out") << "\n\ta pg:StereoGroup , pg:OutputGroup ;\n\tlv2:symbol \"main_out\" ;\n\tlv2:name \"Output\" ;\n"
            << "\tpg:source " << groupUri ("main_in") << " .\n\n"
            << groupUri ("side_chain") << "\n\ta pg:StereoGroup , pg:InputGroup ;\n\tlv2:symbol \"side_chain\" ;\n"
            << "\tlv2:name \"Side-chain\" ;\n\tpg:sideChainOf " << groupUri ("main_in") << " .\n\n"
            << plugin << "\n\ta lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n"
            << "\tdoap:name " << turtleString (ProductInfo::name) << " ;\n"
            << "\tdoap:description " << turtleString (description) << " ;\n"
            << "\tdoap:homepage <" << makerSite << "> ;\n"
            << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
            << "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n\t\tfoaf:name " << turtleString (makerName) << " ;\n"
            << "\t\tfoaf:homepage <" << makerSite << ">\n\t] ;\n"
            << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << turtleString (ProductInfo::version) << "\n\t] ;\n"
            << "\tlv2:minorVersion " << minor << " ;\n\tlv2:microVersion " << micro << " ;\n"
            << "\tlv2:project " << plugin << " ;\n"
            // Nothing required: hosts that offer no features at all (lv2apply) run it too.
            << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufsz:boundedBlockLength ;\n"
            << "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength , param:sampleRate ;\n"
            << "\tlv2:extensionData state:interface ;\n"
            << "\tpg:mainInput " << groupUri ("main_in") << " ;\n"
            << "\tpg:mainOutput " << groupUri ("main_out") << " ;\n"
            << "\tui:ui " << pluginUi << " ;\n"
            << "\tlv2:port\n";

        // The table is in index order, so the blocks come out in the order of their lv2:index. The
        // flag marks the last one, which closes the plug-in's description.
        for (size_t i = 0; i < ports.size(); ++i)
            writePort (out, ports[i], i + 1 == ports.size());

        turtle.plugin = out.str();
    }

    return turtle;
}

} // namespace TWK::Lv2
