// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

// CLAP's remote-controls extension (stable since CLAP 1.2.0; a draft before), by which a host maps a
// hardware controller's eight knobs onto pages of the plug-in's parameters. The system's CLAP headers
// (1.1.1) predate it: declared here as CLAP's documentation gives it.
#include <clap/plugin.h>
#include <clap/string-sizes.h>

#include <cstdint>

#if __has_include(<clap/ext/remote-controls.h>)
#include <clap/ext/remote-controls.h>
#else
extern "C"
{
    static CLAP_CONSTEXPR const char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
    static CLAP_CONSTEXPR const char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";

    enum
    {
        CLAP_REMOTE_CONTROLS_COUNT = 8
    };

    typedef struct clap_remote_controls_page
    {
        char section_name[CLAP_NAME_SIZE];
        clap_id page_id;
        char page_name[CLAP_NAME_SIZE];
        clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
        // Whether the page belongs to the preset loaded (rather than to the plug-in).
        bool is_for_preset;
    } clap_remote_controls_page_t;

    typedef struct clap_plugin_remote_controls
    {
        // [main-thread]
        uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
        // [main-thread] the page at `page_index` into `page`; false if there is none.
        bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t page_index, clap_remote_controls_page_t* page);
    } clap_plugin_remote_controls_t;
}
#endif
