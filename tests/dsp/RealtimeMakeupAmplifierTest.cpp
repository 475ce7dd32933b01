// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "dsp/RealtimeMakeupAmplifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using hesko::dsp::RealtimeMakeupAmplifier;
using Amp = RealtimeMakeupAmplifier;
constexpr double pi = std::numbers::pi;

// Most tests start from here, because a default-constructed amplifier holds fixed coefficients
// that no rate produced, as the end of the next test shows.
Amp prepared(double rate)
{
    Amp amp;
    amp.prepare(rate);
    return amp;
}

// prepare must derive each one-pole coefficient from the rate. The high-passes use RC/(RC+dt) with
// RC = 1/(2π·fc): 2 Hz for the input and interstage filters and 5 Hz for the output. The
// low-passes use 1 − exp(−2π·fc/fs) at 110 kHz, 150 kHz, 90 Hz and 85 kHz.
TEST(MakeupAmplifier, CoefficientsFollowTheRate)
{
    for (double requested : {0.0, -5.0, 1.0, 48000.0, 176400.0, 192000.0})
    {
        SCOPED_TRACE(requested);
        // Rates of zero or below are expected to act as 1 Hz, so the expectation clamps the same
        // way. At 48000 Hz, dt ≈ 2.083e-5 and r2 ≈ 0.07958, so inputHighPass ≈ 0.99974. At 1 Hz,
        // inputLowPass rounds to exactly 1.
        const double fs = std::max(requested, 1.0);
        const double dt = 1.0 / fs;
        const auto c = prepared(requested).getCoefficients();
        const double r2 = 1.0 / (2 * pi * 2), r5 = 1.0 / (2 * pi * 5);
        EXPECT_DOUBLE_EQ(c.inputHighPass, r2 / (r2 + dt));
        EXPECT_DOUBLE_EQ(c.interstageHighPass, r2 / (r2 + dt));
        EXPECT_DOUBLE_EQ(c.outputHighPass, r5 / (r5 + dt));
        EXPECT_DOUBLE_EQ(c.inputLowPass, 1.0 - std::exp(-2 * pi * 110000 / fs));
        EXPECT_DOUBLE_EQ(c.interstageLowPass, 1.0 - std::exp(-2 * pi * 150000 / fs));
        EXPECT_DOUBLE_EQ(c.saturationLowPass, 1.0 - std::exp(-2 * pi * 90 / fs));
        EXPECT_DOUBLE_EQ(c.outputLowPass, 1.0 - std::exp(-2 * pi * 85000 / fs));
    }
    // A never-prepared amplifier must report these fixed values rather than coefficients derived
    // from any rate.
    const auto fresh = Amp{}.getCoefficients();
    EXPECT_EQ(fresh.inputHighPass, 0.999);
    EXPECT_EQ(fresh.inputLowPass, 0.5);
    EXPECT_EQ(fresh.saturationLowPass, 0.01);
}

// Each row gives a setter, a requested value and what the getter must then report. Together the
// rows imply these ranges: source impedance [1, 1e5], load [75, 1e5] and gain [0, 8]. A NaN lands
// on the lower bound.
TEST(MakeupAmplifier, SettersClampToTheirRanges)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* setter;
        double requested;
        double stored;
    } cases[] = {
        {"source", 0.0, 1.0},   {"source", 600.0, 600.0}, {"source", 2e5, 1e5}, {"load", 10.0, 75.0},
        {"load", 600.0, 600.0}, {"load", 1e9, 1e5},       {"gain", -1.0, 0.0},  {"gain", 20.0, 8.0},
        {"gain", 2.0, 2.0},     {"gain", nan, 0.0},       {"load", nan, 75.0},
    };
    for (const auto& c : cases)
    {
        Amp amp;
        // Converting to std::string makes == compare the text rather than the addresses of the
        // literals.
        const std::string setter = c.setter;
        if (setter == "source")
        {
            amp.setInputSourceImpedance(c.requested);
            EXPECT_EQ(amp.getInputSourceImpedance(), c.stored) << c.requested;
        }
        else if (setter == "load")
        {
            amp.setOutputLoadImpedance(c.requested);
            EXPECT_EQ(amp.getOutputLoadImpedance(), c.stored) << c.requested;
        }
        else
        {
            // Any row not named source or load is a gain row.
            amp.setNoiseCalibrationGain(c.requested);
            EXPECT_EQ(amp.getNoiseCalibrationGain(), c.stored) << c.requested;
        }
    }
}

// Amplitude and phase of the settled response to a sine, by least squares over whole seconds.
std::complex<double> settledResponse(Amp amp, double rate, double frequency, double amplitude)
{
    // w is the sine's step in radians per sample.
    const double w = 2 * pi * frequency / rate;
    // The amplifier arrives by value, so the caller's instance is untouched. Two seconds is about
    // 25 time constants of the 2 Hz high-passes (RC ≈ 0.08 s), which is enough for them to settle
    // before the fit.
    const int settle = static_cast<int>(2 * rate);
    for (int n = 0; n < settle; ++n)
        amp.processSample(amplitude * std::sin(w * n));
    // These sums are the normal equations for fitting y ≈ a·sin + b·cos over exactly one second,
    // which is a whole number of periods for integer frequencies.
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (int n = settle; n < settle + static_cast<int>(rate); ++n)
    {
        const double s = std::sin(w * n), c = std::cos(w * n);
        const double y = amp.processSample(amplitude * s);
        ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c;
    }
    // Cramer's rule gives a and b, and dividing by the amplitude turns them into gain. The result
    // a + ib has the stage's gain as its magnitude and its phase lead over the input sine as its
    // angle.
    const double det = ss * cc - sc * sc;
    return {(ys * cc - yc * sc) / det / amplitude, (yc * ss - ys * sc) / det / amplitude};
}

TEST(MakeupAmplifier, SmallSignalGainIsUnityAtMidBandAndFallsSlightlyAt20Hz)
{
    for (double rate : {176400.0, 192000.0})
    {
        SCOPED_TRACE(rate);
        const auto amp = prepared(rate);
        // At 1 mV the saturation is negligible, so 1 kHz must pass at 0 dB.
        EXPECT_NEAR(20 * std::log10(std::abs(settledResponse(amp, rate, 1000.0, 1e-3))), 0.0, 0.01);
        // Treated as analog one-poles at 20 Hz, the high-pass corners at 2, 2 and 5 Hz lose about
        // 0.043, 0.043 and 0.263 dB. That totals the expected 0.35 dB.
        EXPECT_NEAR(20 * std::log10(std::abs(settledResponse(amp, rate, 20.0, 1e-3))), -0.35, 0.05);
    }
}

TEST(MakeupAmplifier, BlocksDcAndKeepsSilenceExactlySilent)
{
    // Three seconds of a constant 0.5 must have decayed below 1e-9 through the high-passes.
    auto amp = prepared(192000.0);
    double y = 0.0;
    for (int n = 0; n < 192000 * 3; ++n)
        y = amp.processSample(0.5);
    EXPECT_LT(std::abs(y), 1e-9);

    auto silent = prepared(192000.0);
    // The seed is set but the noise stays off, so the output must be exactly zero. The state must
    // also stay at the seed, which shows the generator does not advance while disabled.
    silent.setNoiseSeed(1234);
    for (int n = 0; n < 10000; ++n)
        ASSERT_EQ(silent.processSample(0.0), 0.0);
    EXPECT_EQ(silent.getNoiseState(), 1234u) << "the generator only runs while the noise is on";
}

// Harmonic levels below the fundamental of a settled 1 kHz sine (Blackman-Harris windowed DFT).
std::vector<double> harmonicsDb(double amplitude, double rate)
{
    auto amp = prepared(rate);
    const double f = 1000.0;
    const double w = 2 * pi * f / rate;
    // One second of settling covers the high-pass transients before capture.
    const int settle = static_cast<int>(rate);
    for (int n = 0; n < settle; ++n)
        amp.processSample(amplitude * std::sin(w * n));
    // At 1 kHz, half a second is 500 whole periods, so each harmonic falls exactly on the
    // frequency evaluated below.
    const int length = static_cast<int>(rate / 2); // 500 whole periods
    std::vector<double> y(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
        y[static_cast<std::size_t>(n)] = amp.processSample(amplitude * std::sin(w * (n + settle)));

    // level evaluates one DFT frequency, harmonic·w, under the four-term Blackman–Harris window.
    // The window's low sidelobes keep leakage from the fundamental off the much weaker harmonics.
    const auto level = [&](int harmonic)
    {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < length; ++n)
        {
            const double x = 2 * pi * n / length;
            const double window =
                0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            sum += window * y[static_cast<std::size_t>(n)] * std::polar(1.0, -w * harmonic * n);
        }
        return std::abs(sum);
    };
    const double fundamental = level(1);
    // Index 0 holds the 2nd harmonic and index 1 the 3rd, each in dB relative to the fundamental.
    return {20 * std::log10(level(2) / fundamental), 20 * std::log10(level(3) / fundamental)};
}

TEST(MakeupAmplifier, DistortionMatchesItsCharacter)
{
    const struct
    {
        double amplitude;
        double second;
        double third;
    } cases[] = {{1.0, -59.0, -62.0}, {0.1, -83.0, -102.0}};
    for (const auto& c : cases)
    {
        // Lowering the input by 20 dB is expected to drop the 2nd harmonic by about 24 dB and the
        // 3rd by about 40 dB relative to the fundamental.
        const auto h = harmonicsDb(c.amplitude, 192000.0);
        EXPECT_NEAR(h[0], c.second, 1.5) << "2nd harmonic at amplitude " << c.amplitude;
        EXPECT_NEAR(h[1], c.third, 1.5) << "3rd harmonic at amplitude " << c.amplitude;
    }
}

TEST(MakeupAmplifier, NoiseStartsFromItsSeed)
{
    auto amp = prepared(192000.0);
    amp.setNoiseSeed(1);
    amp.setAnalogNoiseEnabled(true);
    const double y = amp.processSample(0.0);
    // After one sample from seed 1, the generator must hold exactly this 32-bit state.
    EXPECT_EQ(amp.getNoiseState(), 270369u);
    // The expected noise sample maps that state onto [−1, 1] by dividing by 2^32 − 1, then scales
    // it by 7.72e-6.
    const double n = (2.0 * 270369.0 / 4294967295.0 - 1.0) * 7.72e-6;
    EXPECT_GT(n, -7.72e-6);
    // A one-pole high-pass starting from rest passes its first input scaled by its coefficient.
    // The expectation therefore places the noise just ahead of the output high-pass, with nothing
    // else contributing.
    EXPECT_EQ(y, amp.getCoefficients().outputHighPass * n) << "silence in: the noise through the DC blocker";
}

// Feeds silence and collects the output, so with noise on the vector is the noise sequence as it
// leaves the stage.
std::vector<double> noiseRun(Amp& amp, int length)
{
    std::vector<double> out;
    for (int i = 0; i < length; ++i)
        out.push_back(amp.processSample(0.0));
    return out;
}

TEST(MakeupAmplifier, NoiseSequenceRestartsResumesAndRepeatsAsSpecified)
{
    // Each run gets a fresh amplifier at 96 kHz with the given seed and noise enabled.
    const auto start = [](std::uint32_t seed)
    {
        auto amp = prepared(96000.0);
        amp.setNoiseSeed(seed);
        amp.setAnalogNoiseEnabled(true);
        return amp;
    };
    auto zeroSeed = start(0);
    auto defaultSeed = start(0x6d2b79f5u);
    // A seed of zero is stored as this default, and both amplifiers must then produce identical
    // outputs.
    EXPECT_EQ(zeroSeed.getNoiseSeed(), 0x6d2b79f5u);
    EXPECT_EQ(noiseRun(zeroSeed, 100), noiseRun(defaultSeed, 100));

    // Off and on again resumes where it stopped.
    auto paused = start(99);
    auto straight = start(99);
    noiseRun(paused, 10);
    // Five samples with the noise off must not move the generator. The paused amplifier therefore
    // ends where ten straight noisy samples leave the other.
    paused.setAnalogNoiseEnabled(false);
    noiseRun(paused, 5);
    const auto stateWhilePaused = paused.getNoiseState();
    paused.setAnalogNoiseEnabled(true);
    noiseRun(straight, 10);
    EXPECT_EQ(stateWhilePaused, straight.getNoiseState());

    // reset and prepare restart from the seed.
    auto restarted = start(99);
    const auto first = noiseRun(restarted, 50);
    // reset rewinds the generator to the stored seed and clears the filter state, so the same 50
    // samples come out again.
    restarted.reset();
    EXPECT_EQ(noiseRun(restarted, 50), first);
    // prepare must rewind in the same way.
    restarted.prepare(96000.0);
    EXPECT_EQ(noiseRun(restarted, 50), first);
}

TEST(MakeupAmplifier, NoiseLevelAndCalibrationGain)
{
    const auto rmsDb = [](double gain)
    {
        auto amp = prepared(192000.0);
        amp.setNoiseSeed(777);
        amp.setNoiseCalibrationGain(gain);
        amp.setAnalogNoiseEnabled(true);
        double sum = 0.0;
        const int length = 192000;
        for (int i = 0; i < length; ++i)
        {
            const double y = amp.processSample(0.0);
            sum += y * y;
        }
        // Mean-square power in dB relative to a full scale of 1.0.
        return 10 * std::log10(sum / length);
    };
    // Uniform noise on ±7.72e-6 has an RMS of 7.72e-6/√3 ≈ 4.46e-6, which is about −107.0 dB.
    EXPECT_NEAR(rmsDb(1.0), -107.0, 0.3);
    // The gain scales the amplitude, so doubling it adds 6.02 dB.
    EXPECT_NEAR(rmsDb(2.0), -107.0 + 20 * std::log10(2.0), 0.3);
    // 20 is clamped to 8, which adds 18.06 dB.
    EXPECT_NEAR(rmsDb(20.0), -107.0 + 20 * std::log10(8.0), 0.3) << "the gain stops at 8";
    // At gain 0 every output sample is exactly zero, so log10 of a zero sum gives −infinity.
    EXPECT_EQ(rmsDb(0.0), -std::numeric_limits<double>::infinity()) << "no noise at gain 0";
}

TEST(MakeupAmplifier, FloatFormIsTheNarrowedDoubleForm)
{
    auto f = prepared(176400.0);
    auto d = prepared(176400.0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(-1.5f, 1.5f);
    for (int n = 0; n < 20000; ++n)
    {
        const float in = x(rng);
        // The float call on one amplifier must equal, bit for bit, the double call on a twin
        // amplifier narrowed to float. The inputs reach ±1.5, into the saturation.
        ASSERT_EQ(f.processSample(in), static_cast<float>(d.processSample(static_cast<double>(in)))) << n;
    }
}

TEST(MakeupAmplifier, StereoPairEqualsTwoMonoRunsBitForBit)
{
    // prepare runs first, and the settings follow it.
    const auto configure = [](Amp& amp, std::uint32_t seed, double load)
    {
        amp.prepare(192000.0);
        amp.setNoiseSeed(seed);
        amp.setNoiseCalibrationGain(2.0);
        amp.setOutputLoadImpedance(load);
        amp.setAnalogNoiseEnabled(true);
    };
    // There are three identically configured pairs: separate mono runs, a per-sample stereo pair
    // and a block-processed stereo pair. Left uses seed 11 at 600 Ω; right uses seed 22 at 150 Ω
    // from a 50 Ω source.
    Amp monoL, monoR, pairL, pairR, blockL, blockR;
    configure(monoL, 11, 600.0);
    configure(monoR, 22, 150.0);
    configure(pairL, 11, 600.0);
    configure(pairR, 22, 150.0);
    configure(blockL, 11, 600.0);
    configure(blockR, 22, 150.0);
    blockR.setInputSourceImpedance(50.0);
    monoR.setInputSourceImpedance(50.0);
    pairR.setInputSourceImpedance(50.0);

    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> x(-2.0, 2.0);
    std::vector<double> left(200000), right(200000);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = x(rng);
        // The right channel alternates 500 random samples with 500 zeros, so the lanes differ and
        // silence is exercised with noise on.
        right[i] = i % 1000 < 500 ? x(rng) : 0.0;
    }

    auto blockLeft = left, blockRight = right;
    // Blocks of 777 do not divide 200000 evenly. After 257 full blocks, the last call processes
    // 200000 − 199689 = 311 frames.
    for (std::size_t start = 0; start < left.size(); start += 777)
    {
        const auto count = std::min<std::size_t>(777, left.size() - start);
        Amp::processStereoBlock(blockL, blockR, blockLeft.data() + start, blockRight.data() + start, count);
    }
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        // Only the mono and per-sample right channels lose their noise here. The block pair keeps
        // it, so its outputs are compared only over the first half.
        if (i == left.size() / 2)
        {
            // Switching one channel's noise off mid-run keeps the pair in step with the mono runs.
            for (Amp* amp : {&monoR, &pairR})
                amp->setAnalogNoiseEnabled(false);
        }
        const double l = monoL.processSample(left[i]);
        const double r = monoR.processSample(right[i]);
        const auto pair = Amp::processStereoSample(pairL, pairR, left[i], right[i]);
        ASSERT_EQ(pair.first, l) << i;
        ASSERT_EQ(pair.second, r) << i;
        if (i < left.size() / 2)
        {
            ASSERT_EQ(blockLeft[i], l) << i;
            ASSERT_EQ(blockRight[i], r) << i;
        }
    }
    // The generator states must also agree at the end, not just the outputs.
    EXPECT_EQ(pairL.getNoiseState(), monoL.getNoiseState());
    EXPECT_EQ(pairR.getNoiseState(), monoR.getNoiseState());
}

// The Newton solve (what runs wherever the table does not stand in) reorders the literal formulas
// (reciprocals reused, invariants hoisted); over quiet, hot and random signals, loads, rates and the
// noise, it stays within 1e-12 of full scale of the literal formulas, sample for sample.
TEST(MakeupAmplifier, TheNewtonSolveMatchesTheLiteralFormulasToRounding)
{
    // 40000 samples of a sine at the given amplitude, frequency and rate.
    const auto sine = [](double amplitude, double frequency, double rate)
    {
        std::vector<double> x(40000);
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] = amplitude * std::sin(2.0 * pi * frequency * static_cast<double>(n) / rate);
        return x;
    };
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> uniform(-2.0, 2.0);
    std::vector<double> random(40000);
    for (auto& v : random)
        v = uniform(rng);
    const struct
    {
        const char* name;
        double rate, load;
        bool noise;
        std::vector<double> signal;
    } cases[] = {
        {"1 kHz at 0.8", 192000.0, 600.0, false, sine(0.8, 1000.0, 192000.0)},
        {"15 kHz at 7, deep in the soft limit", 192000.0, 600.0, false, sine(7.0, 15000.0, 192000.0)},
        {"40 Hz at 3 into 150 ohm", 192000.0, 150.0, false, sine(3.0, 40.0, 192000.0)},
        {"random, noise on", 176400.0, 600.0, true, random},
        {"18 kHz at 10 at 705.6 kHz", 705600.0, 600.0, false, sine(10.0, 18000.0, 705600.0)},
        {"silence with noise", 192000.0, 600.0, true, std::vector<double>(40000, 0.0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Seeds 3 and 4 give each lane its own noise. Both solves get the same seeds, so any noise
        // difference would show.
        const auto make = [&](std::uint32_t seed)
        {
            Amp amp;
            amp.prepare(c.rate);
            amp.setOutputLoadImpedance(c.load);
            amp.setNoiseSeed(seed);
            amp.setAnalogNoiseEnabled(c.noise);
            return amp;
        };
        auto fastL = make(3), fastR = make(4), literalL = make(3), literalR = make(4);
        auto l1 = c.signal, r1 = c.signal, l2 = c.signal, r2 = c.signal;
        // The right lane gets the reversed signal, so the two lanes never carry the same samples.
        for (auto* channel : {&r1, &r2})
            std::reverse(channel->begin(), channel->end());
        Amp::processStereoBlockNewton(fastL, fastR, l1.data(), r1.data(), l1.size());
        Amp::processStereoBlockLiteral(literalL, literalR, l2.data(), r2.data(), l2.size());
        double worst = 0.0;
        for (std::size_t n = 0; n < l1.size(); ++n)
            worst = std::max({worst, std::abs(l1[n] - l2[n]), std::abs(r1[n] - r2[n])});
        // Absolute difference against a full scale of 1.0, taken over both lanes.
        EXPECT_LE(worst, 1e-12);
        // The output must differ from the input, which shows the in-place processing happened.
        EXPECT_NE(l1, c.signal) << "the stage ran";
    }
}

// The over-sampled rates the stage runs at: Standard at 8, 16, 22.05, 44.1, 48 and 96 kHz, High at
// 44.1 and 48 kHz.
constexpr double stageRates[] = {32000.0, 64000.0, 88200.0, 176400.0, 192000.0, 384000.0, 705600.0, 768000.0};

// The tabled stage against the literal Newton solve, sample for sample from rest: sines from -40 to
// +18 dBFS into the stage (+18 is far past the table, where the Newton solve takes over and the small
// differences the table left in the state meet its unconverged steps), a low and a high frequency on
// the two lanes, every rate. Within 1e-5 of full scale, mono as stereo.
TEST(MakeupAmplifier, TheTabledStageStaysWithinItsBoundOfTheLiteralSolve)
{
    // Each pair is the left and right lane frequency.
    const std::pair<double, double> pairs[] = {{20.0, 20000.0}, {100.0, 10000.0}, {1000.0, 5000.0}};
    double worstOverall = 0.0;
    for (double rate : stageRates)
        for (double levelDb = -40.0; levelDb <= 18.0; levelDb += levelDb < 0.0 ? 4.0 : 2.0)
            for (const auto& [low, high] : pairs)
            {
                const double amplitude = std::pow(10.0, levelDb / 20.0);
                // Each run is 20 ms long.
                const auto frames = static_cast<std::size_t>(rate / 50.0);
                std::vector<double> l(frames), r(frames);
                for (std::size_t n = 0; n < frames; ++n)
                {
                    l[n] = amplitude * std::sin(2 * pi * low * static_cast<double>(n) / rate);
                    r[n] = amplitude * std::sin(2 * pi * high * static_cast<double>(n) / rate);
                }
                auto lr = l, rr = r;
                Amp tabledL = prepared(rate), tabledR = prepared(rate), literalL = prepared(rate),
                    literalR = prepared(rate), mono = prepared(rate);
                // Kept before the in-place block overwrites r, so the mono run sees the same input
                // as the right lane.
                const auto monoHigh = r;
                Amp::processStereoBlock(tabledL, tabledR, l.data(), r.data(), frames);
                Amp::processStereoBlockLiteral(literalL, literalR, lr.data(), rr.data(), frames);
                double worst = 0.0;
                for (std::size_t n = 0; n < frames; ++n)
                {
                    worst = std::max({worst, std::abs(l[n] - lr[n]), std::abs(r[n] - rr[n])});
                    // The mono per-sample path must reproduce the tabled pair's right lane
                    // exactly, not just within the bound.
                    ASSERT_EQ(mono.processSample(monoHigh[n]), r[n]) << "mono as the pair's lane, " << n;
                }
                EXPECT_LE(worst, 1e-5)
                    << rate << " Hz, " << levelDb << " dBFS, " << low << " / " << high << " Hz";
                worstOverall = std::max(worstOverall, worst);
            }
    // The overall worst difference is printed for information and not asserted.
    std::cout << "tabled against literal: largest difference " << worstOverall << " of full scale\n";
}

// Total harmonic distortion (2nd to 5th) of a settled 1 kHz sine in dB, through either solve.
double thdDb(double amplitude, double rate, bool literal)
{
    Amp left = prepared(rate), right = prepared(rate);
    const double w = 2 * pi * 1000.0 / rate;
    // The settle and measured spans are each a tenth of a second, so the measurement covers 100
    // periods of 1 kHz.
    const auto settle = static_cast<std::size_t>(rate / 10);
    const auto length = static_cast<std::size_t>(rate / 10); // 100 whole periods
    // Only the left lane carries the sine; the right lane stays silent.
    std::vector<double> l(settle + length), r(settle + length, 0.0);
    for (std::size_t n = 0; n < l.size(); ++n)
        l[n] = amplitude * std::sin(w * static_cast<double>(n));
    (literal ? Amp::processStereoBlockLiteral : Amp::processStereoBlock)(left, right, l.data(), r.data(),
                                                                         l.size());
    const auto level = [&](int harmonic)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t n = 0; n < length; ++n)
        {
            const double x = 2 * pi * static_cast<double>(n) / static_cast<double>(length);
            const double window =
                0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            sum += window * l[settle + n] * std::polar(1.0, -w * harmonic * static_cast<double>(n));
        }
        // std::norm gives power, so the sum over harmonics 2 to 5 divided by the fundamental's
        // power is converted with 10·log10.
        return std::norm(sum);
    };
    double harmonics = 0.0;
    for (int h = 2; h <= 5; ++h)
        harmonics += level(h);
    return 10 * std::log10(harmonics / level(1));
}

TEST(MakeupAmplifier, TheTabledStageDistortsAsTheLiteralSolve)
{
    for (double rate : {192000.0, 768000.0})
        for (double levelDb : {-40.0, -20.0, -6.0, 0.0, 6.0, 12.0, 18.0})
        {
            const double amplitude = std::pow(10.0, levelDb / 20.0);
            const double tabled = thdDb(amplitude, rate, false), literal = thdDb(amplitude, rate, true);
            // The tabled THD must agree with the literal THD within 0.1 dB at both the lowest and
            // highest High-mode stage rates.
            EXPECT_NEAR(tabled, literal, 0.1) << rate << " Hz, " << levelDb << " dBFS";
            // A finite value shows the harmonics summed to non-zero power; otherwise log10 of zero
            // would make the comparison meaningless.
            EXPECT_TRUE(std::isfinite(literal)) << "harmonics there to measure";
        }
}

// The analog noise rides on the output unchanged: silence in, the same noise out of either solve.
TEST(MakeupAmplifier, TheTabledStageLeavesTheNoiseAsItWas)
{
    Amp tabledL = prepared(192000.0), tabledR = prepared(192000.0), literalL = prepared(192000.0),
        literalR = prepared(192000.0);
    // No seed is set, so all four amplifiers share the default seed, and the two solves must
    // produce the same noise.
    for (Amp* amp : {&tabledL, &tabledR, &literalL, &literalR})
        amp->setAnalogNoiseEnabled(true);
    std::vector<double> l(96000, 0.0), r(96000, 0.0), lr = l, rr = r;
    Amp::processStereoBlock(tabledL, tabledR, l.data(), r.data(), l.size());
    Amp::processStereoBlockLiteral(literalL, literalR, lr.data(), rr.data(), l.size());
    double worst = 0.0, power = 0.0;
    for (std::size_t n = 0; n < l.size(); ++n)
    {
        worst = std::max({worst, std::abs(l[n] - lr[n]), std::abs(r[n] - rr[n])});
        power += lr[n] * lr[n];
    }
    // Non-zero power shows noise actually reached the output.
    EXPECT_GT(power, 0.0);
    // The bound is at the level of rounding, so the table must not alter the noise path.
    EXPECT_LE(worst, 1e-15);
    EXPECT_EQ(tabledL.getNoiseState(), literalL.getNoiseState());
}

// The premise of the table: where it stands in (input and saturation low-pass within +-2, the loop's
// solution within 0.05 of the input), the Newton solve's three steps from y = v have converged, so the
// loop's one solution, which the table gives, is what the Newton solve gives. Checked on a grid over
// that region (output low-pass up to 1.5 from the input) at every rate from 32 kHz to 768 kHz against
// forty steps.
TEST(MakeupAmplifier, WhereTheTableStandsInTheNewtonStepsHaveConverged)
{
    using namespace hesko::dsp::makeup_detail;
    for (double rate : {32000.0, 88200.0, 176400.0, 384000.0, 768000.0})
    {
        // Coefficients at the test rate; the fixed defaults would not depend on the rate.
        const auto c = prepared(rate).getCoefficients();
        // Passed to solveByNewton together with 1.0. It is the square root of the 0.025 factor
        // that the literal steps below use.
        const double root = std::sqrt(0.025);
        // v is the input, t85 the output low-pass state and t90 the saturation low-pass state.
        const auto solve = [&](double v, double t85, double t90, int steps)
        {
            // Newton steps on the literal formulas from y = v, as many as asked.
            const double c90 = c.saturationLowPass, c85 = c.outputLowPass;
            double y = v;
            for (int step = 0; step < steps; ++step)
            {
                // Each step advances the saturation low-pass from its state toward the candidate
                // output y.
                const double m = t90 + c90 * (y - t90);
                const double r = std::sqrt(1.0 + 0.025 * m * m);
                // The soft limit m/r replaces m in the signal fed to the output low-pass.
                const double p = t85 + c85 * (m / r + (y - m) - t85);
                // The loop subtracts seven times the filtered output from eight times the input.
                const double e = 8.0 * v - 7.0 * p;
                const double q = std::sqrt(1.0 + 0.048 * e * e);
                const double k = e / q;
                // This simplifies to k + 0.025·(0.4416k² + 0.256k⁴), so slope below is its exact
                // derivative with respect to k.
                const double f = 0.5 * (1.025 * (k + 0.4416 * k * k + 0.256 * k * k * k * k) -
                                        0.975 * (0.4416 * k * k + 0.256 * k * k * k * k - k));
                const double slope = 1.0 + 0.025 * (0.8832 * k + 1.024 * k * k * k);
                // d is the derivative of y − f(y) by the chain rule. dk/de is 1/q³, de/dp is −7,
                // and dp/dy is c85·(c90/r³ + 1 − c90).
                const double d = 1.0 + 7.0 * slope / (q * q * q) * (c90 / (r * r * r) + (1.0 - c90)) * c85;
                // Flooring the derivative at 0.25 limits each step to at most four times the
                // residual.
                y -= (y - f) / std::max(d, 0.25);
            }
            return y;
        };
        double worst = 0.0;
        int covered = 0;
        // The grid has 49³ = 117649 points: v and t90 span ±2, and t85 lies within ±1.5 of v.
        constexpr int n = 24;
        for (int i = -n; i <= n; ++i)
            for (int j = -n; j <= n; ++j)
                for (int l = -n; l <= n; ++l)
                {
                    const double v = 2.0 * i / n, t85 = v + 1.5 * j / n, t90 = 2.0 * l / n;
                    const double converged = solve(v, t85, t90, 40);
                    // Only points whose forty-step solution lies within tabledGapLimit of the
                    // input count; that is the region the table covers.
                    if (std::abs(converged - v) > tabledGapLimit)
                        continue;
                    ++covered;
                    SignalState<double> state;
                    state.saturationLowPass = t90;
                    state.outputLowPass = t85;
                    // The solver's three steps are set against the forty-step reference at the
                    // same state and input.
                    const double newton = solveByNewton<double>(state, c, v, root, 1.0);
                    worst = std::max(worst, std::abs(newton - converged));
                }
        EXPECT_LE(worst, 3e-9) << rate << " Hz";
        // Requiring over 1000 covered points keeps the worst-case check from passing on an empty
        // region.
        EXPECT_GT(covered, 1000) << "the grid reaches into the region";
    }
}
// The drive reading after a settled sine: a quarter second to settle (its onset transient taken and
// dropped), then the largest compression over the next quarter second.
double settledDriveDb(Amp& amp, double rate, double frequency, double levelDb)
{
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    // A quarter second at the given rate, truncated to whole samples.
    const int quarter = static_cast<int>(rate / 4);
    for (int n = 0; n < 2 * quarter; ++n)
    {
        // This first take discards everything accumulated so far, including the onset transient,
        // so the final take covers only the second quarter.
        if (n == quarter)
            amp.takeDriveDb();
        amp.processSample(amplitude * std::sin(2 * pi * frequency * n / rate));
    }
    return amp.takeDriveDb();
}

// While the compression is slight it grows with the square of the level: 20 dB more reads 100 times more.
TEST(MakeupAmplifierDrive, RisesWithLevelFromNothingWhenQuiet)
{
    constexpr double rate = 176400.0;
    for (double frequency : {40.0, 1000.0})
    {
        SCOPED_TRACE(frequency);
        std::vector<double> drives;
        for (double levelDb : {-40.0, -20.0, 0.0, 6.0})
        {
            auto amp = prepared(rate);
            drives.push_back(settledDriveDb(amp, rate, frequency, levelDb));
            if (drives.size() > 1)
            {
                // Each 20 dB or 6 dB step up must read strictly more compression than the level
                // below it.
                EXPECT_GT(drives.back(), drives[drives.size() - 2]) << levelDb << " dBFS";
            }
        }
        EXPECT_LT(drives[0], 1e-4) << "a quiet signal barely touches the saturation";
        // Square-law growth means the 20 dB step from −40 to −20 dBFS must multiply the reading by
        // 100.
        EXPECT_NEAR(drives[1] / drives[0], 100.0, 2.0);
    }
}

// The saturation follows a 90 Hz low-pass of the stage, so bass drives it and treble hardly does. For
// bass at 600 ohm a sine of amplitude A compresses by about 10 log10(1 + 0.025 A^2); a lower load
// saturates sooner (0.025 sqrt(600 / load)) and makes the loop work harder.
TEST(MakeupAmplifierDrive, FollowsTheLowFrequencySaturation)
{
    constexpr double rate = 176400.0;
    const struct
    {
        const char* name;
        double frequency, levelDb, load;
        double lowestDb, highestDb;
    } cases[] = {
        {"20 Hz at +6 dBFS (0.41 dB by the rule)", 20.0, 6.0, 600.0, 0.35, 0.48},
        {"40 Hz at 0 dBFS (0.09 dB by the rule, the low-pass passing 0.91 of A)", 40.0, 0.0, 600.0, 0.08,
         0.1},
        {"20 Hz at +6 dBFS into 150 ohm", 20.0, 6.0, 150.0, 1.0, 1.45},
        {"1 kHz at +6 dBFS", 1000.0, 6.0, 600.0, 0.0, 0.01},
        {"1 kHz at +6 dBFS into 150 ohm", 1000.0, 6.0, 150.0, 0.0, 0.03},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto amp = prepared(rate);
        // By the rule, 150 Ω doubles the factor to 0.05. For 20 Hz at +6 dBFS that gives
        // 10·log10(1 + 0.05·3.98) ≈ 0.79 dB, but the row expects 1.0 to 1.45 dB because the loop
        // works harder.
        amp.setOutputLoadImpedance(c.load);
        const double drive = settledDriveDb(amp, rate, c.frequency, c.levelDb);
        EXPECT_GE(drive, c.lowestDb);
        EXPECT_LE(drive, c.highestDb);
    }
}

TEST(MakeupAmplifierDrive, StereoBlocksAndMonoSamplesReadAlike)
{
    constexpr double rate = 176400.0;
    const struct
    {
        double frequency, leftDb, rightDb;
    } cases[] = {{30.0, 6.0, -20.0}, {60.0, 0.0, 9.0}, {1000.0, 6.0, 0.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        const auto tone = [&](double levelDb)
        {
            std::vector<double> x(static_cast<std::size_t>(rate / 2));
            for (std::size_t n = 0; n < x.size(); ++n)
                x[n] = std::pow(10.0, levelDb / 20.0) * std::sin(2 * pi * c.frequency * n / rate);
            return x;
        };
        auto left = tone(c.leftDb), right = tone(c.rightDb);
        auto monoL = prepared(rate), monoR = prepared(rate), pairL = prepared(rate), pairR = prepared(rate);
        // 44000 frames is just under a quarter second at 176.4 kHz and exactly 88 blocks of 500,
        // so the block loop's start hits it.
        const std::size_t half = 88 * 500; // where the first readings are taken and dropped
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            if (n == half)
                monoL.takeDriveDb(), monoR.takeDriveDb();
            monoL.processSample(left[n]);
            monoR.processSample(right[n]);
        }
        // Blocks of 500 frames: the reading falls at the end of each 64 frames and of each block.
        for (std::size_t start = 0; start < left.size(); start += 500)
        {
            if (start == half)
                pairL.takeDriveDb(), pairR.takeDriveDb();
            Amp::processStereoBlock(pairL, pairR, left.data() + start, right.data() + start,
                                    std::min<std::size_t>(500, left.size() - start));
        }
        // The pair reads some of the very states the mono runs read at every sample: never more.
        const double monoLeft = monoL.takeDriveDb(), monoRight = monoR.takeDriveDb();
        const double pairLeft = pairL.takeDriveDb(), pairRight = pairR.takeDriveDb();
        // The pair reads only at certain frames while the mono runs read at every sample, so the
        // pair's maximum can only match or fall short, and must stay within 1%.
        EXPECT_LE(pairLeft, monoLeft);
        EXPECT_LE(pairRight, monoRight);
        EXPECT_NEAR(pairLeft, monoLeft, 0.01 * monoLeft);
        EXPECT_NEAR(pairRight, monoRight, 0.01 * monoRight);
    }
}

TEST(MakeupAmplifierDrive, TakingReadingsLeavesTheSoundAlone)
{
    std::mt19937_64 rng(41);
    std::uniform_real_distribution<double> x(-3.0, 3.0);
    std::vector<double> left(20000), right(20000);
    for (std::size_t n = 0; n < left.size(); ++n)
        left[n] = x(rng), right[n] = 0.5 * x(rng);

    auto readL = prepared(192000.0), readR = prepared(192000.0);
    auto quietL = prepared(192000.0), quietR = prepared(192000.0);
    auto readMono = prepared(192000.0), quietMono = prepared(192000.0);
    auto readLeft = left, readRight = right, quietLeft = left, quietRight = right;
    for (std::size_t start = 0; start < left.size(); start += 100)
    {
        Amp::processStereoBlock(readL, readR, readLeft.data() + start, readRight.data() + start, 100);
        Amp::processStereoBlock(quietL, quietR, quietLeft.data() + start, quietRight.data() + start, 100);
        // Inputs up to ±3 saturate every block, so each take must read some compression.
        EXPECT_GT(readL.takeDriveDb(), 0.0);
        readR.takeDriveDb();
        for (std::size_t n = start; n < start + 100; ++n)
        {
            // Taking a reading after every mono sample must not change a single output.
            ASSERT_EQ(readMono.processSample(left[n]), quietMono.processSample(left[n])) << n;
            readMono.takeDriveDb();
        }
    }
    EXPECT_EQ(readLeft, quietLeft);
    EXPECT_EQ(readRight, quietRight);

    EXPECT_GT(quietL.takeDriveDb(), 0.0);
    // A take clears the reading, so an immediate second take returns zero.
    EXPECT_EQ(quietL.takeDriveDb(), 0.0) << "a take starts again from nothing";
    // These 64 frames produce a fresh reading, which the following reset must discard.
    Amp::processStereoBlock(quietL, quietR, left.data(), right.data(), 64);
    quietL.reset();
    EXPECT_EQ(quietL.takeDriveDb(), 0.0) << "reset forgets";
}
} // namespace
