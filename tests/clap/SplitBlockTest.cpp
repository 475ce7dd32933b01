// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "clap/SplitBlock.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
// The order of calls splitBlock makes for events at `times` in a block of `frames`: "e<i>" for an event
// applied, "<start>-<end>" for a piece processed.
std::string trace(std::uint32_t frames, const std::vector<std::uint32_t>& times)
{
    std::ostringstream calls;
    hesko::clap::splitBlock(
        frames, static_cast<std::uint32_t>(times.size()), [&](std::uint32_t i) { return times[i]; },
        [&](std::uint32_t i) { calls << 'e' << i << ' '; },
        [&](std::uint32_t start, std::uint32_t end) { calls << start << '-' << end << ' '; });
    return calls.str();
}

TEST(SplitBlock, EachEventAppliesRightBeforeThePieceStartingAtItsSample)
{
    const struct
    {
        std::uint32_t frames;
        std::vector<std::uint32_t> times;
        std::string calls;
    } cases[] = {
        {64, {}, "0-64 "},
        {64, {0}, "e0 0-64 "},
        {64, {10}, "0-10 e0 10-64 "},
        {64, {10, 10, 40}, "0-10 e0 e1 10-40 e2 40-64 "},
        {64, {63}, "0-63 e0 63-64 "},
        // Past the block: after its last piece, for the next block.
        {64, {64, 90}, "0-64 e0 e1 "},
        // Out of order: an earlier time applies at once, in list order.
        {64, {30, 5, 50}, "0-30 e0 e1 30-50 e2 50-64 "},
        // No audio: the events still apply.
        {0, {0, 3}, "e0 e1 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trace(c.frames, c.times), c.calls)
            << c.frames << " frames, " << c.times.size() << " events";
}
} // namespace
