// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_core/juce_core.h>

namespace hesko::hosting
{
// Where a plug-in file of a format (`folder` "vst3", "lv2" or "clap"; `file` "Amberslope.vst3") is
// installed, in the order a user expects it found, for the tool at `tool`. The one place that knows the
// platforms' conventions:
// - Linux: beside an installed tool (BIN/../lib/vst3, so /usr/bin finds /usr/lib/vst3), then the user's
//   own folder (~/.vst3).
// - Windows: beside the tool (the zip unpacked as it comes), then the user's own folder
//   (%LOCALAPPDATA%\Programs\Common\VST3), then every user's (%COMMONPROGRAMFILES%\VST3).
juce::Array<juce::File> installedPluginPlaces(const juce::File& tool, const char* folder, const char* file);

// What JUCE's VST3 hosting is given to load the VST3 `bundle`: on Windows, JUCE 7 loads only a file, so
// a bundle's folder is read as the Windows binary in it (Contents\x86_64-win\NAME.vst3); elsewhere the
// bundle itself.
juce::File vst3ModuleToLoad(const juce::File& bundle);

// The same places in words, for the tool's help.
juce::String installedPluginPlacesInWords();
} // namespace hesko::hosting
