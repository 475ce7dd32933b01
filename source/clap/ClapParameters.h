// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterTable.h"

#include "clap/ClapRemoteControls.h"

#include <clap/ext/params.h>

#include <cstdint>
#include <optional>

// The parameter table as a CLAP host sees it (JUCE-free).
//
// A parameter's CLAP id is its row's index in the table. The table lists the parameters in host order
// and only ever appends, so an id never moves and a host's saved automation keeps its target. Values
// are plain, in each control's own range: dial positions, decibels, percent, and a switch's position
// (0 to its count - 1) for a choice.
namespace hesko::clap
{
inline constexpr std::uint32_t parameterCount = static_cast<std::uint32_t>(parameters::count);

// The row behind `id`, or nullptr.
const parameters::Parameter* parameterOf(clap_id id) noexcept;

// The host's description of the parameter at `index` (its id, range, default and flags): switches and
// toggles are stepped, everything but Quality automatable. False past the last one.
bool describeParameter(std::uint32_t index, clap_param_info_t& info) noexcept;

// A host's value as the control takes it: held to the range, a stepped control's at its nearest step.
// A value that is no number gives the default.
double heldToRange(const parameters::Parameter& parameter, double value) noexcept;

// What a host shows for `value`, UTF-8 in at most `size` bytes with its terminator (cut at a
// character's boundary). False when nothing fits.
bool writeText(const parameters::Parameter& parameter, double value, char* display,
               std::uint32_t size) noexcept;

// The value a typed text means (the forms ParameterText takes), held to the range; nothing when it
// means none.
std::optional<double> readText(const parameters::Parameter& parameter, const char* display);
// A hardware controller's pages of eight knobs (remote controls), from the table: "EQ" and "EQ 2", each
// setting's eight network controls in panel order; "Levels", the other controls a user moves (the
// continuous ones first), without Quality, which no automation moves, and without a program's level
// match. Page ids are the pages' indexes.
std::uint32_t remoteControlPageCount() noexcept;
bool describeRemoteControlPage(std::uint32_t index, clap_remote_controls_page_t& page) noexcept;
} // namespace hesko::clap
