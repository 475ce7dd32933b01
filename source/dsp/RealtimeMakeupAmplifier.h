// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"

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

// The signal memories (fields 1 to 10 of the amplifier), per lane.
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

    // Every field once, for code that treats the state as a whole (the two-lane path).
    auto fields() noexcept
    {
        return std::tie(inputPrevious, inputHighPass, inputLowPass, interstagePrevious, interstageHighPass,
                        interstageLowPass, saturationLowPass, outputLowPass, outputPrevious, outputHighPass);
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
HESKO_KERNEL_INLINE V advance(SignalState<V>& s, const Coefficients<V>& c, V x, V sourceFactor,
                              V rootSaturation, V loadGain, V noise) noexcept HESKO_NONBLOCKING
{
    const V v = inputStages(s, c, x, sourceFactor);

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
// One channel per object; no allocation, locks, exceptions or data-dependent loops, and exponentials
// only in prepare. Used on the audio thread only (prepared on the control thread).
class RealtimeMakeupAmplifier
{
public:
    static constexpr std::uint32_t defaultNoiseSeed = 0x6d2b79f5u;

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

    // The literal formulas (advanceLiteral), for tests and benchmarks: what processSample and
    // processStereoBlock must match to rounding.
    double processSampleLiteral(double input) noexcept HESKO_NONBLOCKING
    {
        const double noise = nextNoise();
        return makeup_detail::advanceLiteral<double>(signal, coefficients, input, sourceFactor(),
                                                     saturationAmount(), loadGain(), noise);
    }
    static void processStereoBlockLiteral(RealtimeMakeupAmplifier& left, RealtimeMakeupAmplifier& right,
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

    template <bool literal, bool fused = false>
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
};

} // namespace hesko::dsp
