// The LV2 bundle as Linux hosts read it: its ports and Turtle, Debian's own LV2 tools on it, and
// the plug-in run through lilv with every kind of block-length option hosts send.

#include "AudioFiles.h"
#include "HostedPlugin.h"
#include "LilvHost.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/units/units.h>

#include <gtest/gtest.h>
#include <lv2/ui/ui.h>

#include <cmath>

using namespace TWK::Test;

namespace
{
/** Feeds `input` through an activated session in runs of `runLength` samples; its main output. */
juce::AudioBuffer<float> feedThrough (TWK::LilvHost::Session& session, const juce::AudioBuffer<float>& input, int runLength)
{
    // JUCE leaves a new buffer's samples undefined, so the loop has to write each one. It does,
    // because the runs follow on from each other and the last is cut to fit. `runLength` must be
    // above zero, or `start` would never move on, and at most the session's block length.
    juce::AudioBuffer<float> output (2, input.getNumSamples());

    for (int start = 0; start < input.getNumSamples(); start += runLength)
    {
        // The last run is often short: 48000 samples in runs of 256 make 187 full runs and one of
        // 128, and runs of 37 end with one of 11.
        const int count = juce::jmin (runLength, input.getNumSamples() - start);

        // The input is copied in again before each run, because a session wired in place has its
        // output written over these buffers. Just the main pair is filled; the side-chain channels
        // are left as the session holds them.
        for (int c = 0; c < 2; ++c)
            std::copy (input.getReadPointer (c, start), input.getReadPointer (c, start) + count, session.audioInput (c));

        session.run (count);

        // Read before the next run's input goes in: wired in place, that copy would overwrite this
        // output.
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, session.audioOutput (c), count);
    }

    return output;
}

/** Runs the bundle in a lilv session over `input` in runs of `runLength` samples. */
juce::AudioBuffer<float> runSession (const juce::AudioBuffer<float>& input, int bufferLength, int runLength,
                                     TWK::LilvHost::Session::BlockLengthOption option)
{
    TWK::LilvHost::Session session (BuiltArtefacts::lv2Uri().toStdString(), BuiltArtefacts::lv2().getFullPathName().toStdString(),
                                    48000.0, bufferLength, option);
    // Runs belong between activate() and deactivate(). The returned buffer holds its own copy of
    // the sound, so it outlives the session and its port buffers.
    session.activate();
    auto output = feedThrough (session, input, runLength);
    session.deactivate();
    return output;
}

// Frees what lilv hands out.
struct World
{
    LilvWorld* world = lilv_world_new();
    ~World() { freeNodes(); lilv_world_free (world); }
    LilvNode* uri (const char* u) { nodes.push_back (lilv_new_uri (world, u)); return nodes.back(); }
    std::vector<LilvNode*> nodes;
    void freeNodes() { for (auto* n : nodes) lilv_node_free (n); nodes.clear(); }
};
} // namespace

//==============================================================================
TEST (Lv2Bundle, PortsAreTheOnesHostsExpect)
{
    World w;
    auto* bundle = lilv_new_file_uri (w.world, nullptr, (BuiltArtefacts::lv2().getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle (w.world, bundle);
    lilv_node_free (bundle);

    auto* pluginUri = w.uri (BuiltArtefacts::lv2Uri().toRawUTF8());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.world), pluginUri);
    ASSERT_NE (plugin, nullptr);

    enum Kind { audioIn, audioOut, controlIn, controlOut };

    struct Expected
    {
        const char* symbol;
        const char* name;
        Kind kind;
        const char* property;      // a port property it must have, or nullptr
        float minimum, maximum, defaultValue;   // control ports, in the panel's units
        const char* unit;          // the units:unit it names, "" for one of its own, or nullptr
    };

    // The panel's values: its tables' ends, and the texts the panel and the VST3 show at the
    // processor's defaults ("0.00 dB", "1:2.0", "2.84 mSec", "1.00 Sec", "-3.05 dB").
    const Expected PORTS[] = {
        { "in_l", "Input L", audioIn, nullptr, 0, 0, 0, nullptr },
        { "in_r", "Input R", audioIn, nullptr, 0, 0, 0, nullptr },
        { "out_l", "Output L", audioOut, nullptr, 0, 0, 0, nullptr },
        { "out_r", "Output R", audioOut, nullptr, 0, 0, 0, nullptr },
        { "sc_l", "Side-chain L", audioIn, LV2_CORE_PREFIX "isSideChain", 0, 0, 0, nullptr },
        { "sc_r", "Side-chain R", audioIn, LV2_CORE__connectionOptional, 0, 0, 0, nullptr },
        { "power", "Power", controlIn, LV2_CORE__toggled, 0, 1, 1, nullptr },
        { "limit", "Limit", controlIn, LV2_CORE__toggled, 0, 1, 1, nullptr },
        { "link", "Link", controlIn, LV2_CORE__toggled, 0, 1, 1, nullptr },
        { "gain", "Gain", controlIn, nullptr, -36, 36, 0, LV2_UNITS__db },
        { "ratio", "Ratio", controlIn, nullptr, 2, 100, 2, "" },
        { "attack", "Attack", controlIn, nullptr, 0.2f, 20, 2.83863f, LV2_UNITS__ms },
        { "release", "Release", controlIn, nullptr, 0.1f, 2, 1, LV2_UNITS__s },
        { "output", "Output", controlIn, nullptr, -24, 18, -3.0512f, LV2_UNITS__db },
        { "ext_sc", "Ext SC", controlIn, LV2_CORE__toggled, 0, 1, 0, nullptr },
        { "gain_reduction", "Gain Reduction", controlOut, nullptr, 0, 40, 0, LV2_UNITS__db },
        { "latency", "Latency", controlOut, LV2_CORE__reportsLatency, 0, 256, 32, LV2_UNITS__frame },
        { "enabled", "Enabled", controlIn, LV2_CORE__toggled, 0, 1, 1, nullptr },
        { "free_wheeling", "Free Wheeling", controlIn, LV2_CORE__toggled, 0, 1, 0, nullptr },
    };

    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), std::size (PORTS));
    std::vector<float> minimums (std::size (PORTS)), maximums (std::size (PORTS)), defaults (std::size (PORTS));
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());

    auto* inputClass = w.uri (LV2_CORE__InputPort);
    auto* audioClass = w.uri (LV2_CORE__AudioPort);
    auto* controlClass = w.uri (LV2_CORE__ControlPort);
    auto* unitProperty = w.uri (LV2_UNITS__unit);
    auto* renderProperty = w.uri (LV2_UNITS__render);

    for (uint32_t i = 0; i < std::size (PORTS); ++i)
    {
        const auto& expected = PORTS[i];
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        SCOPED_TRACE (expected.symbol);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), expected.symbol);

        LilvNode* name = lilv_port_get_name (plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), expected.name);
        lilv_node_free (name);

        const bool isInput = expected.kind == audioIn || expected.kind == controlIn;
        const bool isAudio = expected.kind == audioIn || expected.kind == audioOut;
        EXPECT_EQ (lilv_port_is_a (plugin, port, inputClass), isInput);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, isAudio ? audioClass : controlClass));

        if (expected.property != nullptr)
            EXPECT_TRUE (lilv_port_has_property (plugin, port, w.uri (expected.property))) << expected.property;

        if (isAudio)
            continue;

        EXPECT_NEAR (defaults[i], expected.defaultValue, 1.0e-4f);
        EXPECT_FLOAT_EQ (minimums[i], expected.minimum);
        EXPECT_FLOAT_EQ (maximums[i], expected.maximum);

        LilvNodes* units = lilv_port_get_value (plugin, port, unitProperty);

        if (expected.unit == nullptr)
        {
            EXPECT_EQ (lilv_nodes_size (units), 0u);
        }
        else
        {
            ASSERT_EQ (lilv_nodes_size (units), 1u);
            const LilvNode* unit = lilv_nodes_get_first (units);

            if (*expected.unit != 0)
            {
                EXPECT_STREQ (lilv_node_as_uri (unit), expected.unit);
            }
            else
            {
                // Ratio's unit is its own: hosts print it with its render pattern, as "1:4.0".
                LilvNodes* render = lilv_world_find_nodes (w.world, unit, renderProperty, nullptr);
                ASSERT_EQ (lilv_nodes_size (render), 1u);
                EXPECT_STREQ (lilv_node_as_string (lilv_nodes_get_first (render)), "1:%.1f");
                lilv_nodes_free (render);
            }
        }

        lilv_nodes_free (units);
    }

    // The panel's "1:oo" and "-oo" are the ends of Ratio and Output, named for hosts that show names.
    struct Named { const char* symbol; float value; const char* label; };
    for (const auto& n : { Named { "ratio", 100.0f, "1:oo" }, Named { "output", -24.0f, "-oo" } })
    {
        auto* symbol = lilv_new_string (w.world, n.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);
        LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
        ASSERT_EQ (lilv_scale_points_size (points), 1u) << n.symbol;
        const LilvScalePoint* point = lilv_scale_points_get (points, lilv_scale_points_begin (points));
        EXPECT_FLOAT_EQ (lilv_node_as_float (lilv_scale_point_get_value (point)), n.value);
        EXPECT_STREQ (lilv_node_as_string (lilv_scale_point_get_label (point)), n.label);
        lilv_scale_points_free (points);
    }

    // Hosts find the latency, bypass and free-wheeling ports by what they designate.
    struct Designated { const char* designation; const char* symbol; };
    for (const auto& d : { Designated { LV2_CORE_PREFIX "enabled", "enabled" }, Designated { LV2_CORE__freeWheeling, "free_wheeling" },
                           Designated { LV2_CORE__latency, "latency" } })
    {
        const LilvPort* port = lilv_plugin_get_port_by_designation (plugin, nullptr, w.uri (d.designation));
        ASSERT_NE (port, nullptr) << d.designation;
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), d.symbol);
    }

    // Nothing is required: hosts without a URID map, options or bounded block lengths load it.
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    EXPECT_EQ (lilv_nodes_size (required), 0u);
    lilv_nodes_free (required);

    w.freeNodes();
}

TEST (Lv2Bundle, TheUiAsksForTheMeterPortsValues)
{
    // Hosts send an output port's values to the UI only when its Turtle asks for them.
    World w;
    auto* bundle = lilv_new_file_uri (w.world, nullptr, (BuiltArtefacts::lv2().getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle (w.world, bundle);
    lilv_node_free (bundle);

    auto* ui = w.uri ((BuiltArtefacts::lv2Uri() + ":UI").toRawUTF8());
    auto* notification = w.uri (LV2_UI__portNotification);
    auto* symbol = w.uri (LV2_CORE__symbol);
    auto* protocol = w.uri (LV2_UI__notifyType);
    auto* plugin = w.uri (LV2_UI__plugin);
    std::vector<std::string> symbols;

    LilvNodes* found = lilv_world_find_nodes (w.world, ui, notification, nullptr);
    LILV_FOREACH (nodes, i, found)
    {
        const LilvNode* each = lilv_nodes_get (found, i);
        LilvNode* s = lilv_world_get (w.world, each, symbol, nullptr);
        LilvNode* type = lilv_world_get (w.world, each, protocol, nullptr);
        LilvNode* of = lilv_world_get (w.world, each, plugin, nullptr);
        ASSERT_TRUE (s != nullptr && type != nullptr && of != nullptr);
        EXPECT_STREQ (lilv_node_as_uri (type), LV2_UI__floatProtocol);
        EXPECT_EQ (juce::String (lilv_node_as_uri (of)), BuiltArtefacts::lv2Uri());
        symbols.push_back (lilv_node_as_string (s));
        lilv_node_free (s), lilv_node_free (type), lilv_node_free (of);
    }
    lilv_nodes_free (found);

    EXPECT_EQ (symbols, std::vector<std::string> { "gain_reduction" });
}

TEST (Lv2Bundle, Lv2ValidateFindsNoErrors)
{
    juce::StringArray command { "lv2_validate" };

    for (const auto& file : BuiltArtefacts::lv2().findChildFiles (juce::File::findFiles, false, "*.ttl"))
        command.add (file.getFullPathName());

    // The program's name and two Turtle files make three. With no file found the count would be 1,
    // and the validator would have nothing of the bundle to check.
    ASSERT_EQ (command.size(), 3) << "the manifest (with the presets) and the plug-in";
    int exitCode = 0;
    const auto output = runHostProgram (command, exitCode);
    EXPECT_EQ (exitCode, 0) << output;
    EXPECT_TRUE (output.contains ("Found 0 errors")) << output;
    // Stricter than the exit code and the error count: a mere warning fails the test as well.
    EXPECT_FALSE (output.containsIgnoreCase ("warning")) << output;
}

//==============================================================================
TEST (Lv2Bundle, DebiansLv2applySetByPortSymbolMatchesTheRenderer)
{
    const juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto input = writeWav (drumSignal(), folder.getChildFile ("in.wav"));

    // lv2apply feeds the file's channels to the audio inputs in order, the side-chain's
    // included: its file has the same two channels and two silent ones.
    juce::AudioBuffer<float> withSideChain (4, 48000);
    withSideChain.clear();
    withSideChain.copyFrom (0, 0, drumSignal(), 0, 0, 48000);
    withSideChain.copyFrom (1, 0, drumSignal(), 1, 0, 48000);
    const auto fourChannels = writeWav (withSideChain, folder.getChildFile ("in-4.wav"));

    const auto viaLv2 = folder.getChildFile ("lv2apply.wav"), viaRenderer = folder.getChildFile ("render.wav");
    int exitCode = 0;

    // Gain up, Ratio changed and Link off, in the panel's units: 25 dB is halfway between the
    // marks at 20 and 30 dB (10 and 11 twelfths of the knob's travel), 1:4.25 halfway between
    // 1:3 and 1:5.5 (2 and 3 eighths).
    auto output = runHostProgram ({ "lv2apply", "-i", fourChannels.getFullPathName(), "-o", viaLv2.getFullPathName(),
                                "-c", "gain", "25", "-c", "ratio", "4.25", "-c", "link", "0", BuiltArtefacts::lv2Uri() }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;
    output = runHostProgram ({ BuiltArtefacts::renderer().getFullPathName(), input.getFullPathName(), viaRenderer.getFullPathName(),
                           "--raw", "--set", "Gain=0.875", "--set", "Ratio=0.3125", "--set", "Link=0" }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    const auto a = readWav (viaLv2), b = readWav (viaRenderer);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

    // The same engine on the same float samples, settled on the same values from the start.
    EXPECT_LE (largestDifference (a, b), 1.0e-6f);
    EXPECT_GT (largestDifference (a, drumSignal()), 0.05f) << "the plug-in changed the sound";
    folder.deleteRecursively();
}

/** Plain 32-bit float WAV (format tag 3, no extensible header): what ecasound reads. */
juce::File writePlainFloatWav (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    juce::MemoryOutputStream out;
    const auto channels = (juce::uint32) audio.getNumChannels(), frames = (juce::uint32) audio.getNumSamples();
    const auto dataBytes = channels * frames * 4;
    out.write ("RIFF", 4);  out.writeInt ((int) (36 + dataBytes));  out.write ("WAVE", 4);
    out.write ("fmt ", 4);  out.writeInt (16);  out.writeShort (3);  out.writeShort ((short) channels);
    out.writeInt (48000);   out.writeInt ((int) (48000 * channels * 4));  out.writeShort ((short) (channels * 4));  out.writeShort (32);
    out.write ("data", 4);  out.writeInt ((int) dataBytes);

    for (juce::uint32 i = 0; i < frames; ++i)
        for (juce::uint32 c = 0; c < channels; ++c)
            out.writeFloat (audio.getSample ((int) c, (int) i));

    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

TEST (Lv2Bundle, EcasoundWithPositionalControlsMatchesTheRenderer)
{
    // ecasound gives each control port, outputs included, the values listed after the URI in
    // port order and 0 to every one not listed, not its default: Enabled too, which then
    // bypasses. So a chain lists the nine controls, two placeholders for the two output ports,
    // and Enabled 1.
    const juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());
    juce::AudioBuffer<float> withSideChain (4, 48000);
    withSideChain.clear();
    withSideChain.copyFrom (0, 0, drumSignal(), 0, 0, 48000);
    withSideChain.copyFrom (1, 0, drumSignal(), 1, 0, 48000);
    const auto input = writePlainFloatWav (withSideChain, folder.getChildFile ("in-4.wav"));
    const auto stereo = writeWav (drumSignal(), folder.getChildFile ("in.wav"));

    // ecasound keeps its float samples within full scale: the second case brings Output down.
    // The values are the panel's, in its units, at marks of its scales; the positions are those
    // marks' places on the knobs' travel (Attack 2.83863 ms and Release 1 s are the middles).
    struct Case { const char* gain; const char* ratio; const char* output; const char* gainAt; const char* ratioAt; const char* outputAt; };

    for (const auto& c : { Case { "-5", "3", "-3.601", "0.333333333", "0.25", "0.6" },
                           Case { "30", "10", "-11.2511", "0.916666667", "0.625", "0.3" } })
    {
        const auto viaEcasound = folder.getChildFile (juce::String ("ecasound-") + c.gain + ".wav");
        const auto viaRenderer = folder.getChildFile (juce::String ("render-") + c.gain + ".wav");
        const auto chain = "-elv2:" + BuiltArtefacts::lv2Uri() + ",1,1,1," + c.gain + "," + c.ratio + ",2.83863,1," + c.output + ",0,0,0,1";
        int exitCode = 0;

        auto output = runHostProgram ({ "ecasound", "-q", "-f:f32_le,4,48000", "-i", input.getFullPathName(),
                                        "-o", viaEcasound.getFullPathName(), chain }, exitCode);
        ASSERT_EQ (exitCode, 0) << output;
        output = runHostProgram ({ BuiltArtefacts::renderer().getFullPathName(), stereo.getFullPathName(), viaRenderer.getFullPathName(),
                                   "--raw", "--set", juce::String ("Gain=") + c.gainAt, "--set", juce::String ("Ratio=") + c.ratioAt,
                                   "--set", juce::String ("Output=") + c.outputAt }, exitCode);
        ASSERT_EQ (exitCode, 0) << output;

        auto fromEcasound = readWav (viaEcasound);
        const auto fromRenderer = readWav (viaRenderer);
        ASSERT_EQ (fromEcasound.getNumChannels(), 4) << output;
        ASSERT_GE (fromEcasound.getNumSamples(), fromRenderer.getNumSamples()) << c.gain;
        ASSERT_LT (fromRenderer.getMagnitude (0, fromRenderer.getNumSamples()), 1.0f) << "within what ecasound keeps";

        // ecasound writes the chain's four channels: the plug-in's two outputs first.
        juce::AudioBuffer<float> mainOutput (2, fromRenderer.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            mainOutput.copyFrom (ch, 0, fromEcasound, ch, 0, fromRenderer.getNumSamples());

        // The same engine on the same float samples, settled on the same values from the start.
        EXPECT_LE (largestDifference (mainOutput, fromRenderer), 1.0e-6f) << "Gain " << c.gain;
        EXPECT_GT (largestDifference (mainOutput, drumSignal()), 0.05f) << "the plug-in changed the sound";
    }

    folder.deleteRecursively();
}

TEST (Lv2Bundle, EveryFactoryPresetThroughLilvMatchesTheRendererProgram)
{
    const juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto input = writeWav (drumSignal (24000), folder.getChildFile ("in.wav"));
    juce::AudioBuffer<float> defaultSound;

    // "Default" has to stay first: the first pass supplies the sound that the later presets are
    // compared with.
    for (const char* preset : { "Default", "GainRider", "Tight", "Punchy", "Smashed", "Presence", "Subtle" })
    {
        SCOPED_TRACE (preset);
        const auto viaLv2 = folder.getChildFile ("lv2.wav"), viaRenderer = folder.getChildFile ("render.wav");
        int exitCode = 0;
        auto output = runHostProgram ({ BuiltArtefacts::lilvApply().getFullPathName(), BuiltArtefacts::lv2Uri(), input.getFullPathName(),
                                    viaLv2.getFullPathName(), "--bundle", BuiltArtefacts::lv2().getFullPathName(), "--preset", preset },
                                  exitCode);
        // Both output files are reused for each preset, so going on after a failed run could
        // compare sound left over from the preset before.
        ASSERT_EQ (exitCode, 0) << output;
        output = runHostProgram ({ BuiltArtefacts::renderer().getFullPathName(), input.getFullPathName(), viaRenderer.getFullPathName(),
                               "--raw", "--preset", preset }, exitCode);
        ASSERT_EQ (exitCode, 0) << output;

        const auto a = readWav (viaLv2), b = readWav (viaRenderer);
        EXPECT_LE (largestDifference (a, b), 1.0e-6f);

        // An empty buffer means that no preset has been kept yet, which holds in the first pass
        // alone.
        if (defaultSound.getNumSamples() == 0)
            defaultSound = a;
        else
            EXPECT_GT (largestDifference (a, defaultSound), 1.0e-3f) << "the preset sounds like the default";
    }

    folder.deleteRecursively();
}

//==============================================================================
TEST (Lv2Bundle, EveryBlockLengthOptionAndRunLengthSoundsTheSame)
{
    using Option = TWK::LilvHost::Session::BlockLengthOption;
    const auto input = drumSignal();
    // 48000 samples in runs of 512 make 93 full runs and one of 384, so even the reference ends on
    // a short run.
    const auto reference = runSession (input, 512, 512, Option::int32);
    // Without this, a plug-in that did nothing would pass all the cases below, each matching an
    // equally untouched reference.
    ASSERT_GT (largestDifference (reference, input), 0.05f) << "the plug-in compressed";

    // `runLength` may not exceed `bufferLength`, the block length the session is created with. The
    // rows keep the two equal, so just the last run of a case can be shorter.
    struct Case { const char* what; Option option; int bufferLength; int runLength; };
    const Case CASES[] = {
        { "atom:Int of 4 bytes", Option::int32, 256, 256 },
        { "atom:Int of 8 bytes", Option::int32AsSize, 256, 256 },
        { "atom:Long", Option::long64, 256, 256 },
        { "atom:Float", Option::float32, 256, 256 },
        { "atom:Double", Option::double64, 256, 256 },
        { "an unknown type", Option::unknownType, 256, 256 },
        { "no options, runs of 1", Option::none, 1, 1 },
        { "no options, runs of 37", Option::none, 37, 37 },
        { "no options, runs of 4096", Option::none, 4096, 4096 },
        { "no options, runs of 16384", Option::none, 16384, 16384 },
        { "a maximum of 64, runs of 64", Option::int32, 64, 64 },
    };

    // Settled on constant controls, the engine's sound does not depend on how the host cuts
    // the stream: equal to float precision.
    for (const auto& c : CASES)
        EXPECT_LE (largestDifference (runSession (input, c.bufferLength, c.runLength, c.option), reference), 1.0e-6f) << c.what;
}

TEST (Lv2Bundle, EveryWayOfConnectingTheAudioSoundsTheSame)
{
    // Hosts that run plug-ins in place and hosts that leave the side-chain unconnected hear
    // what a host with a buffer for every port hears (a silent side-chain there): compressing
    // with Ext SC on and bypassed alike.
    using Wiring = TWK::LilvHost::Session::AudioWiring;
    const auto input = drumSignal (12000);

    auto run = [&input] (Wiring wiring, bool enabled)
    {
        TWK::LilvHost::Session session (BuiltArtefacts::lv2Uri().toStdString(), BuiltArtefacts::lv2().getFullPathName().toStdString(),
                                        48000.0, 256);
        session.wireAudio (wiring);
        session.setControl ("ext_sc", 1.0f);
        session.setControl ("gain", 28.0f);
        session.setControl ("enabled", enabled ? 1.0f : 0.0f);
        session.activate();
        return feedThrough (session, input, 256);
    };

    for (const bool enabled : { true, false })
    {
        const auto reference = run (Wiring::separate, enabled);
        EXPECT_GT (largestDifference (reference, input), 0.05f) << "the output differs from the input: latency, and compression";

        for (const auto wiring : { Wiring::inPlace, Wiring::noSideChain })
            EXPECT_EQ (largestDifference (run (wiring, enabled), reference), 0.0f)
                << (wiring == Wiring::inPlace ? "in place" : "no side-chain") << (enabled ? ", compressing" : ", bypassed");
    }
}

TEST (Lv2Bundle, TheEnabledPortBypassesWithTheLatencyKept)
{
    // The host's bypass: the input comes out unchanged, 32 samples late, as the processor's own
    // bypass gives it; enabled again, the plug-in compresses.
    TWK::LilvHost::Session session (BuiltArtefacts::lv2Uri().toStdString(), BuiltArtefacts::lv2().getFullPathName().toStdString(),
                                    48000.0, 512);
    session.setControl ("gain", 36.0f);
    session.setControl ("enabled", 0.0f);
    session.activate();
    const auto input = drumSignal();
    juce::AudioBuffer<float> output (2, input.getNumSamples());

    for (int start = 0; start + 512 <= input.getNumSamples(); start += 512)
    {
        if (start == 24576)
            session.setControl ("enabled", 1.0f);

        for (int c = 0; c < 2; ++c)
            std::copy (input.getReadPointer (c, start), input.getReadPointer (c, start) + 512, session.audioInput (c));

        session.run (512);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, session.audioOutput (c), 512);
    }

    session.deactivate();
    float bypassedError = 0.0f, enabledChange = 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 32; i < 24576; ++i)
            bypassedError = juce::jmax (bypassedError, std::abs (output.getSample (c, i) - input.getSample (c, i - 32)));

        for (int i = 36864; i < 47616; ++i)
            enabledChange = juce::jmax (enabledChange, std::abs (output.getSample (c, i) - input.getSample (c, i - 32)));
    }

    EXPECT_EQ (bypassedError, 0.0f) << "bypassed, the input passes untouched";
    EXPECT_GT (enabledChange, 0.1f) << "enabled again, Gain full up compresses";
}

TEST (Lv2Bundle, GainReductionAndLatencyPortsReportOnceABlock)
{
    TWK::LilvHost::Session session (BuiltArtefacts::lv2Uri().toStdString(), BuiltArtefacts::lv2().getFullPathName().toStdString(),
                                    48000.0, 512);
    session.setControl ("gain", 36.0f);
    session.activate();
    const auto input = drumSignal();
    float deepest = 0.0f;

    for (int start = 0; start + 512 <= input.getNumSamples(); start += 512)
    {
        for (int c = 0; c < 2; ++c)
            std::copy (input.getReadPointer (c, start), input.getReadPointer (c, start) + 512, session.audioInput (c));

        session.run (512);
        deepest = juce::jmax (deepest, session.getControl ("gain_reduction"));
        EXPECT_EQ (session.getControl ("latency"), 32.0f);
    }

    // In dB, as the port says: the needle's marks are at about 3, 6, 9 and 18 dB.
    EXPECT_GT (deepest, 6.0f) << "Gain full up on drums pulls the needle well over";
    EXPECT_LE (deepest, 40.0f);
    session.deactivate();
}
