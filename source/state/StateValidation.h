// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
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
    // When set, an older state's missing entry takes this parameter's value instead of the default (the
    // second EQ setting starts as the first).
    juce::String defaultFrom{};
};

// 1: the eleven EQ, noise and output controls. 2: Quality and Input appended. 3: the A/B compare's
// other setting, the preset's name and edited mark, the program and the editor's zoom. 4: Stereo Mode,
// the second EQ setting, Auto Gain and Mix appended (in the compare's setting too). 5: Level Match
// appended (a factory program's level match, apart from the output trim). 6: the editor's zoom any whole
// percentage from 75 to 400 (the panel resizes freely; before, only the menu's levels). 7: Quality may
// be Auto (its third position). A row appended to the parameter table in a newer version raises it to
// that version.
inline constexpr int currentStateVersion = std::max(7, parameters::table.back().sinceVersion);
inline const char* const rootType = "HeskoParameters";

// Names of the version-3 additions: properties of the root (and of a compare setting) and the
// compare element, which holds the inactive setting as PARAM entries like the root's own.
namespace keys
{
inline const char* const program = "program";
inline const char* const presetName = "presetName";
inline const char* const presetEdited = "presetEdited";
inline const char* const editorZoom = "editorZoom";
// Version 4: whether the panel moves both EQ settings together (1) or one at a time (0).
inline const char* const settingsLinked = "settingsLinked";
// Which spectra the panel's analyser shows (0 off, 1 input, 2 output, 3 both); absent: output.
inline const char* const analyserMode = "analyserMode";
inline const char* const compare = "COMPARE";
inline const char* const active = "active";
inline const char* const setting = "SETTING";
} // namespace keys

// The zoom levels the editor's menu offers, in percent; any size between the smallest and the largest
// the window's corner gives is a zoom too.
inline constexpr int zoomLevels[] = {75, 100, 125, 150, 200};
inline constexpr int smallestZoom = 75, largestZoom = 400;
inline constexpr int largestAnalyserMode = 3;
inline constexpr std::size_t maximumPresetNameLength = 128;
// A preset or state document is a few kilobytes; anything far larger is not one.
inline constexpr std::size_t largestDocumentBytes = 1 << 20;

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
// the state's version has it), in the order they are checked; the compare's setting is upgraded alike.
StateReading readState(const void* data, int sizeInBytes, const std::vector<ParameterRange>& parameters);

// A preset file: the same XML document as a state, as plain text (no binary wrapper), under the same
// checks. Its noise seeds, compare setting, program and zoom, if any, are not the preset's business:
// the caller takes the PARAM values alone.
StateReading readDocument(const void* data, std::size_t sizeInBytes,
                          const std::vector<ParameterRange>& parameters);

// Why the newest state restore changed nothing (none once a later one succeeded), the version it
// stated, and how many were refused so far: for the editor to say once. Any thread.
class RefusalRecord
{
public:
    void refused(Refusal why, std::int64_t statedVersion) noexcept
    {
        version.store(statedVersion, std::memory_order_relaxed);
        last.store(why, std::memory_order_relaxed);
        refusals.fetch_add(1, std::memory_order_release);
    }
    void accepted() noexcept { last.store(Refusal::none, std::memory_order_relaxed); }
    Refusal lastRefusal() const noexcept { return last.load(std::memory_order_relaxed); }
    std::int64_t lastVersion() const noexcept { return version.load(std::memory_order_relaxed); }
    std::uint64_t count() const noexcept { return refusals.load(std::memory_order_acquire); }

private:
    std::atomic<Refusal> last{Refusal::none};
    std::atomic<std::int64_t> version{0};
    std::atomic<std::uint64_t> refusals{0};
};

// What a state must hold, from the parameter table: every parameter with its plain range, the version
// that introduced it, its default, and the parameter an older state's missing entry starts as.
std::vector<ParameterRange> parameterRanges();

// readState's tree alone.
std::optional<juce::ValueTree> parseState(const void* data, int sizeInBytes,
                                          const std::vector<ParameterRange>& parameters);

} // namespace hesko::state
