// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"
#include "dsp/ValveTransferTable.h"

#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hesko::dsp
{

// The kernel's pieces are always inlined, so that a caller compiled for a wider instruction set
// (fused multiply-add) gets its own copy of them.
#if defined(__GNUC__)
#define HESKO_KERNEL_INLINE [[gnu::always_inline]] inline
#else
#define HESKO_KERNEL_INLINE inline
#endif

namespace makeup_detail
{
// Two channels side by side in one SIMD register.
using LanePair = double __attribute__((vector_size(16)));

HESKO_KERNEL_INLINE double squareRoot(double x) noexcept HESKO_NONBLOCKING
{
    return std::sqrt(x);
}
HESKO_KERNEL_INLINE LanePair squareRoot(LanePair x) noexcept HESKO_NONBLOCKING
{
#if defined(__SSE2__)
    // One packed square root; correctly rounded like the scalar one, so the lanes stay bit-exact.
    return static_cast<LanePair>(_mm_sqrt_pd(static_cast<__m128d>(x)));
#else
    return LanePair{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}
// max(x, floor) with std::max's rule, lane by lane: a NaN slope stays NaN in both forms.
HESKO_KERNEL_INLINE double floored(double x, double floor) noexcept HESKO_NONBLOCKING
{
    return x < floor ? floor : x;
}
HESKO_KERNEL_INLINE LanePair floored(LanePair x, double floor) noexcept HESKO_NONBLOCKING
{
    const LanePair f{floor, floor};
#if defined(__SSE2__)
    // One packed maximum: it returns its second operand when either is NaN, so x goes in second.
    return static_cast<LanePair>(_mm_max_pd(static_cast<__m128d>(f), static_cast<__m128d>(x)));
#else
    return x < f ? f : x;
#endif
}

// The signal memories, per lane: the amplifier's ten (its fields 1 to 10), then what the tabled solve
// keeps between samples.
template <typename V> struct SignalState
{
    V inputPrevious{};
    V inputHighPass{};
    V inputLowPass{};
    V interstagePrevious{};
    V interstageHighPass{};
    V interstageLowPass{};
    V saturationLowPass{};
    V outputLowPass{};
    V outputPrevious{};
    V outputHighPass{};
    // Kept so that a sample's solve need not wait for a square root: the stage's last output y, and the
    // saturation's loss g(m) = m / sqrt(1 + s m^2) - m with its first three derivatives at an anchor, the
    // saturation low-pass as the last sample found it (one sample older than the low-pass itself). At
    // rest the anchor is 0, where g and its first two derivatives are 0 and the third is -3 s.
    V solvedPrevious{};
    V lossAnchor{};
    V loss{};
    V lossSlope{};
    V lossCurvature{};
    V lossCubic{};
    // The next sample's loop variable z, less its 8 v, as a cubic in this sample's output y: the output
    // low-pass and the saturation's loss carried through in closed form, so that the next solve starts
    // a few multiply-adds after this one ends. 0 at rest.
    V nextZ0{};
    V nextZ1{};
    V nextZ2{};
    V nextZ3{};

    // Every field once, for code that treats the state as a whole (the two-lane path).
    auto fields() noexcept
    {
        return std::tie(inputPrevious, inputHighPass, inputLowPass, interstagePrevious, interstageHighPass,
                        interstageLowPass, saturationLowPass, outputLowPass, outputPrevious, outputHighPass,
                        solvedPrevious, lossAnchor, loss, lossSlope, lossCurvature, lossCubic, nextZ0, nextZ1,
                        nextZ2, nextZ3);
    }
};

// The rate-dependent coefficients (fields 11 to 17), per lane; the defaults keep an unprepared
// amplifier finite and stable.
template <typename V> struct Coefficients
{
    V inputHighPass = V{} + 0.999;
    V inputLowPass = V{} + 0.5;
    V interstageHighPass = V{} + 0.999;
    V interstageLowPass = V{} + 0.5;
    V saturationLowPass = V{} + 0.01;
    V outputLowPass = V{} + 0.5;
    V outputHighPass = V{} + 0.999;

    auto fields() noexcept
    {
        return std::tie(inputHighPass, inputLowPass, interstageHighPass, interstageLowPass, saturationLowPass,
                        outputLowPass, outputHighPass);
    }
};

// Source divider and the two coupling high-passes with their bandwidth low-passes: the stage's drive.
template <typename V>
HESKO_KERNEL_INLINE V inputStages(SignalState<V>& s, const Coefficients<V>& c, V x,
                                  V sourceFactor) noexcept HESKO_NONBLOCKING
{
    const V u = x * sourceFactor;
    s.inputHighPass = c.inputHighPass * (s.inputHighPass + u - s.inputPrevious);
    s.inputPrevious = u;
    s.inputLowPass = s.inputLowPass + c.inputLowPass * (s.inputHighPass - s.inputLowPass);
    s.interstageHighPass =
        c.interstageHighPass * (s.interstageHighPass + s.inputLowPass - s.interstagePrevious);
    s.interstagePrevious = s.inputLowPass;
    s.interstageLowPass =
        s.interstageLowPass + c.interstageLowPass * (s.interstageHighPass - s.interstageLowPass);
    return s.interstageLowPass;
}

// Loaded output plus noise, then the DC blocker.
template <typename V>
HESKO_KERNEL_INLINE V outputStage(SignalState<V>& s, const Coefficients<V>& c, V loadGain,
                                  V noise) noexcept HESKO_NONBLOCKING
{
    const V w = loadGain * s.outputLowPass + noise;
    s.outputHighPass = c.outputHighPass * (s.outputHighPass + w - s.outputPrevious);
    s.outputPrevious = w;
    return s.outputHighPass;
}

// 1 / max(x, floor) with max's rule (a NaN x gives NaN), the division not waiting for the comparison.
HESKO_KERNEL_INLINE double reciprocalFloored(double x, double floor) noexcept HESKO_NONBLOCKING
{
    const double inverse = 1.0 / x;
    return x < floor ? 1.0 / floor : inverse;
}
HESKO_KERNEL_INLINE LanePair reciprocalFloored(LanePair x, double floor) noexcept HESKO_NONBLOCKING
{
    const LanePair f{floor, floor};
    const LanePair inverse = 1.0 / x;
    return x < f ? 1.0 / f : inverse;
}

// 1 / sqrt(a) for a >= 1, as sqrt(a) times 1 / a: the square root and the division depend only on a,
// so they run side by side instead of one after the other (the Newton loop below is one long chain of
// dependent operations, and its length is the stage's cost).
template <typename V> HESKO_KERNEL_INLINE V reciprocalSquareRoot(V a) noexcept HESKO_NONBLOCKING
{
    return squareRoot(a) * (1.0 / a);
}

// One sample of the stage for one or two lanes. The same operations in the same order whatever V is,
// so the two-lane form matches two single-lane runs bit for bit. The formulas of advanceLiteral with
// each square root's reciprocal taken once and reused (quotients and cubes from products) and the
// loop's invariants hoisted; same results to rounding.
template <typename V>
HESKO_KERNEL_INLINE V solveByNewton(SignalState<V>& s, const Coefficients<V>& c, V v, V rootSaturation,
                                    V loadGain) noexcept HESKO_NONBLOCKING
{

    // rootSaturation is the square root of the saturation amount. The loop's invariants. Everything in the
    // loop is affine in y or in 1/r until the next square root, so the constants are folded ahead and each
    // step is a short chain: the saturation low-pass m = m0 + c90 y (and sqrt(s) m beside it, whose square
    // gives r^2 = 1 + s m^2 directly), the error e = e0 - g (m/r + y - m) carried scaled by sqrt(0.048) so
    // that q^2 = 1 + E^2, and the stage's curve f(k) and its slope in the scaled k.
    const V t90 = s.saturationLowPass;
    const V t85 = s.outputLowPass;
    const V c90 = c.saturationLowPass;
    const V c85 = c.outputLowPass;
    const V direct = 1.0 - c90;
    const V m0 = t90 * direct;
    const V sm0 = (rootSaturation * direct) * t90;
    const V sc90 = rootSaturation * c90;
    const V feedback = 7.0 * loadGain;
    const V g = feedback * c85;
    constexpr double rootE = 0.21908902300206645; // sqrt(0.048)
    const V sg = rootE * g;
    // t90 and t85 arrive last, from the previous sample's commit: the first step reaches m and sqrt(s) m
    // with one multiply-add after t90, and the error takes t85 in its last subtraction.
    const V drive = (rootE * 8.0) * v;
    const V t85Part = (rootE * feedback * (1.0 - c85)) * t85;
    constexpr double f1 = 1.0 / rootE, f2 = 0.01104 / (rootE * rootE),
                     f4 = 0.0064 / (rootE * rootE * rootE * rootE);
    constexpr double d1 = 0.02208 / rootE, d3 = 0.0256 / (rootE * rootE * rootE);
    V y = v;
    for (int step = 0; step < 3; ++step)
    {
        const V m = step == 0 ? direct * t90 + c90 * v : m0 + c90 * y;
        const V sm = step == 0 ? (rootSaturation * direct) * t90 + sc90 * v : sm0 + sc90 * y;
        const V rr = 1.0 + sm * sm; // r^2
        const V irr = 1.0 / rr;
        // The products that wait for 1/r are started on 1/r^2 while the square root runs.
        const V ir = squareRoot(rr) * irr;
        const V E =
            ((drive - sg * (direct * y - m0)) - ((sg * m) * irr) * squareRoot(rr)) - t85Part; // sqrt(0.048) e
        const V qq = 1.0 + E * E;                                                             // q^2
        const V iqq = 1.0 / qq;
        const V rootQ = squareRoot(qq);
        const V ks = (E * iqq) * rootQ; // sqrt(0.048) k
        const V ks2 = ks * ks;
        const V f = f1 * ks + ks2 * (f2 + f4 * ks2);
        // d = 1 + slope(f) Q with Q = q^-3 (c90 r^-3 + 1 - c90) g, expanded in ks.
        const V Q = ((rootQ * iqq) * iqq) * ((c90 * (ir * irr) + direct) * g);
        // The Newton step divides by max(d, 0.25): the division starts on d itself and the floor
        // (1 / 0.25 = 4) is chosen afterwards, which gives the same quotient.
        y = y - (y - f) * reciprocalFloored((1.0 + Q) + (Q * d1) * ks + (Q * d3) * (ks2 * ks), 0.25);
    }

    s.saturationLowPass = m0 + c90 * y;
    const V smFinal = sm0 + sc90 * y;
    const V rrFinal = 1.0 + smFinal * smFinal;
    // t85 (1 - c85) + c85 t with t = m/r + y - m, so that one multiply-add follows the square root.
    s.outputLowPass = (t85 * (1.0 - c85) + c85 * (direct * y - m0)) +
                      (c85 * s.saturationLowPass * (1.0 / rrFinal)) * squareRoot(rrFinal);
    return y;
}

// The saturation's loss and its derivatives at the anchor m, for the next sample (see SignalState).
template <typename V>
HESKO_KERNEL_INLINE void keepLoss(SignalState<V>& s, V rootSaturation, V m, V y) noexcept HESKO_NONBLOCKING
{
    const V saturation = rootSaturation * rootSaturation;
    const V sm = rootSaturation * m;
    const V rr = 1.0 + sm * sm;
    const V irr = 1.0 / rr;
    const V ir = squareRoot(rr) * irr; // 1/r
    const V ir3 = ir * irr;
    const V ir5 = ir3 * irr;
    s.lossAnchor = m;
    s.loss = m * ir - m;
    s.lossSlope = ir3 - 1.0;                                                     // r^-3 - 1
    s.lossCurvature = (-3.0 * saturation) * (m * ir5);                           // -3 s m r^-5
    s.lossCubic = (-3.0 * saturation) * ((ir5 * irr) * (1.0 - 4.0 * (sm * sm))); // -3 s r^-7 (1 - 4 s m^2)
    s.solvedPrevious = y;
}

// One sample through the Newton solve alone: the reference the tabled stage is held to, and what runs
// wherever the table does not hold.
template <typename V>
HESKO_KERNEL_INLINE V advance(SignalState<V>& s, const Coefficients<V>& c, V x, V sourceFactor,
                              V rootSaturation, V loadGain, V noise) noexcept HESKO_NONBLOCKING
{
    const V v = inputStages(s, c, x, sourceFactor);
    const V anchor = s.saturationLowPass;
    const V y = solveByNewton(s, c, v, rootSaturation, loadGain);
    keepLoss(s, rootSaturation, anchor, y);
    return outputStage(s, c, loadGain, noise);
}

// The three ways through the stage: the table (the audio path), the Newton solve alone (what the
// table stands in for, and what runs where it does not), the literal formulas (the reference).
enum class Solve
{
    tabled,
    newton,
    literal,
};

// Each lane's transfer table.
struct TableLanes
{
    const ValveTransferTable* left;
    const ValveTransferTable* right;
};

// Where the tabled solve stands in for the Newton solve: the stage's input and its saturation low-pass
// within +-2 (+6 dBFS), the solution within 0.05 of the input. There three Newton steps from y = v have
// converged to 3e-9 at every rate from 32 kHz to 768 kHz (so the solve is the loop's one solution), and
// the table covers it. Beyond, the Newton solve's three steps, converged or not, are the stage's sound.
inline constexpr double tabledInputLimit = 2.0;
// The largest saturation low-pass coefficient c90 (per sample) at which the table stands in at all.
inline constexpr double tabledSaturationStep = 0.007;
inline constexpr double tabledGapLimit = 0.05;

// A cubic series p0 + p1 w + p2 w^2 + p3 w^3 in w = a + b y, as a cubic in y.
template <typename V> struct Cubic
{
    V c0, c1, c2, c3;
};
template <typename V>
HESKO_KERNEL_INLINE Cubic<V> composed(V p0, V p1, V p2, V p3, V a, V b) noexcept HESKO_NONBLOCKING
{
    const V b2 = b * b;
    return {p0 + a * (p1 + a * (p2 + a * p3)), b * (p1 + a * (2.0 * p2 + 3.0 * a * p3)),
            b2 * (p2 + 3.0 * a * p3), (b2 * b) * p3};
}

// One sample of the stage for two lanes, the loop solved by the table. The loop's equation is
// y = Psi(z(y)) with z = 8 v - 7 L (1 - c85) t85 - B g(m(y)) and m(y) = t90 + c90 (y - t90).
// - g comes from its Taylor series about an anchor, to the cube: m lies within two low-pass steps of
//   it (each c90 of the distance to y: 0.0032 at 176.4 kHz, 0.0064 at 88.2 kHz, 0.0175 at 32 kHz), so
//   the next term is below 1e-7 here, and the square root behind the series runs beside the solve
//   instead of before it.
// - z's weak dependence on y (dz/dy = -B c90 g') is solved about the last sample's output y0, to the
//   square in y - y0: y = Psi(z0) + D (1 + P J) P J + Q D^2 with D = Psi(z0) - y0, P = Psi'(z0).
// - z0 comes from y0 by a cubic prepared a sample ahead (nextZ), so that the chain from one sample's
//   output to the next is that cubic, the table and the correction.
// Each lane's result depends on that lane alone, so two lanes give what two single lanes give, bit for
// bit.
HESKO_KERNEL_INLINE LanePair advanceTabled(SignalState<LanePair>& s, const Coefficients<LanePair>& c,
                                           const TableLanes& tables, LanePair x, LanePair sourceFactor,
                                           LanePair rootSaturation, LanePair loadGain,
                                           LanePair noise) noexcept HESKO_NONBLOCKING
{
    const LanePair v = inputStages(s, c, x, sourceFactor);
    const LanePair t90 = s.saturationLowPass;
    const LanePair t85 = s.outputLowPass;
    const LanePair c90 = c.saturationLowPass;
    const LanePair c85 = c.outputLowPass;
    const LanePair y0 = s.solvedPrevious;
    const LanePair loop = (7.0 * loadGain) * c85; // B
    const LanePair z = (8.0 * v + s.nextZ0) + y0 * (s.nextZ1 + y0 * (s.nextZ2 + y0 * s.nextZ3));
    const auto left = tables.left->evaluate(z[0]);
    const auto right = tables.right->evaluate(z[1]);
    const LanePair psi{left.y, right.y};
    const LanePair slope{left.slope, right.slope};

    // The loss's slope and curvature where the last output would put m.
    const LanePair g1 = s.lossSlope, g2 = s.lossCurvature, g3 = s.lossCubic;
    const LanePair since = t90 - s.lossAnchor;
    const LanePair guess = since + c90 * (y0 - t90);
    const LanePair slopeGuess = g1 + guess * (g2 + guess * (0.5 * g3));
    const LanePair curvatureGuess = g2 + guess * g3;
    const LanePair pj = slope * ((-(loop * c90)) * slopeGuess);
    const LanePair q = slope * ((-0.5 * loop) * (c90 * c90) * curvatureGuess);
    const LanePair d = psi - y0;
    LanePair y = psi + d * ((pj + pj * pj) + q * d);

    const LanePair gap = y - v;
    const LanePair lowest{tables.left->lowest(), tables.right->lowest()};
    const LanePair highest{tables.left->highest(), tables.right->highest()};
    constexpr double inputLimit2 = tabledInputLimit * tabledInputLimit;
    const auto inside = (v * v <= inputLimit2) & (t90 * t90 <= inputLimit2) &
                        (gap * gap <= tabledGapLimit * tabledGapLimit) & (z >= lowest) & (z <= highest);

    // The loss's series about t90 itself (its square root only waits for t90, not for this solve).
    keepLoss(s, rootSaturation, t90, y);
    const LanePair p0 = s.loss, p1 = s.lossSlope, p2 = 0.5 * s.lossCurvature, p3 = (1.0 / 6.0) * s.lossCubic;

    // The commit, in u = y - t90: m moves by c90 u, the output low-pass takes y plus the loss there.
    const LanePair u = y - t90;
    const LanePair moved = c90 * u;
    const LanePair lossThere = p0 + moved * (p1 + moved * (p2 + moved * p3));
    LanePair t90Next = t90 + moved;
    LanePair t85Next = t85 + c85 * ((y + lossThere) - t85);

    // The next z, less its 8 v, as a cubic in this y: -7 L (1 - c85) times the output low-pass above,
    // less B times the loss where the next guess puts m, t90 + k u with k = c90 (2 - c90). Both losses
    // are the series in u, so their terms gather with weights E c90^i + B k^i (E = B (1 - c85)).
    const LanePair outputShare = loop * (1.0 - c85); // E
    const LanePair k = c90 * (2.0 - c90);
    const LanePair w1 = outputShare * c90 + loop * k;
    const LanePair w2 = outputShare * (c90 * c90) + loop * (k * k);
    const LanePair w3 = outputShare * (c90 * c90 * c90) + loop * (k * k * k);
    const LanePair a0 = -(((7.0 * loadGain) * (1.0 - c85)) * (1.0 - c85)) * t85 - outputShare * t90 -
                        (outputShare + loop) * p0;
    const LanePair a1 = -outputShare - w1 * p1;
    const LanePair a2 = -(w2 * p2);
    const LanePair a3 = -(w3 * p3);
    const auto inY = composed(a0, a1, a2, a3, -t90, LanePair{} + 1.0);
    LanePair z0 = inY.c0, z1 = inY.c1, z2 = inY.c2, z3 = inY.c3;

    if (!(inside[0] != 0 && inside[1] != 0)) [[unlikely]]
    {
        // A lane outside: the Newton solve for the pair, each lane keeping its own way's result; the
        // next z for those lanes from their committed state, exactly.
        SignalState<LanePair> newton = s;
        newton.saturationLowPass = t90;
        newton.outputLowPass = t85;
        const LanePair yNewton = solveByNewton(newton, c, v, rootSaturation, loadGain);
        const LanePair m = newton.saturationLowPass + c90 * (yNewton - newton.saturationLowPass);
        const LanePair sm = rootSaturation * m;
        const LanePair lossNext = m * (squareRoot(1.0 + sm * sm) * (1.0 / (1.0 + sm * sm))) - m;
        const LanePair exactZ0 = -((7.0 * loadGain) * (1.0 - c85)) * newton.outputLowPass - loop * lossNext;
        t90Next = inside ? t90Next : newton.saturationLowPass;
        t85Next = inside ? t85Next : newton.outputLowPass;
        z0 = inside ? z0 : exactZ0;
        z1 = inside ? z1 : LanePair{};
        z2 = inside ? z2 : LanePair{};
        z3 = inside ? z3 : LanePair{};
        y = inside ? y : yNewton;
        s.solvedPrevious = y;
    }
    s.saturationLowPass = t90Next;
    s.outputLowPass = t85Next;
    s.nextZ0 = z0;
    s.nextZ1 = z1;
    s.nextZ2 = z2;
    s.nextZ3 = z3;
    return outputStage(s, c, loadGain, noise);
}

// The stage's formulas as they are written, one division for every quotient. Kept as the reference
// that `advance` must match to rounding (tests and benchmarks); the audio path never runs it.
template <typename V>
inline V advanceLiteral(SignalState<V>& s, const Coefficients<V>& c, V x, V sourceFactor, V saturation,
                        V loadGain, V noise) noexcept HESKO_NONBLOCKING
{
    const V v = inputStages(s, c, x, sourceFactor);

    // The feedback loop is instantaneous: three Newton steps from y = v, no convergence test.
    const V t90 = s.saturationLowPass;
    const V t85 = s.outputLowPass;
    const V c90 = c.saturationLowPass;
    const V c85 = c.outputLowPass;
    V y = v;
    for (int step = 0; step < 3; ++step)
    {
        const V m = t90 + c90 * (y - t90);
        const V r = squareRoot(1.0 + saturation * m * m);
        const V t = m / r + (y - m);
        const V p = t85 + c85 * (t - t85);
        const V e = 8.0 * v - 7.0 * loadGain * p;
        const V q = squareRoot(1.0 + 0.048 * e * e);
        const V k = e / q;
        const V k2 = k * k;
        const V h = 0.4416 * k2 + 0.256 * (k2 * k2);
        const V f = 0.5 * (1.025 * (k + h) - 0.975 * (h - k));
        const V slopeF = 1.0 + 0.025 * (0.8832 * k + 1.024 * (k2 * k));
        const V d = floored(1.0 + 7.0 * slopeF * (1.0 / (q * q * q)) * (c90 / (r * r * r) + (1.0 - c90)) *
                                      c85 * loadGain,
                            0.25);
        y = y - (y - f) / d;
    }

    // Commit the saturation and bandwidth filters with the final y.
    s.saturationLowPass = t90 + c90 * (y - t90);
    const V t =
        s.saturationLowPass / squareRoot(1.0 + saturation * (s.saturationLowPass * s.saturationLowPass)) +
        (y - s.saturationLowPass);
    s.outputLowPass = t85 + c85 * (t - t85);

    return outputStage(s, c, loadGain, noise);
}
} // namespace makeup_detail

// The valve make-up stage after the passive network: coupling and bandwidth filters, a soft-limiting
// push-pull stage inside a negative-feedback loop, load-dependent low-frequency saturation, the source
// and load impedances, an output DC blocker and optional analog noise. Unity small-signal gain at
// mid-band with the default 600 ohm source and load.
//
// The feedback loop is solved by a table of its transfer (ValveTransferTable, 8 KB, built in prepare)
// up to +6 dBFS into the stage, at rates from about 81 kHz, within 1e-5 of full scale of the stage's
// literal Newton solve (about 1e-7 in practice); hotter samples, and lower rates, run that Newton solve
// itself, at three times the cost.
//
// One channel per object; no allocation, locks, exceptions or data-dependent loops, and exponentials
// only in prepare. Used on the audio thread only (prepared on the control thread).
class RealtimeMakeupAmplifier
{
public:
    static constexpr std::uint32_t defaultNoiseSeed = 0x6d2b79f5u;

    // Unprepared, the stage runs the Newton solve (its default coefficients are not a rate the table
    // holds at), so the table is first built in prepare.
    RealtimeMakeupAmplifier() noexcept { reset(); }

    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    void setAnalogNoiseEnabled(bool enabled) noexcept HESKO_NONBLOCKING { analogNoiseEnabled = enabled; }
    bool isAnalogNoiseEnabled() const noexcept { return analogNoiseEnabled; }
    void setNoiseSeed(std::uint32_t seed) noexcept HESKO_NONBLOCKING;
    void setNoiseCalibrationGain(double gain) noexcept;
    void setInputSourceImpedance(double ohms) noexcept;
    double getInputSourceImpedance() const noexcept { return inputSourceImpedance; }
    void setOutputLoadImpedance(double ohms) noexcept;
    double getOutputLoadImpedance() const noexcept { return outputLoadImpedance; }

    double processSample(double input) noexcept HESKO_NONBLOCKING;
    float processSample(float input) noexcept HESKO_NONBLOCKING
    {
        return static_cast<float>(processSample(static_cast<double>(input)));
    }

    // The literal formulas (advanceLiteral), for tests and benchmarks: the reference processSample and
    // processStereoBlock are held to, within 1e-5 of full scale (see advanceTabled).
    double processSampleLiteral(double input) noexcept HESKO_NONBLOCKING
    {
        const double noise = nextNoise();
        return makeup_detail::advanceLiteral<double>(signal, coefficients, input, sourceFactor(),
                                                     saturationAmount(), loadGain(), noise);
    }
    static void processStereoBlockLiteral(RealtimeMakeupAmplifier& left, RealtimeMakeupAmplifier& right,
                                          double* leftSamples, double* rightSamples,
                                          std::size_t count) noexcept HESKO_NONBLOCKING;
    // The Newton solve alone, as the audio path ran it before the table (tests and benchmarks). Each of
    // the three ways keeps its own state: an amplifier runs one of them from its reset on.
    static void processStereoBlockNewton(RealtimeMakeupAmplifier& left, RealtimeMakeupAmplifier& right,
                                         double* leftSamples, double* rightSamples,
                                         std::size_t count) noexcept HESKO_NONBLOCKING;

    // Runs a left and a right amplifier together, both lanes in one SIMD register; the results equal
    // left.processSample(l) and right.processSample(r) bit for bit.
    static std::pair<double, double> processStereoSample(RealtimeMakeupAmplifier& left,
                                                         RealtimeMakeupAmplifier& right, double l,
                                                         double r) noexcept HESKO_NONBLOCKING;

    // The same over whole blocks, in place: the channels' state rides in registers across the block.
    static void processStereoBlock(RealtimeMakeupAmplifier& left, RealtimeMakeupAmplifier& right,
                                   double* leftSamples, double* rightSamples,
                                   std::size_t count) noexcept HESKO_NONBLOCKING;

    // How hard the low-frequency saturation has worked since the last take, in dB of gain reduction:
    // the largest 10 log10(1 + s m^2) of the saturation low-pass m, read after each sample on the mono
    // path and after each 64 frames on the stereo path. 0 for a quiet signal; starts again from 0.
    double takeDriveDb() noexcept HESKO_NONBLOCKING;

    std::uint32_t getNoiseSeed() const noexcept { return noiseSeed; }
    std::uint32_t getNoiseState() const noexcept { return noiseState; }
    double getNoiseCalibrationGain() const noexcept { return noiseCalibrationGain; }
    const makeup_detail::Coefficients<double>& getCoefficients() const noexcept { return coefficients; }

private:
    // 2 x 600 / (Zs + 600): exactly 1 for a 600 ohm source.
    double sourceFactor() const noexcept HESKO_NONBLOCKING
    {
        return 2.0 * 600.0 / (inputSourceImpedance + 600.0);
    }
    double saturationAmount() const noexcept HESKO_NONBLOCKING
    {
        return 0.025 * std::sqrt(600.0 / outputLoadImpedance);
    }
    // 50 ohm output impedance into the load, normalised to 600 ohm (13/12).
    double loadGain() const noexcept HESKO_NONBLOCKING
    {
        return (outputLoadImpedance / (outputLoadImpedance + 50.0)) * (13.0 / 12.0);
    }

    // xorshift32 (13, 17, 5); advances only while the noise is on.
    double nextNoise() noexcept HESKO_NONBLOCKING
    {
        if (!analogNoiseEnabled)
            return 0.0;
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        constexpr double twoOverFullScale = 2.0 / 4294967295.0;
        return (twoOverFullScale * static_cast<double>(noiseState) - 1.0) * 7.72e-6 * noiseCalibrationGain;
    }

    // Keeps the largest s m^2 seen, from the committed saturation low-pass `m`. A NaN is passed over.
    void noteDrive(double saturationLowPass) noexcept HESKO_NONBLOCKING
    {
        const double sm = rootSaturation * saturationLowPass;
        if (sm * sm > heldDrive)
            heldDrive = sm * sm;
    }

    // The loop's transfer table for the current rate and load.
    void prepareTransfer() noexcept;

    template <makeup_detail::Solve solve, bool fused = false>
    static void processStereo(RealtimeMakeupAmplifier& left, RealtimeMakeupAmplifier& right,
                              double* leftSamples, double* rightSamples,
                              std::size_t count) noexcept HESKO_NONBLOCKING;

    makeup_detail::SignalState<double> signal;
    makeup_detail::Coefficients<double> coefficients;
    double inputSourceImpedance = 600.0;
    double outputLoadImpedance = 600.0;
    double rootSaturation = std::sqrt(0.025); // sqrt(saturationAmount()), kept with the load
    double noiseCalibrationGain = 1.0;
    std::uint32_t noiseSeed = defaultNoiseSeed;
    std::uint32_t noiseState = defaultNoiseSeed;
    bool analogNoiseEnabled = false;
    double heldDrive = 0.0; // s m^2, the largest since the last take
    ValveTransferTable transfer;
    bool tabled = false; // whether the rate lets the table stand in (see prepare)
};

} // namespace hesko::dsp
