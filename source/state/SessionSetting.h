// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterMapping.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <mutex>

namespace hesko::state
{
// What a session holds besides the controls' values: the preset the setting came from and whether a
// control has moved since, the program the host last chose, the A/B compare's other setting and which
// one plays, and the editor's zoom. It goes into the project's state beside the controls and comes back
// from it. The plug-in moves the controls; this keeps account. Any thread: a save may come on another.
class SessionSetting
{
public:
    struct Mark
    {
        juce::String name{"Default"};
        bool edited = false;
        bool user = false; // one of the user's presets, not a factory program of that name
        bool operator==(const Mark&) const = default;
    };
    struct Slot
    {
        PlainParameterValues values{};
        Mark mark;
        bool operator==(const Slot&) const = default;
    };
    // What the panel's Undo puts back besides the controls: the mark, the program, the compare and the
    // link.
    struct Snapshot
    {
        Mark mark;
        int program = 0;
        bool comparingB = false;
        Slot other;
        bool linked = true;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& snapshot);

    Mark getMark() const;
    // A recall (a program, a user preset, a save) is about to set every control: `name`, unedited.
    void recalling(const juce::String& name, bool user);
    // A control moved other than by a recall.
    void markEdited() noexcept { edited.store(true, std::memory_order_relaxed); }
    void setEdited(bool isEdited) noexcept { edited.store(isEdited, std::memory_order_relaxed); }

    int getProgram() const noexcept { return program.load(std::memory_order_relaxed); }
    void setProgram(int index) noexcept { program.store(index, std::memory_order_relaxed); }
    // The editor's zoom in percent as the project saved it (0: none saved).
    int getZoom() const noexcept { return zoom.load(std::memory_order_relaxed); }
    void setZoom(int percent) noexcept { zoom.store(percent, std::memory_order_relaxed); }
    // Which spectra the panel's analyser shows, as the project saved it (-1: none saved).
    int getAnalyserMode() const noexcept { return analyserMode.load(std::memory_order_relaxed); }
    void setAnalyserMode(int mode) noexcept { analyserMode.store(mode, std::memory_order_relaxed); }
    // Whether the panel moves both EQ settings together.
    bool isLinked() const noexcept { return linked.load(std::memory_order_relaxed); }
    void setLinked(bool both) noexcept { linked.store(both, std::memory_order_relaxed); }

    bool isComparingB() const;
    // A/B: the other setting becomes the playing one, and `playing` (the controls now) with the
    // current mark becomes the other. Returns the setting to apply, with its mark (now current).
    Slot swap(const PlainParameterValues& playing);
    // The playing setting, with its mark, copied over the other.
    void copyToOther(const PlainParameterValues& playing);
    PlainParameterValues getOtherValues() const;

    // Onto a state about to be saved, after the controls: the program, the zoom and the analyser's
    // mode (if any), the mark and the compare's other setting, in the order the state has always held
    // them.
    void writeTo(juce::ValueTree& state) const;
    // From a checked state: takes what `writeTo` wrote out of `state` (so that only the controls
    // remain) and keeps it. `values` are the state's controls; a state from before the mark was kept
    // compares its setting with itself under "Default", edited if the setting is not Default's.
    void readFrom(juce::ValueTree& state, const PlainParameterValues& values);

private:
    mutable std::mutex lock;
    juce::String name{"Default"};
    bool user = false;
    bool comparingB = false;
    Slot other;
    std::atomic<bool> edited{false};
    std::atomic<int> program{0};
    std::atomic<int> zoom{0};
    std::atomic<int> analyserMode{-1};
    std::atomic<bool> linked{true};
};
} // namespace hesko::state
