// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace hesko::audio
{
// A plain delay of up to two channels whose length can change while it plays: after a change the
// output cross-fades from the old length to the new one, so that a change of latency neither clicks
// nor jumps. Between changes it is an exact copy of its input, `delay()` samples late.
class GlidingDelay
{
public:
    // Preparing thread: room for delays up to `longest`; a change glides over `glideSamples`.
    void prepare(std::size_t longest, double glideSamples)
    {
        for (auto& line : lines)
            line.assign(longest + 1, 0.0);
        position = 0;
        current = previous = std::min(current, longest);
        glide = 1.0;
        glideStep = 1.0 / std::max(1.0, std::round(glideSamples));
    }

    // Silence in the line; the delay stays.
    void clear() noexcept HESKO_NONBLOCKING
    {
        for (auto& line : lines)
            std::fill(line.begin(), line.end(), 0.0);
    }

    // At once, without a glide (the line at rest or about to be cleared).
    void jumpTo(std::size_t delay) noexcept HESKO_NONBLOCKING
    {
        current = previous = std::min(delay, longest());
        glide = 1.0;
    }

    // From the delay aimed at now to `delay`, over the glide.
    void glideTo(std::size_t delay) noexcept HESKO_NONBLOCKING
    {
        previous = current;
        current = std::min(delay, longest());
        glide = previous == current ? 1.0 : 0.0;
    }

    std::size_t delay() const noexcept { return current; }
    bool isGliding() const noexcept { return glide < 1.0; }

    // `channels` (at most two) of `length` samples from `in` to `out`, which may be the same.
    template <typename In, typename Out>
    void process(const In* const* in, Out* const* out, std::size_t channels,
                 std::size_t length) noexcept HESKO_NONBLOCKING
    {
        const auto size = lines[0].size();
        std::size_t at = position;
        double fade = glide;
        for (std::size_t ch = 0; ch < std::min(channels, lines.size()); ++ch)
        {
            auto& line = lines[ch];
            at = position;
            fade = glide;
            for (std::size_t i = 0; i < length; ++i)
            {
                line[at] = static_cast<double>(in[ch][i]);
                const double now = line[(at + size - current) % size];
                if (fade < 1.0)
                {
                    fade = std::min(1.0, fade + glideStep);
                    const double before = line[(at + size - previous) % size];
                    out[ch][i] = static_cast<Out>(before + (now - before) * fade);
                }
                else
                {
                    out[ch][i] = static_cast<Out>(now);
                }
                if (++at == size)
                    at = 0;
            }
        }
        position = at;
        glide = fade;
    }

private:
    std::size_t longest() const noexcept { return lines[0].empty() ? 0 : lines[0].size() - 1; }

    std::array<std::vector<double>, 2> lines;
    std::size_t position = 0;
    std::size_t current = 0, previous = 0;
    double glide = 1.0; // 1: read at `current` only
    double glideStep = 1.0;
};
} // namespace hesko::audio
