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
// nor jumps. Between changes it is an exact copy of its input, `delay()` samples late. A change that
// comes during a glide never cuts the blend short: back to where the glide came from, the blend turns
// round where it is; to anywhere else, it follows once the glide in progress has ended.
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
        glideLength = static_cast<std::size_t>(std::max(1.0, std::round(glideSamples)));
        remaining = 0;
        next = current;
        fed = longest;
    }

    // Silence in the line (a past as good as any at rest); the delay stays.
    void clear() noexcept HESKO_NONBLOCKING
    {
        for (auto& line : lines)
            std::fill(line.begin(), line.end(), 0.0);
        fed = longest();
    }

    // Instead of `process` while no delay is wanted: the line keeps no past from now on.
    void rest() noexcept HESKO_NONBLOCKING { fed = 0; }
    // Whether the line holds the last `delay` samples, so that a glide to that delay may start.
    bool holdsPast(std::size_t delay) const noexcept { return fed >= delay; }

    // At once, without a glide (the line at rest or about to be cleared).
    void jumpTo(std::size_t delay) noexcept HESKO_NONBLOCKING
    {
        current = previous = next = std::min(delay, longest());
        remaining = 0;
    }

    // From the delay aimed at now to `delay`, over the glide.
    void glideTo(std::size_t delay) noexcept HESKO_NONBLOCKING
    {
        delay = std::min(delay, longest());
        if (remaining == 0)
        {
            startGlide(delay);
            return;
        }
        if (delay == previous)
        {
            // The same blend read the other way round: not a sample moves.
            std::swap(previous, current);
            remaining = glideLength - remaining;
            next = current;
            return;
        }
        next = delay;
    }

    // The delay aimed at: once every glide asked for has ended, the output is the input this late.
    std::size_t delay() const noexcept { return next; }
    bool isGliding() const noexcept { return remaining > 0; }

    // `channels` (at most two) of `length` samples from `in` to `out`, which may be the same.
    template <typename In, typename Out>
    void process(const In* const* in, Out* const* out, std::size_t channels,
                 std::size_t length) noexcept HESKO_NONBLOCKING
    {
        if (lines[0].empty())
            return;
        channels = std::min(channels, lines.size());
        for (std::size_t done = 0; done < length;)
        {
            const auto piece = remaining > 0 ? std::min(length - done, remaining) : length - done;
            for (std::size_t ch = 0; ch < channels; ++ch)
                processChannel(lines[ch], in[ch] + done, out[ch] + done, piece);
            position = (position + piece) % lines[0].size();
            remaining -= std::min(remaining, piece);
            done += piece;
            if (remaining == 0 && next != current)
                startGlide(next);
        }
        fed = std::min(longest(), fed + length);
    }

private:
    std::size_t longest() const noexcept { return lines[0].empty() ? 0 : lines[0].size() - 1; }

    void startGlide(std::size_t delay) noexcept
    {
        previous = current;
        current = next = delay;
        remaining = previous == current ? 0 : glideLength;
    }

    template <typename In, typename Out>
    void processChannel(std::vector<double>& line, const In* in, Out* out, std::size_t length) const noexcept
    {
        const auto size = line.size();
        std::size_t at = position;
        std::size_t left = remaining;
        const auto tap = [&](std::size_t delay)
        { return line[at >= delay ? at - delay : at + size - delay]; };
        for (std::size_t i = 0; i < length; ++i)
        {
            line[at] = static_cast<double>(in[i]);
            const double now = tap(current);
            if (left > 0)
            {
                --left;
                const double fade = 1.0 - static_cast<double>(left) / static_cast<double>(glideLength);
                const double before = tap(previous);
                out[i] = static_cast<Out>(before + (now - before) * fade);
            }
            else
            {
                out[i] = static_cast<Out>(now);
            }
            if (++at == size)
                at = 0;
        }
    }

    std::array<std::vector<double>, 2> lines;
    std::size_t position = 0;
    std::size_t current = 0, previous = 0; // the glide's ends: from `previous` to `current`
    std::size_t next = 0;                  // where to glide once this glide ends (`current`: nowhere)
    std::size_t glideLength = 1;
    std::size_t remaining = 0; // samples of the glide still to come; 0: read at `current` only
    std::size_t fed = 0;       // samples of past in the line, up to its length
};
} // namespace hesko::audio
