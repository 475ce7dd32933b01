// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <clap/plugin.h>

#include <cstdint>

// CLAP's render extension, which the system's CLAP headers (1.1.1) leave out: the interface as CLAP
// documents it. A host says with it whether it renders in real time or offline (a bounce, faster or
// slower than real time).
namespace hesko::clap
{
inline constexpr const char renderExtensionId[] = "clap.render";

using RenderMode = std::int32_t;
inline constexpr RenderMode renderRealtime = 0; // CLAP_RENDER_REALTIME
inline constexpr RenderMode renderOffline = 1;  // CLAP_RENDER_OFFLINE

struct PluginRender
{
    // Main thread: whether the plug-in can only ever run in real time (never, for this plug-in).
    bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    // Main thread: switches the mode; true if the plug-in took it.
    bool(CLAP_ABI* set)(const clap_plugin_t* plugin, RenderMode mode);
};
} // namespace hesko::clap
