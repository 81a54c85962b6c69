/*
 * Hosts one LV2 plug-in through lilv, with no audio device: it finds the plug-in, instantiates it,
 * gives its ports memory and runs it block by block. Callers write samples and control values into
 * buffers the session owns, call run, and read the results from the same memory, because the
 * plug-in was handed those addresses when its ports were connected. Presets and saved states go
 * through lilv, which reads and writes the control values by two callbacks. The constructor leaves
 * the ports connected; activate comes before the first run, and deactivate after the last.
 * Failures are thrown as std::runtime_error.
 */
#include "LilvHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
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
// Gives each URI a number for the plug-in and lilv to use. Entries are never removed or reordered,
// so a number keeps its meaning as long as the map lives.
struct UridMap
{
    std::vector<std::string> uris;

    // The number is the position plus one, which leaves 0 free, the value LV2 reserves for "no
    // URID". The first URI mapped gets 1, the second 2, and asking for the first again finds it
    // and returns 1.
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
        // Both ends are checked, since the number comes from outside: with three URIs stored, 1 to
        // 3 are answered, while 0 and 4 give null.
        return urid >= 1 && urid <= self->uris.size() ? self->uris[urid - 1].c_str() : nullptr;
    }
};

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
struct FreeState    { void operator() (LilvState* s) const     { lilv_state_free (s); } };
using State = std::unique_ptr<LilvState, FreeState>;
} // namespace

// Holds everything the plug-in and lilv are given by address. The map and unmap structures point
// at urids in this same object, and the features point at them in turn, so an Impl must stay where
// it was created.
struct Session::Impl
{
    std::string uri;
    World world { lilv_world_new() };
    const LilvPlugin* plugin = nullptr;

    UridMap urids;
    LV2_URID_Map map { &urids, &UridMap::mapCallback };
    LV2_URID_Unmap unmap { &urids, &UridMap::unmapCallback };
    // The one block length in four representations, because an option carries a pointer to its
    // value: each type that can be offered needs a variable of that type which outlives the
    // instantiation.
    int32_t blockSize = 0;
    int64_t blockSize64 = 0;
    float blockSizeFloat = 0.0f;
    double blockSizeDouble = 0.0;
    float sampleRate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap };
    // Its data stays null until offerOptions has built the option array.
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The list ends in a null pointer, as LV2 requires. It is kept after instantiation because
    // saving and restoring state pass it again.
    std::vector<const LV2_Feature*> features;

    // Declared after the world and the features it was given, so it is freed before them.
    Instance instance;
    // Both are indexed by channel, not by port number; audioInPorts and audioOutPorts give the
    // port number for the same index.
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint32_t> audioInPorts, audioOutPorts;
    bool outputsInPlace = false;
    // One slot for every port index, audio ports included, so a port number indexes it directly.
    // The plug-in holds pointers into it, so it must not be resized once the ports are connected.
    std::vector<float> controls;
    std::map<std::string, uint32_t> portsBySymbol;
    std::map<std::string, uint32_t> inputControlsBySymbol;
    LV2_URID floatType = 0;
    // Carries a fault from setPortValue out to the function that started the restore. It is
    // cleared before each restore and read after it; if several ports fail, the last message
    // remains.
    std::string restoreError;

    void offerOptions (Session::BlockLengthOption option);
    void connectPorts();

    static void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type);
    static const void* getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type);
};

// Builds the feature list for instantiation. With none, the plug-in gets only URI mapping and
// learns no block length or sample rate; otherwise the options and bounded-block features are
// added.
void Session::Impl::offerOptions (Session::BlockLengthOption option)
{
    using Option = Session::BlockLengthOption;
    features = { &mapFeature, &unmapFeature };

    if (option == Option::none)
    {
        features.push_back (nullptr);
        return;
    }

    const LV2_URID atomInt = urids.map (LV2_ATOM__Int), atomLong = urids.map (LV2_ATOM__Long),
                   atomFloat = urids.map (LV2_ATOM__Float), atomDouble = urids.map (LV2_ATOM__Double),
                   atomString = urids.map (LV2_ATOM__String);

    // What the three block-length options have in common; the switch changes only how that length
    // is described.
    struct Typed { uint32_t size; LV2_URID type; const void* value; };
    Typed typed { sizeof (int32_t), atomInt, &blockSize };

    switch (option)
    {
        case Option::int32:        break;
        // The type says Int, which is four bytes in LV2, while the size says eight; the value
        // really is eight bytes wide, so reading by the stated size stays inside it.
        case Option::int32AsSize:  typed = { sizeof (int64_t), atomInt, &blockSize64 }; break;
        case Option::long64:       typed = { sizeof (int64_t), atomLong, &blockSize64 }; break;
        case Option::float32:      typed = { sizeof (float), atomFloat, &blockSizeFloat }; break;
        case Option::double64:     typed = { sizeof (double), atomDouble, &blockSizeDouble }; break;
        // A plain 32-bit integer labelled as a String, so the type is not a numeric one.
        case Option::unknownType:  typed = { sizeof (int32_t), atomString, &blockSize }; break;
        case Option::none:         break;
    }

    // Maximum, minimum and nominal length all point at the same value: a session of 512 offers 512
    // three times. The entry with key 0 and a null value ends the array.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), typed.size, typed.type, typed.value },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), typed.size, typed.type, typed.value },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), typed.size, typed.type, typed.value },
        { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), atomFloat, &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // Taken only after the array is filled, since assigning to the vector again could move its
    // storage.
    optionsFeature.data = options.data();
    features.insert (features.end(), { &optionsFeature, &boundedFeature, nullptr });
}

// If a step throws, the members already built are released by impl, the instance before the world.
Session::Session (const std::string& uri, const std::string& bundlePath, double sampleRate, int blockSize,
                  BlockLengthOption blockLengthOption)
    : impl (std::make_unique<Impl>())
{
    if (blockSize < 1)
        throw std::runtime_error ("block size must be at least 1");

    auto& s = *impl;
    s.uri = uri;
    LilvWorld* world = s.world.get();

    if (bundlePath.empty())
    {
        // Without a bundle path, lilv searches its usual places for bundles; with one, only that
        // bundle is loaded, so no other copy of the plug-in can be picked.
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
    // The world owns the plug-in description, so the pointer is kept plain and is never freed
    // here.
    s.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode.get());

    if (s.plugin == nullptr)
        throw std::runtime_error ("no plug-in " + uri + (bundlePath.empty() ? " on LV2_PATH" : " in " + bundlePath));

    // These must be set before instantiation, because the options hold only their addresses and
    // the plug-in may read them while it is being created.
    s.blockSize = blockSize;
    s.blockSize64 = blockSize;
    s.blockSizeFloat = (float) blockSize;
    s.blockSizeDouble = blockSize;
    s.sampleRate = (float) sampleRate;
    s.floatType = s.urids.map (LV2_ATOM__Float);
    s.offerOptions (blockLengthOption);

    s.instance.reset (lilv_plugin_instantiate (s.plugin, sampleRate, s.features.data()));

    if (s.instance == nullptr)
        throw std::runtime_error ("the plug-in refused to instantiate");

    s.connectPorts();
}

// Defined here, where Impl is a complete type, as destroying the unique_ptr to it requires.
Session::~Session() = default;

// Walks the ports once, gives each audio port a buffer of one block and each control port its slot
// in controls, and records the lookups the other methods use. It needs the instance and the block
// length to be in place.
void Session::Impl::connectPorts()
{
    LilvWorld* w = world.get();
    const Node audioClass { lilv_new_uri (w, LV2_CORE__AudioPort) };
    const Node controlClass { lilv_new_uri (w, LV2_CORE__ControlPort) };
    const Node inputClass { lilv_new_uri (w, LV2_CORE__InputPort) };
    const Node optional { lilv_new_uri (w, LV2_CORE__connectionOptional) };

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts), minimums (numPorts), maximums (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());
    // Sized in full before the loop takes addresses of its elements.
    controls.assign (numPorts, 0.0f);

    // A port's buffer moves with its vector when the list of ports grows; its storage, which
    // the plug-in holds on to, stays where it is.
    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.get());
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        portsBySymbol[symbol] = p;

        if (lilv_port_is_a (plugin, port, audioClass.get()))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((size_t) blockSize, 0.0f);
            (isInput ? audioInPorts : audioOutPorts).push_back (p);
            lilv_instance_connect_port (instance.get(), p, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            // lilv reports a missing default as NaN, which would otherwise reach the plug-in as a
            // control value; such a port starts at 0.
            controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
            // Output control ports are connected too, so what the plug-in writes there can be read
            // with getControl. Only inputs go into the map used for setting values.
            lilv_instance_connect_port (instance.get(), p, &controls[p]);

            if (isInput)
                inputControlsBySymbol[symbol] = p;
        }
        else if (! lilv_port_has_property (plugin, port, optional.get()))
        {
            throw std::runtime_error ("port " + symbol + " is of a kind this host does not offer");
        }
    }
}

// lilv calls this for each port value in a state being restored. Only a four-byte atom Float for a
// known input control is accepted, and it is written straight to the slot the plug-in reads.
void Session::Impl::setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    auto& s = *static_cast<Impl*> (user);
    const auto found = s.inputControlsBySymbol.find (symbol);

    // Called from inside lilv: a fault is noted here and thrown once lilv has returned.
    if (found == s.inputControlsBySymbol.end() || type != s.floatType || size != sizeof (float))
    {
        s.restoreError = std::string ("a stored value for port ") + symbol + " this host cannot set";
        return;
    }

    s.controls[found->second] = *static_cast<const float*> (value);
}

// lilv calls this for port values while a state is saved. Only input controls have one to store;
// any other symbol gets null.
const void* Session::Impl::getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    auto& s = *static_cast<Impl*> (user);
    const auto found = s.inputControlsBySymbol.find (symbol);

    if (found == s.inputControlsBySymbol.end())
        return nullptr;

    *size = sizeof (float);
    *type = s.floatType;
    return &s.controls[found->second];
}

// Turns the library's URI into a path and follows its links. If the links cannot be resolved the
// unresolved path is returned, and if the URI is not a file's, an empty string.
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
        // A preset's label and state usually sit in a file of their own that the manifest only
        // refers to, so this must be loaded before the label can be looked up.
        lilv_world_load_resource (world, preset);
        const Nodes labels { lilv_world_find_nodes (world, preset, labelPredicate.get(), nullptr) };

        if (labels == nullptr || lilv_nodes_size (labels.get()) == 0
            || label != lilv_node_as_string (lilv_nodes_get_first (labels.get())))
            continue;

        // A preset whose label matches but which yields no state is passed over, and the search
        // goes on; if none is left, the call ends in the exception below.
        if (LilvState* state = lilv_state_new_from_world (world, &s.map, preset))
        {
            s.restoreError.clear();
            lilv_state_restore (state, s.instance.get(), Impl::setPortValue, &s, 0, s.features.data());
            lilv_state_free (state);

            // Checked after the state is freed, as it is a plain pointer here. Port values
            // accepted before or after the faulty one have already been set.
            if (! s.restoreError.empty())
                throw std::runtime_error (s.restoreError);

            return;
        }
    }

    throw std::runtime_error ("no preset labelled " + label);
}

std::string Session::saveState()
{
    auto& s = *impl;
    const State state { lilv_state_new_from_instance (s.plugin, s.instance.get(), &s.map, nullptr, nullptr, nullptr, nullptr,
                                                      Impl::getPortValue, &s, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                      s.features.data()) };

    if (state == nullptr)
        throw std::runtime_error ("the plug-in's state could not be saved");

    // The state holds numbers from this session's map, and unmap turns them back into URIs. The
    // text therefore does not depend on the numbering and can be restored in a session that
    // numbers its URIs differently.
    const String text { lilv_state_to_string (s.world.get(), &s.map, &s.unmap, state.get(), "urn:quillon:session-state", nullptr) };

    if (text == nullptr)
        throw std::runtime_error ("the plug-in's state could not be written as Turtle");

    return text.get();
}

// Takes text as saveState returns it. Values go directly into the running controls, so when this
// throws for one port, others may already have changed.
void Session::restoreState (const std::string& turtle)
{
    auto& s = *impl;
    const State state { lilv_state_new_from_string (s.world.get(), &s.map, turtle.c_str()) };

    if (state == nullptr)
        throw std::runtime_error ("the stored state is not a state lilv can read");

    s.restoreError.clear();
    lilv_state_restore (state.get(), s.instance.get(), Impl::setPortValue, &s, 0, s.features.data());

    if (! s.restoreError.empty())
        throw std::runtime_error (s.restoreError);
}

void Session::setControl (const std::string& symbol, float value)
{
    auto& s = *impl;
    const auto found = s.inputControlsBySymbol.find (symbol);

    if (found == s.inputControlsBySymbol.end())
        throw std::runtime_error ("the plug-in has no input control port " + symbol);

    // The plug-in sees the value at its next run, since it reads this very slot. No range is
    // applied: a value outside the port's minimum and maximum is passed on as it is.
    s.controls[found->second] = value;
}

// Unlike setControl, this accepts output ports as well, which is how values the plug-in reports
// are read.
float Session::getControl (const std::string& symbol) const
{
    const auto found = impl->portsBySymbol.find (symbol);

    if (found == impl->portsBySymbol.end())
        throw std::runtime_error ("the plug-in has no port " + symbol);

    return impl->controls[found->second];
}

int Session::getNumAudioInputs() const              { return (int) impl->audioIn.size(); }
int Session::getNumAudioOutputs() const             { return (int) impl->audioOut.size(); }
// The channel is not checked: it must be from 0 to getNumAudioInputs() - 1. The buffer holds one
// block length of samples, and side-chain channels are counted after the main ones.
float* Session::audioInput (int channel)            { return impl->audioIn[(size_t) channel].data(); }
const float* Session::audioOutput (int channel) const
{
    // When wired in place, the plug-in has written its output over the input of the same channel,
    // so that buffer is the one to read.
    return (impl->outputsInPlace ? impl->audioIn : impl->audioOut)[(size_t) channel].data();
}

// Reconnects every output and every side-chain input, so a later call fully replaces an earlier
// wiring. With four inputs and two outputs, outputs 0 and 1 are wired in the first loop and inputs
// 2 and 3 in the second. In-place wiring needs at least as many inputs as outputs.
void Session::wireAudio (AudioWiring wiring)
{
    auto& s = *impl;
    s.outputsInPlace = wiring == AudioWiring::inPlace;

    for (size_t c = 0; c < s.audioOutPorts.size(); ++c)
        lilv_instance_connect_port (s.instance.get(), s.audioOutPorts[c], (s.outputsInPlace ? s.audioIn : s.audioOut)[c].data());

    // The inputs after the main ones, one per output, are the side-chain's.
    for (size_t c = s.audioOutPorts.size(); c < s.audioInPorts.size(); ++c)
        lilv_instance_connect_port (s.instance.get(), s.audioInPorts[c],
                                    wiring == AudioWiring::noSideChain ? nullptr : s.audioIn[c].data());
}

void Session::activate()   { lilv_instance_activate (impl->instance.get()); }
void Session::deactivate() { lilv_instance_deactivate (impl->instance.get()); }

// Accepts 0 up to the block length: in a session of 512, 512 runs and 513 throws. Negative lengths
// are refused first because the cast to unsigned would turn -1 into 4294967295.
void Session::run (int numSamples)
{
    auto& s = *impl;

    if (numSamples < 0)
        throw std::runtime_error ("a block of negative length");

    // The buffers hold the block length; a longer run is for hosts that offered no bound, and
    // runs over buffers of its own.
    if (numSamples > s.blockSize)
        throw std::runtime_error ("a block longer than the block length");

    lilv_instance_run (s.instance.get(), (uint32_t) numSamples);
}

} // namespace TWK::LilvHost
