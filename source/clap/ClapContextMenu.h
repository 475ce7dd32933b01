// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

// CLAP's context-menu extension (stable since CLAP 1.2.0), by which the plug-in asks the host for its
// own items for a parameter (automation, modulation, MIDI learn) and has the host carry out the one
// chosen. The system's CLAP headers (1.1.1) predate it: declared here as CLAP's documentation gives it.
#include <clap/plugin.h>

#include <cstdint>

#if __has_include(<clap/ext/context-menu.h>)
#include <clap/ext/context-menu.h>
#else
extern "C"
{
    static CLAP_CONSTEXPR const char CLAP_EXT_CONTEXT_MENU[] = "clap.context-menu/1";
    static CLAP_CONSTEXPR const char CLAP_EXT_CONTEXT_MENU_COMPAT[] = "clap.context-menu.draft/0";

    enum
    {
        CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL = 0,
        CLAP_CONTEXT_MENU_TARGET_KIND_PARAM = 1,
    };

    typedef struct clap_context_menu_target
    {
        uint32_t kind;
        clap_id id;
    } clap_context_menu_target_t;

    enum
    {
        CLAP_CONTEXT_MENU_ITEM_ENTRY,         // data: const clap_context_menu_entry_t*
        CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY,   // data: const clap_context_menu_check_entry_t*
        CLAP_CONTEXT_MENU_ITEM_SEPARATOR,     // data: null
        CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, // data: const clap_context_menu_submenu_t*
        CLAP_CONTEXT_MENU_ITEM_END_SUBMENU,   // data: null
        CLAP_CONTEXT_MENU_ITEM_TITLE,         // data: const clap_context_menu_item_title_t*
    };
    typedef uint32_t clap_context_menu_item_kind_t;

    typedef struct clap_context_menu_entry
    {
        const char* label;
        bool is_enabled;
        clap_id action_id;
    } clap_context_menu_entry_t;

    typedef struct clap_context_menu_check_entry
    {
        const char* label;
        bool is_enabled;
        bool is_checked;
        clap_id action_id;
    } clap_context_menu_check_entry_t;

    typedef struct clap_context_menu_item_title
    {
        const char* title;
        bool is_enabled;
    } clap_context_menu_item_title_t;

    typedef struct clap_context_menu_submenu
    {
        const char* label;
        bool is_enabled;
    } clap_context_menu_submenu_t;

    // Used on the thread it was handed to, during the call it was handed to.
    typedef struct clap_context_menu_builder
    {
        void* ctx;
        bool(CLAP_ABI* add_item)(const struct clap_context_menu_builder* builder,
                                 clap_context_menu_item_kind_t item_kind, const void* item_data);
        bool(CLAP_ABI* supports)(const struct clap_context_menu_builder* builder,
                                 clap_context_menu_item_kind_t item_kind);
    } clap_context_menu_builder_t;

    // [main-thread], every call.
    typedef struct clap_host_context_menu
    {
        bool(CLAP_ABI* populate)(const clap_host_t* host, const clap_context_menu_target_t* target,
                                 const clap_context_menu_builder_t* builder);
        bool(CLAP_ABI* perform)(const clap_host_t* host, const clap_context_menu_target_t* target,
                                clap_id action_id);
        bool(CLAP_ABI* can_popup)(const clap_host_t* host);
        bool(CLAP_ABI* popup)(const clap_host_t* host, const clap_context_menu_target_t* target,
                              int32_t screen_index, int32_t x, int32_t y);
    } clap_host_context_menu_t;
}
#endif
