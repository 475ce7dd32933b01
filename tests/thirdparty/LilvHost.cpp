// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "LilvHost.h"

#include "lv2/Lv2InlineDisplay.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace hesko::test
{
namespace
{
// The URIDs: ids from 1, each URI once.
struct Urids
{
    // Every map and unmap takes this lock, so the plug-in may call them from any of its threads
    // and still see one list.
    std::mutex lock;
    std::vector<std::string> uris;

    // A linear search; a URI's id is its index plus one, so 0 is never handed out. The first new
    // URI gets 1 and the next gets 2, and asking for the first again returns 1.
    LV2_URID map(const char* uri)
    {
        const std::lock_guard one(lock);
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID>(i + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    const char* unmap(LV2_URID id)
    {
        const std::lock_guard one(lock);
        // Ids of 0 or past the end of the list give nullptr.
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }
};

// Bytes in each atom port's buffer. It is held as 1024 eight-byte words, and an output chunk
// offers this less the atom header.
constexpr std::size_t atomCapacity = 8192;
} // namespace

struct LilvHost::Impl
{
    double rate;
    std::uint32_t block;
    std::string problem;
    // Created before the constructor body runs, so the destructor frees it even when no plug-in
    // was found.
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    Urids urids;
    // Both features carry &urids as their handle; the captureless lambdas convert to the plain
    // function pointers LV2 expects.
    LV2_URID_Map map{&urids,
                     [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*>(h)->map(uri); }};
    LV2_URID_Unmap unmap{&urids, [](LV2_URID_Unmap_Handle h, LV2_URID id)
                         { return static_cast<Urids*>(h)->unmap(id); }};
    std::int32_t maxBlock = 0;
    std::vector<LV2_Options_Option> options;
    int draws = 0;
    // Counts each draw the plug-in queues through the inline-display feature; drawsQueued reports
    // the total.
    HeskoLv2InlineDisplayQueue queue{this, [](void* h) { ++static_cast<Impl*>(h)->draws; }};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    // Its data is filled in by the constructor once options holds its final entries, so the
    // pointer stays valid.
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature queueFeature{HESKO_LV2_INLINE_DISPLAY_QUEUE_DRAW, &queue};
    std::vector<const LV2_Feature*> features;

    // Per port: a control's value, an audio port's buffer, an atom port's sequence.
    std::vector<float> controls;
    std::map<std::string, std::uint32_t> bySymbol;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::uint32_t> audioInPorts, audioOutPorts;
    std::vector<std::vector<std::uint64_t>> atoms;         // 8-byte aligned
    std::vector<std::pair<std::uint32_t, bool>> atomPorts; // index, input

    Impl(const std::string& bundlePath, const std::string& uri, double rateIn, std::uint32_t blockIn)
        : rate(rateIn), block(blockIn)
    {
        // A member rather than a local, because the option points at it for as long as the
        // instance lives.
        maxBlock = static_cast<std::int32_t>(block);
        // One buffer-size option, then an all-zero entry that ends the list; features below ends
        // with nullptr for the same reason.
        options = {{LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__maxBlockLength),
                    sizeof maxBlock, map.map(map.handle, LV2_ATOM__Int), &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        optionsFeature.data = options.data();
        features = {&mapFeature, &unmapFeature, &optionsFeature, &queueFeature, nullptr};

        std::string path = bundlePath;
        // The bundle is loaded as a directory URI, so the path is given a trailing slash.
        if (path.empty() || path.back() != '/')
            path += '/';
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, path.c_str());
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
        LilvNode* subject = lilv_new_uri(world, uri.c_str());
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), subject);
        lilv_node_free(subject);
        // On either failure, problem says why and instance stays null, which is what ready()
        // reports.
        if (plugin == nullptr)
        {
            problem = "no plug-in " + uri + " in " + bundlePath;
            return;
        }
        instance = lilv_plugin_instantiate(plugin, rate, features.data());
        if (instance == nullptr)
        {
            problem = "the plug-in did not instantiate";
            return;
        }
        // Ports are connected before activation, and every buffer is fixed from here on.
        connectPorts();
        lilv_instance_activate(instance);
    }

    ~Impl()
    {
        if (instance != nullptr)
        {
            // The instance is deactivated before it is freed, mirroring the activate in the
            // constructor.
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }

    void connectPorts()
    {
        const auto count = lilv_plugin_get_num_ports(plugin);
        // Sized to every port, so controls[i] is port i. The plug-in keeps pointers into this
        // vector, so it must never be resized after connecting.
        controls.assign(count, 0.0f);
        std::vector<float> minimum(count), maximum(count), defaults(count);
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
        LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            bySymbol[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = i;
            const bool input = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, controlClass))
            {
                // A control with no declared default reads as NaN from lilv and starts at 0
                // instead.
                controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
            else if (lilv_port_is_a(plugin, port, audioClass))
                (input ? audioInPorts : audioOutPorts).push_back(i);
            else if (lilv_port_is_a(plugin, port, atomClass))
                atomPorts.emplace_back(i, input);
        }
        lilv_node_free(audioClass);
        lilv_node_free(controlClass);
        lilv_node_free(atomClass);
        lilv_node_free(inputClass);
        // Each audio buffer holds one block; play never runs more frames than that.
        audioIn.assign(audioInPorts.size(), std::vector<float>(block));
        audioOut.assign(audioOutPorts.size(), std::vector<float>(block));
        for (std::size_t c = 0; c < audioInPorts.size(); ++c)
            lilv_instance_connect_port(instance, audioInPorts[c], audioIn[c].data());
        for (std::size_t c = 0; c < audioOutPorts.size(); ++c)
            lilv_instance_connect_port(instance, audioOutPorts[c], audioOut[c].data());
        // Stored as uint64 so each sequence is 8-byte aligned: 8192 / 8 = 1024 words per port.
        atoms.assign(atomPorts.size(), std::vector<std::uint64_t>(atomCapacity / 8));
        for (std::size_t a = 0; a < atomPorts.size(); ++a)
            lilv_instance_connect_port(instance, atomPorts[a].first, atoms[a].data());
    }

    // Before each run: the input sequences empty, the outputs' room given.
    void prepareAtoms()
    {
        for (std::size_t a = 0; a < atomPorts.size(); ++a)
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms[a].data());
            // An input gets an empty Sequence whose size covers only the body header, so it
            // carries no events. An output gets a Chunk whose size is the room the plug-in may
            // write. The plug-in rewrites output headers, so this is redone before every run.
            sequence->atom.type =
                map.map(map.handle, atomPorts[a].second ? LV2_ATOM__Sequence : LV2_ATOM__Chunk);
            sequence->atom.size =
                atomPorts[a].second ? sizeof(LV2_Atom_Sequence_Body) : atomCapacity - sizeof(LV2_Atom);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        }
    }
};

LilvHost::LilvHost(const std::string& bundlePath, const std::string& uri, double rate, std::uint32_t block)
    : impl(std::make_unique<Impl>(bundlePath, uri, rate, block))
{
}

LilvHost::~LilvHost() = default;

bool LilvHost::ready() const noexcept
{
    return impl->instance != nullptr;
}

const std::string& LilvHost::problem() const noexcept
{
    return impl->problem;
}

bool LilvHost::set(const std::string& symbol, float value)
{
    // An unknown symbol changes nothing and returns false; a known one takes effect on the next
    // run.
    const auto found = impl->bySymbol.find(symbol);
    if (found == impl->bySymbol.end())
        return false;
    impl->controls[found->second] = value;
    return true;
}

float LilvHost::get(const std::string& symbol) const
{
    const auto found = impl->bySymbol.find(symbol);
    // An unknown symbol gives NaN. For an output control, this is what the plug-in last wrote.
    return found == impl->bySymbol.end() ? NAN : impl->controls[found->second];
}

std::vector<std::vector<float>> LilvHost::play(const std::vector<std::vector<float>>& input)
{
    // The length comes from the first channel, and every input channel must be at least that long.
    // With 1000 frames and a block of 256, the runs are 256, 256, 256 and 232 frames.
    const std::size_t length = input.empty() ? 0 : input[0].size();
    std::vector<std::vector<float>> output(impl->audioOut.size(), std::vector<float>(length));
    for (std::size_t start = 0; start < length; start += impl->block)
    {
        const auto n = std::min<std::size_t>(impl->block, length - start);
        for (std::size_t c = 0; c < impl->audioIn.size(); ++c)
        {
            // Zeroing first keeps a missing input channel silent and stops a short final block
            // from carrying over old samples.
            std::fill(impl->audioIn[c].begin(), impl->audioIn[c].end(), 0.0f);
            if (c < input.size())
                std::copy_n(input[c].begin() + static_cast<std::ptrdiff_t>(start), n,
                            impl->audioIn[c].begin());
        }
        impl->prepareAtoms();
        lilv_instance_run(impl->instance, static_cast<std::uint32_t>(n));
        for (std::size_t c = 0; c < impl->audioOut.size(); ++c)
            std::copy_n(impl->audioOut[c].begin(), n, output[c].begin() + static_cast<std::ptrdiff_t>(start));
    }
    return output;
}

bool LilvHost::saveState(const std::string& directory)
{
    // Port values come from the callback, which finds each symbol's control and returns a float
    // pointing into controls; unknown symbols give nullptr.
    auto* state = lilv_state_new_from_instance(
        impl->plugin, impl->instance, &impl->map, nullptr, nullptr, nullptr, directory.c_str(),
        [](const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type) -> const void*
        {
            auto& host = *static_cast<Impl*>(self);
            const auto found = host.bySymbol.find(symbol);
            if (found == host.bySymbol.end())
                return nullptr;
            *size = sizeof(float);
            *type = host.map.map(host.map.handle, LV2_ATOM__Float);
            return &host.controls[found->second];
        },
        impl.get(), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features.data());
    if (state == nullptr)
        return false;
    // The state is written to directory/state.ttl, and true is returned only when lilv reports no
    // error.
    const int failed = lilv_state_save(impl->world, &impl->map, &impl->unmap, state, nullptr,
                                       directory.c_str(), "state.ttl");
    lilv_state_free(state);
    return failed == 0;
}

bool LilvHost::restoreState(const std::string& stateFile, bool withPorts)
{
    // A file lilv cannot read returns false. Otherwise this returns true whatever the restore
    // itself does.
    auto* state = lilv_state_new_from_file(impl->world, &impl->map, nullptr, stateFile.c_str());
    if (state == nullptr)
        return false;
    // Only a float value whose symbol is known is written into controls; any other value is
    // ignored.
    const LilvSetPortValueFunc setPort =
        [](const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type)
    {
        auto& host = *static_cast<Impl*>(self);
        const auto found = host.bySymbol.find(symbol);
        if (found != host.bySymbol.end() && size == sizeof(float) &&
            type == host.map.map(host.map.handle, LV2_ATOM__Float))
            host.controls[found->second] = *static_cast<const float*>(value);
    };
    // With withPorts false, no setter is passed, so the controls keep their values and only the
    // plug-in's own state is restored.
    lilv_state_restore(state, impl->instance, withPorts ? setPort : nullptr, impl.get(), 0,
                       impl->features.data());
    lilv_state_free(state);
    return true;
}

const void* LilvHost::extension(const char* uri) const
{
    // The extension comes from the instance's descriptor, and the result is nullptr when the
    // plug-in lacks it.
    return lilv_instance_get_extension_data(impl->instance, uri);
}

LV2_Handle LilvHost::handle() const
{
    return lilv_instance_get_handle(impl->instance);
}

int LilvHost::drawsQueued() const noexcept
{
    // The number of draw requests since construction; it is never reset.
    return impl->draws;
}
} // namespace hesko::test
