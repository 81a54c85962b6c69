#include "LilvHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace TWK::LilvHost
{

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

void ignorePortValue (const char*, void*, const void*, uint32_t, uint32_t) {}

// Every lilv object is owned, so it is freed on every way out.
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

constexpr uint32_t atomCapacity = 8192;
} // namespace

struct Session::Impl
{
    std::string uri;
    World world { lilv_world_new() };
    const LilvPlugin* plugin = nullptr;

    UridMap urids;
    LV2_URID_Map map { &urids, &UridMap::mapCallback };
    LV2_URID_Unmap unmap { &urids, &UridMap::unmapCallback };
    int32_t blockSize = 0;
    float sampleRate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    // Declared after the world and the features it was given, so it is freed before them.
    Instance instance;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;

    struct AtomPort { std::vector<uint64_t> buffer; bool isInput; };
    std::vector<AtomPort> atomPorts;

    struct PendingSet { LV2_URID property; float value; };
    std::vector<PendingSet> pending;
    LV2_Atom_Forge forge {};
    LV2_URID sequenceType = 0, chunkType = 0, patchSet = 0, patchProperty = 0, patchValue = 0;

    void connectPorts();
    void writeInputEvents (AtomPort& port);
};

Session::Session (const std::string& uri, const std::string& bundlePath, double sampleRate, int blockSize)
    : impl (std::make_unique<Impl>())
{
    if (blockSize < 1)
        throw std::runtime_error ("block size must be at least 1");

    auto& s = *impl;
    s.uri = uri;
    LilvWorld* world = s.world.get();

    if (bundlePath.empty())
    {
        lilv_world_load_all (world);
    }
    else
    {
        // A bundle's URI ends in a slash, or its manifest would be looked for beside it.
        const auto bundleDir = bundlePath.back() == '/' ? bundlePath : bundlePath + '/';
        const Node bundle { lilv_new_file_uri (world, nullptr, bundleDir.c_str()) };
        lilv_world_load_bundle (world, bundle.get());
    }

    const Node uriNode { lilv_new_uri (world, uri.c_str()) };
    s.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode.get());

    if (s.plugin == nullptr)
        throw std::runtime_error ("no plug-in " + uri + (bundlePath.empty() ? " on LV2_PATH" : " in " + bundlePath));

    s.blockSize = blockSize;
    s.sampleRate = (float) sampleRate;
    const LV2_URID atomInt = s.urids.map (LV2_ATOM__Int), atomFloat = s.urids.map (LV2_ATOM__Float);
    s.options = {
        { LV2_OPTIONS_INSTANCE, 0, s.urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &s.blockSize },
        { LV2_OPTIONS_INSTANCE, 0, s.urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &s.blockSize },
        { LV2_OPTIONS_INSTANCE, 0, s.urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &s.blockSize },
        { LV2_OPTIONS_INSTANCE, 0, s.urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), atomFloat, &s.sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    s.optionsFeature.data = s.options.data();

    s.sequenceType = s.urids.map (LV2_ATOM__Sequence);
    s.chunkType = s.urids.map (LV2_ATOM__Chunk);
    s.patchSet = s.urids.map (LV2_PATCH__Set);
    s.patchProperty = s.urids.map (LV2_PATCH__property);
    s.patchValue = s.urids.map (LV2_PATCH__value);
    lv2_atom_forge_init (&s.forge, &s.map);

    s.instance.reset (lilv_plugin_instantiate (s.plugin, sampleRate, s.features));

    if (s.instance == nullptr)
        throw std::runtime_error ("the plug-in refused to instantiate");

    s.connectPorts();
}

Session::~Session() = default;

void Session::Impl::connectPorts()
{
    LilvWorld* w = world.get();
    const Node audioClass { lilv_new_uri (w, LV2_CORE__AudioPort) };
    const Node controlClass { lilv_new_uri (w, LV2_CORE__ControlPort) };
    const Node atomClass { lilv_new_uri (w, LV2_ATOM__AtomPort) };
    const Node inputClass { lilv_new_uri (w, LV2_CORE__InputPort) };

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts), minimums (numPorts), maximums (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());
    controls.assign (numPorts, 0.0f);

    // A port's buffer moves with its vector when the list of ports grows; its storage, which
    // the plug-in holds on to, stays where it is.
    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.get());

        if (lilv_port_is_a (plugin, port, audioClass.get()))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((size_t) blockSize, 0.0f);
            lilv_instance_connect_port (instance.get(), p, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port (instance.get(), p, &controls[p]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            atomPorts.push_back ({ std::vector<uint64_t> (atomCapacity / sizeof (uint64_t), 0), isInput });
            auto& atomPort = atomPorts.back();
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomPort.buffer.data());
            sequence->atom.type = isInput ? sequenceType : chunkType;
            sequence->atom.size = isInput ? (uint32_t) sizeof (LV2_Atom_Sequence_Body) : atomCapacity - (uint32_t) sizeof (LV2_Atom);
            lilv_instance_connect_port (instance.get(), p, sequence);
        }
    }
}

std::string Session::libraryPath() const
{
    const String library { lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (impl->plugin)), nullptr) };

    if (library == nullptr)
        return {};

    std::unique_ptr<char, decltype (&std::free)> resolved (realpath (library.get(), nullptr), &std::free);
    return resolved != nullptr ? resolved.get() : library.get();
}

void Session::loadPreset (const std::string& label)
{
    auto& s = *impl;
    LilvWorld* world = s.world.get();
    const Node presetClass { lilv_new_uri (world, LV2_PRESETS__Preset) };
    const Node labelPredicate { lilv_new_uri (world, LILV_NS_RDFS "label") };
    const Nodes presets { lilv_plugin_get_related (s.plugin, presetClass.get()) };

    LILV_FOREACH (nodes, i, presets.get())
    {
        const LilvNode* preset = lilv_nodes_get (presets.get(), i);
        lilv_world_load_resource (world, preset);
        const Nodes labels { lilv_world_find_nodes (world, preset, labelPredicate.get(), nullptr) };

        if (labels == nullptr || lilv_nodes_size (labels.get()) == 0
            || label != lilv_node_as_string (lilv_nodes_get_first (labels.get())))
            continue;

        if (LilvState* state = lilv_state_new_from_world (world, &s.map, preset))
        {
            lilv_state_restore (state, s.instance.get(), ignorePortValue, nullptr, 0, s.features);
            lilv_state_free (state);
            return;
        }
    }

    throw std::runtime_error ("no preset labelled " + label);
}

namespace
{
struct StateTransfer
{
    UridMap& urids;
    Session::State& state;
    LV2_URID stringType;
};

LV2_State_Status storeProperty (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
{
    auto& transfer = *static_cast<StateTransfer*> (handle);
    const char* uri = UridMap::unmapCallback (&transfer.urids, key);

    if (uri == nullptr || type != transfer.stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    // An atom:String counts its closing NUL in its size.
    const auto* text = static_cast<const char*> (value);
    transfer.state[uri] = std::string (text, size > 0 && text[size - 1] == 0 ? size - 1 : size);
    return LV2_STATE_SUCCESS;
}

const void* retrieveProperty (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& transfer = *static_cast<StateTransfer*> (handle);
    const char* uri = UridMap::unmapCallback (&transfer.urids, key);
    const auto found = uri != nullptr ? transfer.state.find (uri) : transfer.state.end();

    if (found == transfer.state.end())
        return nullptr;

    *size = found->second.size() + 1;
    *type = transfer.stringType;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.c_str();
}

const LV2_State_Interface& stateInterfaceOf (LilvInstance* instance)
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (state == nullptr || state->save == nullptr || state->restore == nullptr)
        throw std::runtime_error ("the plug-in offers no state interface");

    return *state;
}
} // namespace

Session::State Session::saveState()
{
    auto& s = *impl;
    State state;
    StateTransfer transfer { s.urids, state, s.urids.map (LV2_ATOM__String) };

    if (stateInterfaceOf (s.instance.get()).save (lilv_instance_get_handle (s.instance.get()), storeProperty, &transfer, 0, s.features)
        != LV2_STATE_SUCCESS)
        throw std::runtime_error ("the plug-in could not save its state");

    return state;
}

void Session::restoreState (const State& state)
{
    auto& s = *impl;
    auto copy = state;
    StateTransfer transfer { s.urids, copy, s.urids.map (LV2_ATOM__String) };

    for (const auto& property : state)
        s.urids.map (property.first.c_str());

    stateInterfaceOf (s.instance.get()).restore (lilv_instance_get_handle (s.instance.get()), retrieveProperty, &transfer, 0, s.features);
}

void Session::setParameter (const std::string& name, float value)
{
    auto& s = *impl;
    LilvWorld* world = s.world.get();
    const auto property = s.uri + ":" + name;

    // Only a parameter the plug-in declares writable: any other message would be dropped unseen.
    const Node writable { lilv_new_uri (world, LV2_PATCH__writable) };
    const Node propertyNode { lilv_new_uri (world, property.c_str()) };

    if (! lilv_world_ask (world, lilv_plugin_get_uri (s.plugin), writable.get(), propertyNode.get()))
        throw std::runtime_error ("the plug-in has no parameter " + name);

    s.pending.push_back ({ s.urids.map (property.c_str()), value });
}

int Session::getNumAudioInputs() const              { return (int) impl->audioIn.size(); }
int Session::getNumAudioOutputs() const             { return (int) impl->audioOut.size(); }
float* Session::audioInput (int channel)            { return impl->audioIn[(size_t) channel].data(); }
const float* Session::audioOutput (int channel) const { return impl->audioOut[(size_t) channel].data(); }

void Session::activate()   { lilv_instance_activate (impl->instance.get()); }
void Session::deactivate() { lilv_instance_deactivate (impl->instance.get()); }

void Session::Impl::writeInputEvents (AtomPort& port)
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (port.buffer.data()), atomCapacity);
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

    for (const auto& set : pending)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, set.property);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, set.value);
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);
    pending.clear();
}

void Session::run (int numSamples)
{
    auto& s = *impl;

    if (numSamples < 0 || numSamples > s.blockSize)
        throw std::runtime_error ("a block longer than the block length");

    // Inputs carry this block's messages; outputs get their whole capacity back.
    for (auto& port : s.atomPorts)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (port.buffer.data());

        if (port.isInput)
        {
            if (! s.pending.empty())
                s.writeInputEvents (port);
            else
                sequence->atom.size = (uint32_t) sizeof (LV2_Atom_Sequence_Body);
        }
        else
        {
            sequence->atom.type = s.chunkType;
            sequence->atom.size = atomCapacity - (uint32_t) sizeof (LV2_Atom);
        }
    }

    lilv_instance_run (s.instance.get(), (uint32_t) numSamples);
}

} // namespace TWK::LilvHost
