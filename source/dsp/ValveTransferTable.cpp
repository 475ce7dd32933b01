// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ValveTransferTable.h"

#include <algorithm>
#include <cmath>

namespace hesko::dsp
{
namespace
{
// The root of a function increasing on [low, high], halved until the interval stops shrinking.
template <typename Increasing>
double bisect(Increasing&& function, double target, double low, double high) noexcept
{
    for (int i = 0; i < 200; ++i)
    {
        const double middle = 0.5 * (low + high);
        if (middle <= low || middle >= high)
            break;
        (function(middle) < target ? low : high) = middle;
    }
    return 0.5 * (low + high);
}
} // namespace

double ValveTransferTable::curve(double e) noexcept
{
    // As the stage's solve writes it: the two halves of the push-pull pair, 2.5 % apart.
    const double k = e / std::sqrt(1.0 + 0.048 * e * e);
    const double k2 = k * k;
    const double h = 0.4416 * k2 + 0.256 * (k2 * k2);
    return 0.5 * (1.025 * (k + h) - 0.975 * (h - k));
}

double ValveTransferTable::curveSlope(double e) noexcept
{
    const double q = std::sqrt(1.0 + 0.048 * e * e);
    const double k = e / q;
    return (1.0 + 0.025 * (0.8832 * k + 1.024 * (k * k * k))) / (q * q * q);
}

ValveTransferTable::Value ValveTransferTable::solve(double z) const noexcept
{
    // e + B F(e) increases over the covered outputs: F does below its fold, which lies past e = -4.
    const auto loop = [this](double e) { return e + loopGain * curve(e); };
    const double e = bisect(loop, z, -4.0, 4.0);
    const double slope = curveSlope(e);
    return {curve(e), slope / (1.0 + loopGain * slope)};
}

void ValveTransferTable::prepare(double newLoopGain) noexcept
{
    loopGain = newLoopGain >= 0.0 ? newLoopGain : 0.0;
    const auto loop = [this](double e) { return e + loopGain * curve(e); };
    const double covered = loop(bisect(curve, yLimit, 0.0, 4.0)) - loop(bisect(curve, -yLimit, -4.0, 0.0));
    // A uniform grid with a node at z = 0, where y is exactly 0, so that silence stays exactly silent;
    // one interval more than the covered span needs, so that the grid reaches past both ends.
    const double h = covered / static_cast<double>(intervals - 1);
    const double below = std::ceil(-loop(bisect(curve, -yLimit, -4.0, 0.0)) / h);
    scale = 1.0 / h;
    offset = below;
    zLow = -below * h;
    zHigh = zLow + static_cast<double>(intervals) * h;
    // Node by node along the curve, each Newton solve starting from the last node's e: a few steps
    // each, where bisection would take fifty. e + B F(e) increases all the way: F does below its fold,
    // which lies past e = -4.
    double e = bisect(loop, zLow, -4.0, 4.0);
    const auto node = [&](std::size_t index)
    {
        const double z = zLow + static_cast<double>(index) * h;
        if (static_cast<double>(index) == below)
            e = 0.0;
        else
            for (int step = 0; step < 40; ++step)
            {
                const double next = e - (loop(e) - z) / (1.0 + loopGain * curveSlope(e));
                const double kept = std::clamp(next, -4.0, 4.0);
                const bool settled = std::abs(kept - e) <= 1e-15 * (1.0 + std::abs(e));
                e = kept;
                if (settled)
                    break;
            }
        const double slope = curveSlope(e);
        return Value{curve(e), slope / (1.0 + loopGain * slope)};
    };
    Value left = node(0);
    for (std::size_t i = 0; i < intervals; ++i)
    {
        const Value right = node(i + 1);
        const double d0 = h * left.slope, d1 = h * right.slope;
        cubic[i] = {left.y, d0, 3.0 * (right.y - left.y) - (2.0 * d0 + d1),
                    2.0 * (left.y - right.y) + (d0 + d1)};
        left = right;
    }
}

} // namespace hesko::dsp
