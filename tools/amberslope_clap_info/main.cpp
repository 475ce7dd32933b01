// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope-clap-info PLUGIN.clap [RATE]: what a CLAP host sees of the plug-in, as readable text: its
// descriptor, audio ports and the port configurations a host may select, latency once activated at RATE
// (48000 by default) and every parameter with its id, range, default and flags. It loads the file as a host
// does (dlopen, clap_entry, the factory) and asks through CLAP's calls only. Built for `make demo`; not
// installed.
#include "clap/ClapPortsConfig.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/plugin-factory.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Answers every extension the plug-in asks its host for with null, so the plug-in sees a host that
// offers none of CLAP's host extensions.
const void* noExtension(const clap_host_t*, const char*)
{
    return nullptr;
}

// Names only the stepped and automatable flags, each led by a space, and ignores any other bit;
// with neither set it gives " -" so the column is never empty. For example, both flags give "
// stepped automatable".
std::string flagsOf(clap_param_info_flags flags)
{
    std::string text;
    if ((flags & CLAP_PARAM_IS_STEPPED) != 0)
        text += " stepped";
    if ((flags & CLAP_PARAM_IS_AUTOMATABLE) != 0)
        text += " automatable";
    return text.empty() ? " -" : text;
}
} // namespace

int main(int argc, char** argv)
{
    constexpr const char* usage = "usage: amberslope-clap-info PLUGIN.clap [RATE]\n";
    // Help counts only as the sole argument; it goes to stdout with status 0, while a wrong
    // argument count prints the usage to stderr with status 2.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::printf("%s", usage);
        return 0;
    }
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    char* end = nullptr;
    const double rate = argc == 3 ? std::strtod(argv[2], &end) : 48000.0;
    // end equal to argv[2] means strtod read no number, and a non-zero *end means text follows it,
    // so "48k" stops at 'k' and is refused. The range test is written negated so that a NaN, which
    // fails every comparison, is refused too.
    if (argc == 3 && (end == argv[2] || *end != '\0' || !(rate >= 8000.0 && rate <= 768000.0)))
    {
        std::fprintf(
            stderr,
            "amberslope-clap-info: RATE takes a sample rate in Hz from 8000 to 768000, not \"%s\"\n%s",
            argv[2], usage);
        return 2;
    }
    // RTLD_NOW resolves every symbol at load, so a missing one fails here with dlerror's reason
    // rather than midway through a call; RTLD_LOCAL keeps the plug-in's symbols out of later
    // lookups.
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::fprintf(stderr, "amberslope-clap-info: %s\n", dlerror());
        return 1;
    }
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
    // The || chain only calls init once an entry exists and its CLAP version is compatible.
    if (entry == nullptr || !clap_version_is_compatible(entry->clap_version) || !entry->init(argv[1]))
    {
        std::fprintf(stderr, "amberslope-clap-info: %s has no usable clap_entry\n", argv[1]);
        return 1;
    }
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    // Only the factory's first descriptor, index 0, is shown.
    const auto* descriptor = factory != nullptr ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    if (descriptor == nullptr)
    {
        std::fprintf(stderr, "amberslope-clap-info: no plug-in in %s\n", argv[1]);
        return 1;
    }
    std::printf("Plug-in:   %s\nVendor:    %s\nVersion:   %s\nFormat:    CLAP %u.%u.%u (%s)\nId:        %s\n",
                descriptor->name, descriptor->vendor, descriptor->version, descriptor->clap_version.major,
                descriptor->clap_version.minor, descriptor->clap_version.revision, argv[1], descriptor->id);
    std::printf("Features: ");
    // The feature list is a null-terminated array; a null list prints nothing after the label.
    for (auto** feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        std::printf(" %s", *feature);
    std::printf("\n");

    // In CLAP's field order: no host_data, an empty URL, and no-op callbacks for restart, process
    // and main-thread callback requests, none of which this tool acts on.
    clap_host_t host{CLAP_VERSION_INIT,
                     nullptr,
                     "amberslope-clap-info",
                     "Hesko",
                     "",
                     "1",
                     noExtension,
                     [](const clap_host_t*) {},
                     [](const clap_host_t*) {},
                     [](const clap_host_t*) {}};
    const auto* plugin = factory->create_plugin(factory, &host, descriptor->id);
    // CLAP needs init to succeed before any extension is queried.
    if (plugin == nullptr || !plugin->init(plugin))
    {
        std::fprintf(stderr, "amberslope-clap-info: the plug-in did not start\n");
        return 1;
    }
    // Inputs are listed first, then outputs.
    if (const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(
            plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS)))
        for (const bool input : {true, false})
            for (std::uint32_t i = 0; i < ports->count(plugin, input); ++i)
            {
                clap_audio_port_info_t info{};
                if (ports->get(plugin, i, input, &info))
                    std::printf("%s  %s, %u channels (%s)\n", input ? "Input: " : "Output:", info.name,
                                info.channel_count, info.port_type != nullptr ? info.port_type : "-");
            }
    if (const auto* configs = static_cast<const hesko::clap::PluginPortsConfig*>(
            plugin->get_extension(plugin, hesko::clap::portsConfigExtensionId)))
        for (std::uint32_t i = 0; i < configs->count(plugin); ++i)
            if (hesko::clap::PortsConfig config{}; configs->get(plugin, i, &config))
                std::printf("Ports configuration %u: %s, %u in, %u out\n", config.id, config.name,
                            config.main_input_channel_count, config.main_output_channel_count);
    // CLAP's latency is only meaningful while the plug-in is active, so it is read between
    // activate, here with 1 to 512 frames per block, and deactivate.
    if (plugin->activate(plugin, rate, 1, 512))
    {
        if (const auto* latency =
                static_cast<const clap_plugin_latency_t*>(plugin->get_extension(plugin, CLAP_EXT_LATENCY)))
            std::printf("Latency:   %u samples at %.0f Hz\n", latency->get(plugin), rate);
        plugin->deactivate(plugin);
    }
    // Parameters are read after deactivate, while the plug-in is inactive again.
    if (const auto* params =
            static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS)))
    {
        std::printf("Parameters (%u): id, name, range, default, flags\n", params->count(plugin));
        for (std::uint32_t i = 0; i < params->count(plugin); ++i)
        {
            clap_param_info_t info{};
            if (!params->get_info(plugin, i, &info))
                continue;
            // The "?" stays in place wherever value_to_text writes nothing.
            char low[CLAP_NAME_SIZE] = "?", high[CLAP_NAME_SIZE] = "?", initial[CLAP_NAME_SIZE] = "?";
            params->value_to_text(plugin, info.id, info.min_value, low, sizeof low);
            params->value_to_text(plugin, info.id, info.max_value, high, sizeof high);
            params->value_to_text(plugin, info.id, info.default_value, initial, sizeof initial);
            std::printf("  %2u  %-28s %s .. %s, %s,%s\n", info.id, info.name, low, high, initial,
                        flagsOf(info.flags).c_str());
        }
    }
    // The plug-in is destroyed before the entry's deinit, since deinit ends what the entry's init
    // set up.
    plugin->destroy(plugin);
    entry->deinit();
    return 0;
}
