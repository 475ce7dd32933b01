// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "PassiveEqFixtures.h"
#include "dsp/circuit/AutomatedPassiveEq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <vector>

namespace
{
using namespace hesko::dsp;
using namespace hesko::dsp::circuit;
using hesko::test::record;
using LF = LowFrequency;
using HBF = HighBoostFrequency;
using HAF = HighAttenFrequency;

constexpr double standardRate = 192000.0; // 48 kHz over-sampled four times

// Every rate the EQ runs at: Standard's (44.1 to 192 kHz hosts over-sampled to 176.4 or 192 kHz) and
// High's (to 705.6 or 768 kHz).
constexpr double internalRates[] = {176400.0, 192000.0, 705600.0, 768000.0};

struct Tone
{
    double frequency, amplitude;
};

// A steady stereo signal; the right channel is the left delayed by a quarter period of its lowest tone.
std::vector<std::pair<double, double>> steady(const std::vector<Tone>& tones, std::size_t length, double rate)
{
    std::vector<std::pair<double, double>> x(length);
    for (std::size_t n = 0; n < length; ++n)
    {
        double l = 0.0, r = 0.0;
        for (const auto& t : tones)
        {
            const double phase = 2.0 * std::numbers::pi * t.frequency * static_cast<double>(n) / rate;
            l += t.amplitude * std::sin(phase);
            r += t.amplitude * std::cos(phase);
        }
        x[n] = {l, r};
    }
    return x;
}

// Plays `input` through an EQ prepared with `from`; at `changeAt` requests `to` (compiled offline, so
// the transition starts at that very sample). Blocks of 64 over-sampled samples, as a host's would be.
std::vector<std::pair<double, double>> play(const ProgramEqParameters& from, const ProgramEqParameters& to,
                                            const std::vector<std::pair<double, double>>& input,
                                            std::size_t changeAt, double rate)
{
    AutomatedPassiveEq eq;
    eq.prepare(rate, from);
    std::vector<std::pair<double, double>> out(input.size());
    constexpr std::size_t block = 64;
    for (std::size_t start = 0; start < input.size(); start += block)
    {
        if (start == changeAt)
            eq.requestParameters(to);
        eq.beginBlock(true);
        for (std::size_t n = start; n < std::min(start + block, input.size()); ++n)
            out[n] = eq.processStereoSample(input[n].first, input[n].second);
    }
    return out;
}

struct SwitchMeasurement
{
    double errorAfterFadeDb; // the largest error against the new setting's settled output, re its peak
    std::size_t heardAt;     // samples after the change at which the output first moves 1 % of the way
};

SwitchMeasurement measure(const ProgramEqParameters& from, const ProgramEqParameters& to,
                          const std::vector<Tone>& tones, std::size_t fadeEndsAt, double rate)
{
    // Half a second, on a block boundary: both settings have long settled.
    const std::size_t changeAt = static_cast<std::size_t>(0.5 * rate) / 64 * 64;
    const auto input = steady(tones, changeAt + static_cast<std::size_t>(0.15 * rate), rate);
    const auto switched = play(from, to, input, changeAt, rate);
    const auto settledNew = play(to, to, input, input.size(), rate);
    const auto settledOld = play(from, from, input, input.size(), rate);

    double peak = 0.0, error = 0.0, change = 0.0;
    for (std::size_t n = changeAt; n < input.size(); ++n)
    {
        peak = std::max({peak, std::abs(settledNew[n].first), std::abs(settledNew[n].second)});
        change = std::max(change, std::abs(settledNew[n].first - settledOld[n].first));
        if (n >= changeAt + fadeEndsAt)
            error = std::max({error, std::abs(switched[n].first - settledNew[n].first),
                              std::abs(switched[n].second - settledNew[n].second)});
    }
    std::size_t heardAt = input.size();
    for (std::size_t n = changeAt; n < input.size() && heardAt == input.size(); ++n)
        if (std::abs(switched[n].first - settledOld[n].first) > 0.01 * change)
            heardAt = n - changeAt;
    return {20.0 * std::log10(error / peak), heardAt};
}

// A change of switch swaps capacitors and inductors. Measured against a second EQ that ran the new
// setting from the start, the output after the change's fade must be within -100 dB of the signal's
// peak, and the change must be heard within 40 ms, at every rate the EQ runs at.
TEST(SwitchChange, SettlesOntoTheNewSettingBeforeItIsHeard)
{
    const ProgramEqParameters full = record(LF::hz60, 10, 10, HBF::khz8, 10, 5, HAF::khz10, 10);
    const auto with = [&](auto change)
    {
        auto p = full;
        change(p);
        return p;
    };
    const struct
    {
        const char* name;
        ProgramEqParameters from, to;
    } changes[] = {
        {"low frequency 60 to 20 Hz", full, with([](auto& p) { p.lowFrequency = LF::hz20; })},
        {"low frequency 20 to 100 Hz", with([](auto& p) { p.lowFrequency = LF::hz20; }),
         with([](auto& p) { p.lowFrequency = LF::hz100; })},
        {"high boost 8 to 3 kHz", full, with([](auto& p) { p.highBoostFrequency = HBF::khz3; })},
        {"high boost 16 to 5 kHz, narrow",
         with([](auto& p) { p.highBoostFrequency = HBF::khz16, p.highBandwidth = 0; }),
         with([](auto& p) { p.highBoostFrequency = HBF::khz5, p.highBandwidth = 0; })},
        {"high atten 10 to 5 kHz", full, with([](auto& p) { p.highAttenFrequency = HAF::khz5; })},
        {"high atten 5 to 20 kHz", with([](auto& p) { p.highAttenFrequency = HAF::khz5; }),
         with([](auto& p) { p.highAttenFrequency = HAF::khz20; })},
    };
    const struct
    {
        const char* name;
        std::vector<Tone> tones;
    } signals[] = {
        {"bass", {{41.0, 0.4}, {83.0, 0.3}}},
        {"low and high", {{47.0, 0.3}, {211.0, 0.2}, {3100.0, 0.1}, {9700.0, 0.1}}},
        {"high", {{2900.0, 0.2}, {7300.0, 0.2}, {15100.0, 0.1}}},
    };
    for (const double rate : internalRates)
    {
        AutomatedPassiveEq prepared;
        prepared.prepare(rate, full);
        const auto fade = prepared.getTransitionLength();
        const auto catchUp = (prepared.getReplayLength() + AutomatedPassiveEq::replaySpeed - 2) /
                             (AutomatedPassiveEq::replaySpeed - 1);
        for (const auto& c : changes)
            for (const auto& s : signals)
            {
                SCOPED_TRACE(std::to_string(rate) + " Hz, " + c.name + ", " + s.name);
                const auto fadeEndsAt = catchUp + fade;
                const auto m = measure(c.from, c.to, s.tones, fadeEndsAt, rate);
                const double heardMs = 1000.0 * static_cast<double>(m.heardAt) / rate;
                EXPECT_LE(m.errorAfterFadeDb, -100.0);
                EXPECT_LE(heardMs, 40.0);
                std::cout << rate / 1000.0 << " kHz, " << c.name << ", " << s.name << ": "
                          << m.errorAfterFadeDb << " dB after the fade, heard after " << heardMs << " ms\n";
            }
    }
}

// The incoming circuit of a switch change runs unheard until it has caught up; a pot's fades at once.
TEST(SwitchChange, OnlyASwitchChangeCatchesUpBeforeItsFade)
{
    const ProgramEqParameters from = record(LF::hz60, 10, 0, HBF::khz8, 0, 5, HAF::khz10, 0);
    const struct
    {
        const char* name;
        ProgramEqParameters to;
        bool catchesUp;
    } cases[] = {
        {"low boost", record(LF::hz60, 5, 0, HBF::khz8, 0, 5, HAF::khz10, 0), false},
        {"bandwidth", record(LF::hz60, 10, 0, HBF::khz8, 0, 9, HAF::khz10, 0), false},
        {"low frequency", record(LF::hz30, 10, 0, HBF::khz8, 0, 5, HAF::khz10, 0), true},
        {"high boost frequency", record(LF::hz60, 10, 0, HBF::khz12, 0, 5, HAF::khz10, 0), true},
        {"high atten frequency", record(LF::hz60, 10, 0, HBF::khz8, 0, 5, HAF::khz20, 0), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AutomatedPassiveEq eq;
        eq.prepare(standardRate, from);
        for (int n = 0; n < 1000; ++n)
            eq.processStereoSample(0.1, -0.1);
        eq.requestParameters(c.to);
        eq.beginBlock(true);
        ASSERT_TRUE(eq.isTransitioning());
        EXPECT_EQ(eq.isCatchingUp(), c.catchesUp);
        // 1000 frames recorded: catching up takes 500 at three frames a frame, then the fade.
        std::size_t frames = 0;
        while (eq.isTransitioning())
        {
            eq.processStereoSample(0.1, -0.1);
            ++frames;
        }
        EXPECT_EQ(frames, (c.catchesUp ? 500 : 0) + eq.getTransitionLength());
    }
}

// After a reset there is no input to replay: the new circuit starts from rest with the next frame.
TEST(SwitchChange, AResetForgetsTheRecordedInput)
{
    AutomatedPassiveEq eq;
    eq.prepare(standardRate, ProgramEqParameters{});
    for (int n = 0; n < 1000; ++n)
        eq.processSample(0.25);
    eq.reset();
    eq.requestParameters(record(LF::hz20, 10, 0, HBF::khz8, 0, 5, HAF::khz10, 0));
    eq.beginBlock(true);
    ASSERT_TRUE(eq.isCatchingUp());
    eq.processSample(0.25);
    EXPECT_FALSE(eq.isCatchingUp());
}

// The replay's record is kept in the precision the EQ is given its samples in, and in one channel for
// an EQ that only runs one: with single-precision samples (what a host playing in single precision
// gives) a switch change plays bit for bit as with the full record, stereo and mono.
TEST(SwitchChange, ARecordInTheInputsOwnPrecisionReplaysTheSame)
{
    const auto from = record(LF::hz100, 6, 3, HBF::khz5, 4, 5, HAF::khz10, 2);
    const auto to = record(LF::hz30, 8, 0, HBF::khz12, 6, 3, HAF::khz20, 0);
    auto input = steady({{100.0, 0.3}, {3000.0, 0.2}}, 40000, standardRate);
    for (auto& [l, r] : input)
    {
        l = static_cast<double>(static_cast<float>(l));
        r = static_cast<double>(static_cast<float>(r));
    }
    const auto playWith = [&](ReplayInput replay, bool stereo)
    {
        AutomatedPassiveEq eq;
        eq.prepare(standardRate, from, replay);
        std::vector<double> out;
        for (std::size_t start = 0; start < input.size(); start += 64)
        {
            if (start == 20032)
                eq.requestParameters(to);
            eq.beginBlock(true);
            for (std::size_t n = start; n < std::min(start + 64, input.size()); ++n)
            {
                if (stereo)
                {
                    const auto [l, r] = eq.processStereoSample(input[n].first, input[n].second);
                    out.push_back(l);
                    out.push_back(r);
                }
                else
                    out.push_back(eq.processSample(input[n].first));
            }
            if (start == 20032)
            {
                EXPECT_TRUE(eq.isCatchingUp()) << "a switch change, replayed";
            }
        }
        return out;
    };
    EXPECT_EQ(playWith({true, false}, true), playWith({}, true));
    EXPECT_EQ(playWith({true, true}, false), playWith({}, false));
    EXPECT_EQ(playWith({false, true}, false), playWith({}, false));
}
} // namespace
