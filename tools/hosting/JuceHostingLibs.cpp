// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The LV2 libraries JUCE's LV2 hosting reads bundles with, compiled for the hosting library alone.
#if __has_include(<juce_audio_processors_headless/juce_audio_processors_headless_lv2_libs.cpp>)
#include <juce_audio_processors_headless/juce_audio_processors_headless_lv2_libs.cpp>
#else
#include <juce_audio_processors/juce_audio_processors_lv2_libs.cpp>
#endif
