// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <algorithm>
#include <cstdint>

namespace hesko::clap
{
// A block of `frames` samples cut at its events' times, so that an event at sample k changes what
// plays from sample k on: `apply(i)` for each event in list order before `process(start, end)` runs
// the piece it starts. Events at the same time come in one go before their piece; an event earlier
// than the piece under way (a list out of order) applies at once; one at or past the end applies after
// the last piece, for the next block. No allocation: the audio thread calls it.
template <typename TimeOf, typename Apply, typename Process>
void splitBlock(std::uint32_t frames, std::uint32_t eventCount, TimeOf&& timeOf, Apply&& apply,
                Process&& process)
{
    std::uint32_t event = 0;
    std::uint32_t start = 0;
    while (start < frames)
    {
        while (event < eventCount && timeOf(event) <= start)
            apply(event++);
        const std::uint32_t end = event < eventCount ? std::min(timeOf(event), frames) : frames;
        process(start, end);
        start = end;
    }
    while (event < eventCount)
        apply(event++);
}
} // namespace hesko::clap
