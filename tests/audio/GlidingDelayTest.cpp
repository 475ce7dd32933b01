// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "audio/GlidingDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace
{
using hesko::audio::GlidingDelay;

constexpr std::size_t glideSamples = 240; // 5 ms at 48 kHz
constexpr double frequency = 400.0 / 48000.0;

double tone(std::size_t n, int channel)
{
    return std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) + channel);
}

// Changes of length that come while a glide is under way: the output never jumps (no step larger than
// the tone's own plus what a glide adds), and once the changes are over it is the input, exactly
// `delay()` samples late, at the length asked for last.
TEST(GlidingDelay, AChangeDuringAGlideNeverJumps)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> changes; // (at sample, to length)
    } cases[] = {
        {"back to where it came from", {{500, 104}, {600, 6}}},
        {"to a third length", {{500, 104}, {600, 60}}},
        {"to where it is going already", {{500, 104}, {600, 104}}},
        {"back and forth", {{500, 104}, {560, 6}, {620, 104}, {700, 6}}},
        {"to a third, then back to the first", {{500, 104}, {600, 60}, {650, 6}}},
        {"on the glide's last sample", {{500, 104}, {739, 6}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GlidingDelay delay;
        delay.prepare(128, static_cast<double>(glideSamples));
        delay.jumpTo(6);
        constexpr std::size_t total = 3000, block = 37;
        std::vector<double> in[2], out[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            in[ch].resize(total);
            out[ch].resize(total);
            for (std::size_t n = 0; n < total; ++n)
                in[ch][n] = tone(n, ch);
        }
        std::size_t nextChange = 0;
        for (std::size_t start = 0; start < total;)
        {
            while (nextChange < c.changes.size() && c.changes[nextChange].first == start)
                delay.glideTo(c.changes[nextChange++].second);
            auto end = std::min(total, start + block);
            if (nextChange < c.changes.size())
                end = std::min(end, c.changes[nextChange].first);
            const double* from[2]{in[0].data() + start, in[1].data() + start};
            double* to[2]{out[0].data() + start, out[1].data() + start};
            delay.process(from, to, 2, end - start);
            start = end;
        }
        ASSERT_EQ(nextChange, c.changes.size());
        EXPECT_EQ(delay.delay(), c.changes.back().second);
        EXPECT_FALSE(delay.isGliding());

        // The tone's own largest step, and a glide's between two readings of it at most two apart.
        const double toneStep = 2.0 * std::numbers::pi * frequency;
        const double bound = 1.05 * (toneStep + 2.0 / static_cast<double>(glideSamples));
        for (int ch = 0; ch < 2; ++ch)
        {
            double largest = 0.0;
            std::size_t where = 0;
            for (std::size_t n = 200; n < total; ++n)
                if (const double step = std::abs(out[ch][n] - out[ch][n - 1]); step > largest)
                    largest = step, where = n;
            EXPECT_LT(largest, bound) << "channel " << ch << ", sample " << where;
            const auto late = delay.delay();
            for (std::size_t n = total - 500; n < total; ++n)
                ASSERT_EQ(out[ch][n], in[ch][n - late]) << "channel " << ch << ", sample " << n;
        }
    }
}
} // namespace
