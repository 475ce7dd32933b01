// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <lv2/core/lv2.h>

// The inline-display extension, by which a host draws a small picture of the plug-in in its own window
// (Ardour's and Mixbus's mixer strips), declared here from its documentation: the system has no header
// for it.
#define HESKO_LV2_INLINE_DISPLAY_PREFIX "http://harrisonconsoles.com/lv2/inlinedisplay#"
#define HESKO_LV2_INLINE_DISPLAY_INTERFACE HESKO_LV2_INLINE_DISPLAY_PREFIX "interface"
#define HESKO_LV2_INLINE_DISPLAY_QUEUE_DRAW HESKO_LV2_INLINE_DISPLAY_PREFIX "queue_draw"

extern "C"
{
    // A picture the plug-in drew: 32-bit pixels, alpha first, premultiplied, in the machine's byte order
    // (cairo's ARGB32); `stride` bytes a row. The plug-in owns the pixels until its next render.
    struct HeskoLv2InlineDisplayImage
    {
        unsigned char* data;
        int width;
        int height;
        int stride;
    };

    // The plug-in's extension data: the host asks for a picture at most `width` by `maxHeight` pixels,
    // from a thread that is not its audio thread; null when there is none.
    struct HeskoLv2InlineDisplayInterface
    {
        HeskoLv2InlineDisplayImage* (*render)(LV2_Handle instance, uint32_t width, uint32_t maxHeight);
    };

    // The host's feature: the plug-in asks for a new picture, from its run (real-time safe).
    struct HeskoLv2InlineDisplayQueue
    {
        void* handle;
        void (*queue_draw)(void* handle);
    };
}
