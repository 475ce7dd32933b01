// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <string>

namespace hesko::lv2_fixup
{

// Amends the Turtle that JUCE 7.0.5's LV2 wrapper writes, so that the bundle says what it is and
// passes lv2_validate. Each function leaves text it has amended already as it is.

// manifest.ttl: the plug-in is an equalizer (lv2:EQPlugin), and the state property the factory
// presets set (URI:Program) is described.
std::string fixManifest(const std::string& text, const std::string& pluginUri);

// dsp.ttl: the plug-in is an equalizer and a doap:Project (it carries doap's maintainer and release);
// parameters lose the port properties that only ports may have (lv2:enumeration, lv2:toggled), and
// their scale points are given in the parameters' own values (JUCE writes them normalised, while
// minimum, maximum and default, and what the plug-in reads, are plain); the maintainer's address
// becomes a mailto: address (JUCE writes it bare, which reads as a file name).
std::string fixDsp(const std::string& text);

// ui.ttl: ui:noUserResize is a feature, not extension data, and opts:interface extension data, not a
// feature.
std::string fixUi(const std::string& text);

// The three files of the bundle at `bundlePath`, amended in place. False, with `error` set, if a file
// is missing or cannot be written.
bool fixBundle(const std::string& bundlePath, const std::string& pluginUri, std::string& error);

} // namespace hesko::lv2_fixup
