// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "HalfBandDesign.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <stdexcept>

namespace hesko::dsp::half_band
{
namespace
{
constexpr double pi = std::numbers::pi;

// Terms of a theta series below this no longer change a double.
constexpr double seriesTolerance = 1e-100;

// The frequency-transformed pole positions of the elliptic half-band of odd order `order` with nome `q`.
double thetaRatio(double q, int index, int order)
{
    const double angle = pi * static_cast<double>(index) / static_cast<double>(order);
    double numerator = 0.0;
    for (int m = 0;; ++m)
    {
        const double term =
            (m % 2 == 0 ? 1.0 : -1.0) * std::pow(q, m * (m + 1)) * std::sin((2 * m + 1) * angle);
        numerator += term;
        if (std::abs(term) <= seriesTolerance)
            break;
    }
    numerator *= 2.0 * std::pow(q, 0.25);

    double denominator = 0.0;
    for (int m = 1;; ++m)
    {
        const double term = (m % 2 == 0 ? 1.0 : -1.0) * std::pow(q, m * m) * std::cos(2.0 * m * angle);
        denominator += term;
        if (std::abs(term) <= seriesTolerance)
            break;
    }
    return numerator / (1.0 + 2.0 * denominator);
}

// One half of a symmetric prototype of degree `n` for shape parameter `kp`: length 4n + 3, odd taps only
// (the centre left zero), from the recursion for the coefficients of its polynomial in cos(w).
std::vector<double> partialResponse(int n, double kp)
{
    const double kp2 = kp * kp;
    // alpha[2k], k = 0..n; the odd entries stay unused.
    std::vector<double> alpha(static_cast<std::size_t>(2 * n + 1), 0.0);
    auto at = [&alpha](int index) -> double& { return alpha[static_cast<std::size_t>(index)]; };
    at(2 * n) = 1.0 / std::pow(1.0 - kp2, n);
    if (n > 0)
        at(2 * n - 2) = -(2.0 * n * kp2 + 1.0) * at(2 * n);
    if (n > 1)
        at(2 * n - 4) = -(4.0 * n + 1.0 + (n - 1.0) * (2.0 * n - 1.0) * kp2) / (2.0 * n) * at(2 * n - 2) -
                        (2.0 * n + 1.0) * ((n + 1.0) * kp2 + 1.0) / (2.0 * n) * at(2 * n);
    const double nn = static_cast<double>(n) * (n + 2);
    for (int k = n; k >= 3; --k)
    {
        const double c1 =
            (3.0 * (nn - k * (k - 2.0)) + 2.0 * k - 3.0 + 2.0 * (k - 2.0) * (2.0 * k - 3.0) * kp2) *
            at(2 * k - 4);
        const double c2 =
            (3.0 * (nn - (k - 1.0) * (k + 1.0)) + 2.0 * (2.0 * k - 1.0) + 2.0 * k * (2.0 * k - 1.0) * kp2) *
            at(2 * k - 2);
        const double c3 = (nn - (k - 1.0) * (k + 1.0)) * at(2 * k);
        const double c4 = nn - (k - 3.0) * (k - 1.0);
        at(2 * k - 6) = -(c1 + c2 + c3) / c4;
    }

    // Integrated: the polynomial's odd powers, spread symmetrically about the centre.
    std::vector<double> taps(static_cast<std::size_t>(4 * n + 3), 0.0);
    const int centre = 2 * n + 1;
    for (int k = 0; k <= n; ++k)
    {
        const double tap = 0.5 * at(2 * k) / (2.0 * k + 1.0);
        taps[static_cast<std::size_t>(centre + 2 * k + 1)] = tap;
        taps[static_cast<std::size_t>(centre - 2 * k - 1)] = tap;
    }
    return taps;
}

double magnitudeAt(const std::vector<double>& taps, double radians)
{
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < taps.size(); ++n)
        sum += taps[n] * std::polar(1.0, -radians * static_cast<double>(n));
    return std::abs(sum);
}
} // namespace

PolyphaseAllpass designPolyphaseAllpass(double transitionWidth, double stopbandDb)
{
    if (!(transitionWidth > 0.0 && transitionWidth <= 0.5) || !(stopbandDb < -10.0 && stopbandDb > -300.0))
        throw std::invalid_argument("half-band all-pass: transition width or stop band out of range");

    // Selectivity of the elliptic prototype, its complement, and the nome from the modulus.
    const double k = std::pow(std::tan((pi - 2.0 * pi * transitionWidth) / 4.0), 2.0);
    const double kComplement = std::sqrt(1.0 - k * k);
    const double e = 0.5 * (1.0 - std::sqrt(kComplement)) / (1.0 + std::sqrt(kComplement));
    const double q = e + 2.0 * std::pow(e, 5.0) + 15.0 * std::pow(e, 9.0) + 150.0 * std::pow(e, 13.0);

    // The least odd order (3 at least) that reaches the stop band.
    const double ripple = std::pow(10.0, stopbandDb / 20.0);
    const double discrimination = ripple * ripple / (1.0 - ripple * ripple);
    auto order = static_cast<int>(std::ceil(std::log(discrimination * discrimination / 16.0) / std::log(q)));
    if (order % 2 == 0)
        ++order;
    order = std::max(order, 3);

    PolyphaseAllpass design;
    const int sections = (order - 1) / 2;
    for (int i = 1; i <= sections; ++i)
    {
        const double w = thetaRatio(q, i, order);
        const double w2 = w * w;
        const double a = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        // Alternate sections go to the two branches, the first to the direct one.
        (i % 2 == 1 ? design.direct : design.delayed).push_back((1.0 - a) / (1.0 + a));
    }
    return design;
}

std::vector<double> designEquiripple(double transitionWidth, double stopbandDb)
{
    if (!(transitionWidth > 0.0 && transitionWidth <= 0.5) || !(stopbandDb <= -10.0 && stopbandDb >= -300.0))
        throw std::invalid_argument("half-band FIR: transition width or stop band out of range");

    // Pass-band edge in radians at the higher rate.
    const double edge = (0.5 - transitionWidth) * pi;
    const int n = static_cast<int>(std::lround(
        std::ceil((stopbandDb - 18.18840664 * edge + 33.64775300) / (18.54155181 * edge - 29.13196871))));
    if (n < 1)
        throw std::invalid_argument("half-band FIR: transition too wide or stop band too shallow for the design formulas");
    const double dn = static_cast<double>(n);
    const double kp = (dn * edge - 1.57111377 * dn + 0.00665857) / (-1.01927560 * dn + 0.37221484);
    const double a = (0.01525753 * dn + 0.03682344 + 9.24760314 / dn) * kp + 1.01701407 + 0.73512298 / dn;
    const double b = (0.00233667 * dn - 1.35418408 + 5.75145813 / dn) * kp + 1.02999650 - 0.72759508 / dn;

    // The blend of the degree-n and degree-(n - 1) prototypes, the shorter centred in the longer.
    const auto upper = partialResponse(n, kp);
    const auto lower = partialResponse(n - 1, kp);
    std::vector<double> taps(upper.size());
    for (std::size_t i = 0; i < taps.size(); ++i)
    {
        const double shorter = i >= 2 && i - 2 < lower.size() ? lower[i - 2] : 0.0;
        taps[i] = a * upper[i] + b * shorter;
    }

    // Scaled so that in the stop band the odd taps' response swings about -1/2, which the centre tap's 1/2
    // cancels: measured at the Nyquist frequency for even n, at the last ripple's peak for odd n (where the
    // unscaled blend has the other sign).
    double norm = 2.0 * magnitudeAt(taps, pi);
    if (n % 2 != 0)
    {
        const double c = std::cos(pi / (2.0 * dn + 1.0));
        const double peak = std::sqrt(kp * kp + (1.0 - kp * kp) * c * c);
        if (std::abs(peak) <= 1.0)
            norm = -2.0 * magnitudeAt(taps, std::acos(-peak));
    }
    for (auto& tap : taps)
        tap /= norm;
    taps[static_cast<std::size_t>(2 * n + 1)] = 0.5;
    return taps;
}
} // namespace hesko::dsp::half_band
