// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

// CLAP's state-context extension (stable since CLAP 1.2.0), by which a host says what a state is saved
// or loaded for: a preset, a duplicate of the instance, or the project. The system's CLAP headers (1.1.1)
// predate it: declared here as CLAP's documentation gives it.
#include <clap/plugin.h>
#include <clap/stream.h>

#include <cstdint>

#if __has_include(<clap/ext/state-context.h>)
#include <clap/ext/state-context.h>
#else
extern "C"
{
    static CLAP_CONSTEXPR const char CLAP_EXT_STATE_CONTEXT[] = "clap.state-context/2";

    enum clap_plugin_state_context_type
    {
        CLAP_STATE_CONTEXT_FOR_PRESET = 1,
        CLAP_STATE_CONTEXT_FOR_DUPLICATE = 2,
        CLAP_STATE_CONTEXT_FOR_PROJECT = 3,
    };

    typedef struct clap_plugin_state_context
    {
        // [main-thread] the state for `context_type` into `stream`; true if it was saved.
        bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream, uint32_t context_type);
        // [main-thread] the state from `stream`, for `context_type`; true if it was loaded.
        bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream, uint32_t context_type);
    } clap_plugin_state_context_t;
}
#endif
