// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// JUCE 8's VST3 and LV2 hosting, its editor half (see JuceHostingFormats.cpp); JUCE 7 keeps it with the
// rest, and this file is empty there.
#if __has_include(<juce_audio_processors_headless/juce_audio_processors_headless.h>)

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress

#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>

#endif
