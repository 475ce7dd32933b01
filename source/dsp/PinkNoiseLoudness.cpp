// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "PinkNoiseLoudness.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace hesko::dsp
{
namespace
{
struct Biquad
{
    double b0, b1, b2, a1, a2;

    double magnitude(double frequency, double rate) const noexcept
    {
        const auto z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate); // z^-1
        const auto z2 = z1 * z1;
        return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    }
};

// BS.1770's two stages at 48 kHz: a high shelf of about +4 dB above 2 kHz for the head, then the
// revised low-frequency B-curve's high-pass.
constexpr double kRate = 48000.0;
constexpr Biquad kShelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                        0.73248077421585};
constexpr Biquad kHighPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
} // namespace

double PinkNoiseLoudness::kWeighting(double frequency) noexcept
{
    return kShelf.magnitude(frequency, kRate) * kHighPass.magnitude(frequency, kRate);
}

double PinkNoiseLoudness::changeDb(const std::function<double(double)>& magnitude, std::size_t points)
{
    if (points < 2)
        points = 2;
    double weighted = 0.0, reference = 0.0;
    for (std::size_t k = 0; k < points; ++k)
    {
        // Equal steps of log frequency: pink noise has the same power in each.
        const double f =
            lowest * std::pow(highest / lowest, static_cast<double>(k) / static_cast<double>(points - 1));
        const double w = kWeighting(f) * kWeighting(f);
        const double g = magnitude(f);
        weighted += w * g * g;
        reference += w;
    }
    return 10.0 * std::log10(weighted / reference);
}
} // namespace hesko::dsp
