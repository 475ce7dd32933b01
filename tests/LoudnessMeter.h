// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace hesko::test
{
// Pink noise for loudness checks: equal-amplitude sines on log-spaced frequencies from 21 Hz to
// 19 kHz with random phases (equal power per octave), at 48 kHz unless told otherwise.
inline std::vector<double> pinkMultiTone(std::size_t length, double amplitude = 0.01, double rate = 48000.0)
{
    constexpr std::size_t tones = 97;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::vector<double> x(length);
    for (std::size_t k = 0; k < tones; ++k)
    {
        const double f = 21.0 * std::pow(19000.0 / 21.0, (static_cast<double>(k) + 0.37) / tones);
        const double p = phase(random);
        for (std::size_t n = 0; n < length; ++n)
            x[n] += amplitude * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(n) / rate + p);
    }
    return x;
}

// The K-weighted mean square of `x` from sample `from` on (ITU-R BS.1770's two filters, in its
// coefficients for 48 kHz, run in time): what a loudness meter reads, before the logarithm.
inline double kWeightedMeanSquare(const std::vector<double>& x, std::size_t from)
{
    const double s[5] = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                         0.73248077421585};
    const double h[5] = {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    double s1 = 0, s2 = 0, h1 = 0, h2 = 0, power = 0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double y = s[0] * x[n] + s1; // transposed direct form II
        s1 = s[1] * x[n] - s[3] * y + s2;
        s2 = s[2] * x[n] - s[4] * y;
        const double z = h[0] * y + h1;
        h1 = h[1] * y - h[3] * z + h2;
        h2 = h[2] * y - h[4] * z;
        if (n >= from)
            power += z * z;
    }
    return x.size() > from ? power / static_cast<double>(x.size() - from) : 0.0;
}
} // namespace hesko::test
