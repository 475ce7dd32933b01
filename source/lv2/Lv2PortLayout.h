// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterTable.h"

#include <cstddef>
#include <cstdint>

namespace hesko::lv2
{

// The LV2 plug-in's ports, as every release has numbered them: audio in 0 and 1, audio out 2 and 3, then
// the atom input (4) and output (5), latency, free-wheeling and enabled. The parameters' control inputs
// follow them, in host order, each under its parameter ID as its symbol. The bundle's Turtle and the
// entry both read these numbers.
inline constexpr std::uint32_t audioPortCount = 4;
inline constexpr std::uint32_t firstAudioOutputPort = 2;
inline constexpr std::uint32_t patchInputPort = 4;
inline constexpr std::uint32_t patchOutputPort = 5;
inline constexpr std::uint32_t latencyPort = 6;
inline constexpr std::uint32_t freeWheelingPort = 7;
inline constexpr std::uint32_t enabledPort = 8;
inline constexpr std::uint32_t firstParameterPort = 9;
inline constexpr std::size_t parameterPortCount = parameter_ids::all.size();

} // namespace hesko::lv2
