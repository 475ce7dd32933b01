// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"

#include <array>
#include <cstddef>

namespace hesko::dsp
{

// The make-up stage's feedback loop solved once, ahead, as a function of one variable.
//
// The push-pull stage gives y = F(e) for its error voltage e (F is the soft-limiting curve of the
// stage's amplitude variable k = e / sqrt(1 + 0.048 e^2)), and the loop closes e = z - B y with the
// loop's instantaneous gain B and everything else the loop sees folded into z. So y = Psi(z), where
// z = e + B F(e): one monotone function while y stays within +-2.1 (the curve folds back only beyond
// -2.4), tabulated here as a cubic Hermite spline on a uniform grid, each node's value and slope from
// the exact curve. Beyond that range the caller solves the loop as before.
//
// 8 KB. Prepared off the audio thread; read only by the audio thread.
class ValveTransferTable
{
public:
    static constexpr std::size_t intervals = 256;
    // The outputs the table covers, +-yLimit: past the stage's fast range of +-2 with room for its
    // last Newton correction.
    static constexpr double yLimit = 2.1;

    // Tabulates Psi for a loop gain B = 7 x load gain x the bandwidth low-pass's coefficient, over the z
    // that give the outputs +-yLimit and a little past.
    void prepare(double loopGain) noexcept;

    double getLoopGain() const noexcept { return loopGain; }
    double lowest() const noexcept { return zLow; }
    double highest() const noexcept { return zHigh; }

    // Psi(z) and its slope, for z within [lowest(), highest()] (clamped to the end intervals outside,
    // where the caller does not use it).
    struct Value
    {
        double y;
        double slope;
    };
    Value evaluate(double z) const noexcept HESKO_NONBLOCKING
    {
        // Without a branch: the clamps are a maximum and a minimum (a NaN goes to the first interval),
        // the interval's number a 32-bit truncation.
        double u = z * scale + offset;
        u = u > 0.0 ? u : 0.0;
        u = u < lastNode ? u : lastNode;
        const auto i = static_cast<int>(u);
        const double t = u - static_cast<double>(i);
        const auto& c = cubic[static_cast<std::size_t>(i)];
        return {c[0] + t * (c[1] + t * (c[2] + t * c[3])),
                (c[1] + t * (2.0 * c[2] + 3.0 * t * c[3])) * scale};
    }

    // The exact curve, for building and for tests: y = F(e) and its slope.
    static double curve(double e) noexcept;
    static double curveSlope(double e) noexcept;
    // Psi(z) solved exactly (bisection to rounding), and its slope.
    Value solve(double z) const noexcept;

private:
    double loopGain = 0.0;
    double zLow = -1.0;
    double zHigh = 1.0;
    double scale = 1.0;  // intervals per unit of z
    double offset = 0.0; // -zLow * scale, a whole number: z = 0 is a node
    static constexpr double lastNode = static_cast<double>(intervals) - 0x1p-32; // in the last interval
    // Per interval, the cubic in the interval's own coordinate t in [0, 1): c0 + c1 t + c2 t^2 + c3 t^3.
    std::array<std::array<double, 4>, intervals> cubic{};
};

} // namespace hesko::dsp
