// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <clap/plugin.h>
#include <clap/string-sizes.h>

#include <cstdint>

// CLAP's audio-ports-config extension, which the system's CLAP headers (1.1.1) leave out: the interface
// as CLAP documents it. A host reads the plug-in's port configurations with it and selects one (mono or
// stereo) while the plug-in is not active.
namespace hesko::clap
{
inline constexpr const char portsConfigExtensionId[] = "clap.audio-ports-config";

struct PortsConfig
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t input_port_count;
    std::uint32_t output_port_count;
    bool has_main_input;
    std::uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    std::uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

struct PluginPortsConfig
{
    // Main thread: how many configurations there are, and one of them by index.
    std::uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, std::uint32_t index, PortsConfig* config);
    // Main thread, the plug-in not active: the configuration with that id; true if taken.
    bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id configId);
};
} // namespace hesko::clap
