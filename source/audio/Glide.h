// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"

#include <cmath>

namespace hesko::audio
{
// How a glide moves: by equal steps (a blend share), or by equal factors (a gain, which then moves
// evenly in decibels).
enum class GlideShape
{
    linear,
    multiplicative,
};

// A value gliding to its target over a fixed number of samples: a new target starts a new glide of the
// full length from wherever the value is; the last step lands exactly on the target. A multiplicative
// glide must neither start nor end at zero.
template <GlideShape shape> class Glide
{
public:
    // Preparing thread: the glide's length in samples (0 or less: every change at once), at `value`.
    void reset(int samples, double value) noexcept
    {
        length = samples;
        jumpTo(value);
    }
    // At once, without a glide.
    void jumpTo(double value) noexcept HESKO_NONBLOCKING
    {
        current = target = value;
        remaining = 0;
    }
    void glideTo(double value) noexcept HESKO_NONBLOCKING
    {
        if (value == target)
            return;
        if (length <= 0)
        {
            jumpTo(value);
            return;
        }
        target = value;
        remaining = length;
        if constexpr (shape == GlideShape::linear)
            step = (target - current) / static_cast<double>(remaining);
        else
            step = std::exp((std::log(std::abs(target)) - std::log(std::abs(current))) /
                            static_cast<double>(remaining));
    }
    // The value for the next sample.
    double next() noexcept HESKO_NONBLOCKING
    {
        if (remaining <= 0)
            return target;
        if (--remaining > 0)
        {
            if constexpr (shape == GlideShape::linear)
                current += step;
            else
                current *= step;
        }
        else
        {
            current = target;
        }
        return current;
    }
    // As `samples` calls of next().
    void skip(int samples) noexcept HESKO_NONBLOCKING
    {
        if (samples >= remaining)
        {
            jumpTo(target);
            return;
        }
        if constexpr (shape == GlideShape::linear)
            current += step * static_cast<double>(samples);
        else
            current *= std::pow(step, static_cast<double>(samples));
        remaining -= samples;
    }
    bool isGliding() const noexcept HESKO_NONBLOCKING { return remaining > 0; }
    double value() const noexcept HESKO_NONBLOCKING { return current; }
    double targetValue() const noexcept HESKO_NONBLOCKING { return target; }

private:
    double current = shape == GlideShape::linear ? 0.0 : 1.0;
    double target = current;
    double step = 0.0;
    int length = 0;
    int remaining = 0;
};
} // namespace hesko::audio
