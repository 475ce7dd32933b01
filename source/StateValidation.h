// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace hesko::state
{

// One host parameter as a restored state must respect it: its ID and the bounds of its plain value;
// states older than the version that introduced it get its default.
struct ParameterRange
{
    juce::String id;
    double start = 0.0;
    double end = 0.0;
    int sinceVersion = 1;
    double defaultValue = 0.0;
};

// 1: the eleven EQ, noise and output controls. 2: Quality and Input appended.
inline constexpr int currentStateVersion = 2;
inline const char* const rootType = "HeskoParameters";

// Why a state was not restored.
enum class Refusal
{
    none,
    unreadable,   // not our state, damaged, or a value out of its range
    newerVersion, // written by a newer version than this build reads
};

struct StateReading
{
    std::optional<juce::ValueTree> tree; // the tree to install, upgraded to the current version
    Refusal refusal = Refusal::none;
    std::int64_t statedVersion = 0; // as the state says (0 when it says nothing)
};

// The whole check of a saved state, all or nothing, needing nothing but juce_core and
// juce_data_structures (so that a fuzzer can drive it). `data` is the framework's binary wrapper:
// "VC2!", a 32-bit length, the XML text, a zero byte. Gives the tree to install, an older state
// upgraded to the current version (the parameters it predates added at their defaults), or why
// nothing is to be installed. `parameters` lists every parameter that must appear exactly once (if
// the state's version has it), in the order they are checked.
StateReading readState(const void* data, int sizeInBytes, const std::vector<ParameterRange>& parameters);

// readState's tree alone.
std::optional<juce::ValueTree> parseState(const void* data, int sizeInBytes,
                                          const std::vector<ParameterRange>& parameters);

} // namespace hesko::state
