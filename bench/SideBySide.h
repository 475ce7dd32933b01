// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace hesko::bench
{
// Cost ratios measured side by side in one run: each iteration runs every contender once, timed apart,
// so that a busy moment of the machine falls on all of them alike.
class SideBySide
{
public:
    explicit SideBySide(std::size_t count) : seconds(count, 0.0) {}
    template <typename Work> void time(std::size_t index, Work&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds[index] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double ratio(std::size_t index, std::size_t against) const { return seconds[index] / seconds[against]; }
    double total(std::size_t index) const { return seconds[index]; }

private:
    std::vector<double> seconds;
};
} // namespace hesko::bench
