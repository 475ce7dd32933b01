// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_core/juce_core.h>

namespace hesko::hosting
{
// Moves `from` to `to` in one step of the file system, so that `to` only ever holds a whole file. With
// `replace`, an existing `to` is replaced; without, the move itself refuses to replace one (where the
// file system cannot refuse in the move, `to` is checked just before it). The one place that knows
// Linux's renameat2 from Windows' MoveFileEx. Any thread.
struct FileMove
{
    bool moved = false;
    bool keptExisting = false; // `to` existed and was kept (never with `replace`)
    juce::String why;          // the system's reason when neither
};
FileMove moveFile(const juce::File& from, const juce::File& to, bool replace);
} // namespace hesko::hosting
