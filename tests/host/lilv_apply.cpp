// A small LV2 host on lilv, for running the built bundle over a WAV file the way a session
// host does. It offers what a JUCE-built LV2 plug-in requires at instantiation (URID map,
// options with the block length and sample rate, bounded block length), which Debian's
// lv2file and lv2apply do not, and it can load one of the bundle's presets before the
// first block, as hosts do when a session starts from a preset.
//
//   lilv_apply URI IN.wav OUT.wav [--bundle DIR] [--preset LABEL] [--block N]
//
// With --bundle only that bundle is loaded, so a copy installed in ~/.lv2 cannot stand in for
// the one under test; without it plug-ins are found through LV2_PATH, as in every lilv host.
// It prints the library it runs. Audio inputs take the file's channels in order; any further
// inputs (the side-chain) hear silence.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct UridMap
{
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)   { return static_cast<UridMap*> (handle)->map (uri); }
    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto* self = static_cast<UridMap*> (handle);
        return urid >= 1 && urid <= self->uris.size() ? self->uris[urid - 1].c_str() : nullptr;
    }
};

int fail (const std::string& message)
{
    std::fprintf (stderr, "lilv_apply: %s\n", message.c_str());
    return 1;
}

void setPortValue (const char*, void*, const void*, uint32_t, uint32_t) {}

// Every lilv object this host makes is owned, so it is freed on every way out.
struct FreeWorld    { void operator() (LilvWorld* w) const     { lilv_world_free (w); } };
struct FreeNode     { void operator() (LilvNode* n) const      { lilv_node_free (n); } };
struct FreeNodes    { void operator() (LilvNodes* n) const     { lilv_nodes_free (n); } };
struct FreeInstance { void operator() (LilvInstance* i) const  { lilv_instance_free (i); } };
struct FreeString   { void operator() (char* s) const          { lilv_free (s); } };

using World = std::unique_ptr<LilvWorld, FreeWorld>;
using Node = std::unique_ptr<LilvNode, FreeNode>;
using Nodes = std::unique_ptr<LilvNodes, FreeNodes>;
using Instance = std::unique_ptr<LilvInstance, FreeInstance>;
using String = std::unique_ptr<char, FreeString>;
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return fail ("usage: lilv_apply URI IN.wav OUT.wav [--bundle DIR] [--preset LABEL] [--block N]");

    const char* uri = argv[1];
    const char* inPath = argv[2];
    const char* outPath = argv[3];
    std::string presetLabel, bundlePath;
    int32_t blockSize = 512;

    for (int i = 4; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--preset") == 0)
            presetLabel = argv[i + 1];
        else if (std::strcmp (argv[i], "--bundle") == 0)
            bundlePath = argv[i + 1];
        else if (std::strcmp (argv[i], "--block") == 0)
            blockSize = std::atoi (argv[i + 1]);
        else
            return fail (std::string ("unknown option ") + argv[i]);
    }

    if (blockSize < 1)
        return fail ("block size must be at least 1");

    SF_INFO inInfo {};
    SNDFILE* in = sf_open (inPath, SFM_READ, &inInfo);

    if (in == nullptr)
        return fail (std::string ("cannot read ") + inPath);

    std::vector<float> interleaved ((size_t) inInfo.frames * (size_t) inInfo.channels);
    sf_readf_float (in, interleaved.data(), inInfo.frames);
    sf_close (in);

    World worldOwner { lilv_world_new() };
    LilvWorld* world = worldOwner.get();

    if (bundlePath.empty())
    {
        lilv_world_load_all (world);
    }
    else
    {
        // A bundle's URI ends in a slash, or its manifest would be looked for beside it.
        if (bundlePath.back() != '/')
            bundlePath += '/';

        const Node bundle { lilv_new_file_uri (world, nullptr, bundlePath.c_str()) };
        lilv_world_load_bundle (world, bundle.get());
    }

    const Node uriNode { lilv_new_uri (world, uri) };
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode.get());

    if (plugin == nullptr)
        return fail (std::string ("no plug-in ") + uri + (bundlePath.empty() ? " on LV2_PATH" : " in " + bundlePath));

    {
        const String library { lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr) };
        std::unique_ptr<char, decltype (&std::free)> resolved (library != nullptr ? realpath (library.get(), nullptr) : nullptr, &std::free);
        std::printf ("lilv_apply: loaded %s\n", resolved != nullptr ? resolved.get() : library != nullptr ? library.get() : "?");
        std::fflush (stdout);
    }

    UridMap urids;
    LV2_URID_Map map { &urids, &UridMap::mapCallback };
    LV2_URID_Unmap unmap { &urids, &UridMap::unmapCallback };

    const float sampleRate = (float) inInfo.samplerate;
    const LV2_URID atomInt = urids.map (LV2_ATOM__Int), atomFloat = urids.map (LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &blockSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), atomFloat, &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    const LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    const Instance instanceOwner { lilv_plugin_instantiate (plugin, inInfo.samplerate, features) };
    LilvInstance* instance = instanceOwner.get();

    if (instance == nullptr)
        return fail ("the plug-in refused to instantiate");

    // Ports: audio to per-channel buffers, controls at their defaults, atom ports to sequences.
    const Node audioClass { lilv_new_uri (world, LV2_CORE__AudioPort) };
    const Node controlClass { lilv_new_uri (world, LV2_CORE__ControlPort) };
    const Node atomClass { lilv_new_uri (world, LV2_ATOM__AtomPort) };
    const Node inputClass { lilv_new_uri (world, LV2_CORE__InputPort) };

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts), minimums (numPorts), maximums (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<std::vector<uint64_t>> atomBuffers;
    const uint32_t atomCapacity = 8192;

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.get());

        if (lilv_port_is_a (plugin, port, audioClass.get()))
        {
            auto& list = isInput ? audioIn : audioOut;
            list.emplace_back ((size_t) blockSize, 0.0f);
            lilv_instance_connect_port (instance, p, list.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port (instance, p, &controls[p]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            atomBuffers.emplace_back (atomCapacity / sizeof (uint64_t), 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers.back().data());
            sequence->atom.type = isInput ? urids.map (LV2_ATOM__Sequence) : urids.map (LV2_ATOM__Chunk);
            sequence->atom.size = isInput ? (uint32_t) sizeof (LV2_Atom_Sequence_Body) : atomCapacity - (uint32_t) sizeof (LV2_Atom);
            lilv_instance_connect_port (instance, p, sequence);
        }
    }

    if (! presetLabel.empty())
    {
        const Node presetClass { lilv_new_uri (world, LV2_PRESETS__Preset) };
        const Node labelPredicate { lilv_new_uri (world, LILV_NS_RDFS "label") };
        const Nodes presets { lilv_plugin_get_related (plugin, presetClass.get()) };
        bool found = false;

        LILV_FOREACH (nodes, i, presets.get())
        {
            const LilvNode* preset = lilv_nodes_get (presets.get(), i);
            lilv_world_load_resource (world, preset);
            const Nodes labels { lilv_world_find_nodes (world, preset, labelPredicate.get(), nullptr) };

            if (labels != nullptr && lilv_nodes_size (labels.get()) > 0
                && presetLabel == lilv_node_as_string (lilv_nodes_get_first (labels.get())))
            {
                LilvState* state = lilv_state_new_from_world (world, &map, preset);

                if (state != nullptr)
                {
                    lilv_state_restore (state, instance, setPortValue, nullptr, 0, features);
                    lilv_state_free (state);
                    found = true;
                }
            }
        }

        if (! found)
            return fail ("no preset labelled " + presetLabel);
    }

    lilv_instance_activate (instance);

    const int inChannels = inInfo.channels;
    const int outChannels = (int) audioOut.size();
    const sf_count_t frames = inInfo.frames;
    std::vector<float> result ((size_t) frames * (size_t) outChannels);

    for (sf_count_t start = 0; start < frames; start += blockSize)
    {
        const int count = (int) std::min<sf_count_t> (blockSize, frames - start);

        for (size_t c = 0; c < audioIn.size(); ++c)
            for (int i = 0; i < count; ++i)
                audioIn[c][(size_t) i] = (int) c < inChannels ? interleaved[(size_t) ((start + i) * inChannels + (int) c)] : 0.0f;

        for (auto& buffer : atomBuffers)
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());

            if (sequence->atom.type == urids.map (LV2_ATOM__Sequence) && sequence->atom.size > sizeof (LV2_Atom_Sequence_Body))
                sequence->atom.size = (uint32_t) sizeof (LV2_Atom_Sequence_Body);
            else if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
                sequence->atom.size = atomCapacity - (uint32_t) sizeof (LV2_Atom), sequence->atom.type = urids.map (LV2_ATOM__Chunk);
        }

        lilv_instance_run (instance, (uint32_t) count);

        for (int c = 0; c < outChannels; ++c)
            for (int i = 0; i < count; ++i)
                result[(size_t) ((start + i) * outChannels + c)] = audioOut[(size_t) c][(size_t) i];
    }

    lilv_instance_deactivate (instance);

    SF_INFO outInfo {};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = outChannels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open (outPath, SFM_WRITE, &outInfo);

    if (out == nullptr)
        return fail (std::string ("cannot write ") + outPath);

    sf_writef_float (out, result.data(), frames);
    sf_close (out);
    return 0;
}
