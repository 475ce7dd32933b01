// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace hesko::lv2_fixup
{

// Amends the Turtle that JUCE's LV2 wrapper (7.0.5, and 8 alike) writes, so that the bundle says what
// it is, passes lv2_validate, and gives hosts a control port per parameter. Each function leaves text it
// has amended already as it is, and throws Error on text it does not understand.
struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The parameters' control ports: where JUCE's own ports must sit (the patch input and output; the last
// of JUCE's right before the first of ours), and the parameter IDs in port order; and where the entry
// points expect the first audio output (after the inputs, from 0), the latency, free-wheeling and
// enabled ports.
struct ParameterPorts
{
    std::uint32_t patchInput = 0;
    std::uint32_t patchOutput = 0;
    std::uint32_t first = 0;
    std::vector<std::string> ids;
    std::uint32_t firstAudioOutput = 0;
    std::uint32_t latency = 0;
    std::uint32_t freeWheeling = 0;
    std::uint32_t enabled = 0;
};

// What each factory program sets, by program number: the parameters (by ID) it sets and their values,
// as LV2 carries them (switches by position). A parameter a program leaves as it is is not listed.
using ProgramSettings = std::map<int, std::vector<std::pair<std::string, double>>>;

// manifest.ttl: the plug-in is an equalizer (lv2:EQPlugin); the state property the factory presets set
// (URI:Program) is described; each preset carries the port values of the parameters its program sets
// (hosts that show ports restore them after the state).
std::string fixManifest(const std::string& text, const std::string& pluginUri,
                        const ProgramSettings& programs);

// dsp.ttl: the plug-in is an equalizer and a doap:Project (it carries doap's maintainer and release);
// the maintainer's address becomes a mailto: address (JUCE writes it bare, which reads as a file name).
// Each parameter becomes a control input port after JUCE's ports: its symbol the parameter's ID, its name,
// default and range as JUCE described the parameter, a switch with a scale point per position in the
// parameter's own values (JUCE 7 writes them normalised, JUCE 8 plain) and lv2:integer, a two-way
// switch lv2:toggled. The parameters' own descriptions and the patch:writable and patch:readable lists go:
// a host that shows both would show each parameter twice. No feature is required (the plug-in's entry
// points bring their own where a host offers none), and the atom ports are lv2:connectionOptional.
std::string fixDsp(const std::string& text, const ParameterPorts& ports);

// ui.ttl: ui:noUserResize is a feature, not extension data, and opts:interface extension data, not a
// feature.
std::string fixUi(const std::string& text);

// The three files of the bundle at `bundlePath`, amended in place. False, with `error` set, if a file
// is missing, cannot be written or is not as expected.
bool fixBundle(const std::string& bundlePath, const std::string& pluginUri, const ParameterPorts& ports,
               const ProgramSettings& programs, std::string& error);

} // namespace hesko::lv2_fixup
