// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The signal path played live, as a host plays it: one block at a time at the host's pace, with the
// compilation worker compiling beside it. Whatever the changes (moves, Quality, Stereo Mode, a
// program recalled, an A/B switch), once a change has had its documented time to land, the live output
// must be the offline bounce's.
#include "audio/SignalPath.h"
#include "dsp/circuit/PassiveCompilationWorker.h"
#include "state/ParameterMapping.h"

#include "HostBlocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace
{
using hesko::DspSettings;
using hesko::SignalPath;
using Quality = hesko::control_profile::Quality;
using StereoMode = hesko::control_profile::StereoMode;
using hesko::dsp::HighBoostFrequency;
using hesko::dsp::LowFrequency;

constexpr double rate = 48000.0;
constexpr int block = 256;

// A 10 kHz tone on both channels, the right one quieter and shifted so that the side is not silent.
float input(int channel, std::size_t n)
{
    const double t = static_cast<double>(n) / rate;
    const double phase = 2.0 * std::numbers::pi * 10000.0 * t;
    return static_cast<float>(channel == 0 ? 0.1 * std::sin(phase) : 0.08 * std::sin(phase + 1.0));
}

// One step of a session: this setting for this many blocks.
struct Step
{
    DspSettings setting;
    int blocks = 1;
};

// Waits (boundedly) until the worker has run two whole passes since now, waking it for each: every
// request published before this call has then been compiled and offered.
void waitForTwoWorkerPasses()
{
    const auto held = hesko::dsp::circuit::PassiveCompilationWorker::acquire();
    auto& worker = *held;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto start = worker.getPassCount();
        worker.wake();
        while (worker.getPassCount() < start + 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Plays `steps` through a freshly prepared path, two channels. Live: each block is followed by its own
// duration of wall time, and a block whose setting changed by two passes of the worker as well, so
// that every circuit a host would have had time to compile is compiled. Offline: as a bounce.
std::vector<std::vector<double>> playSession(const std::vector<Step>& steps, bool live)
{
    SignalPath path;
    path.prepare(rate, 2, block, steps.front().setting, {});
    std::vector<std::vector<double>> out(2);
    std::vector<std::vector<float>> buffer(2, std::vector<float>(block));
    std::size_t at = 0;
    for (const auto& step : steps)
        for (int b = 0; b < step.blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)] =
                        input(ch, at + static_cast<std::size_t>(i));
            at += block;
            path.setSetting(step.setting, {});
            hesko::testing::processBlock(path, buffer, false, !live);
            for (int ch = 0; ch < 2; ++ch)
                for (const float sample : buffer[static_cast<std::size_t>(ch)])
                    out[static_cast<std::size_t>(ch)].push_back(sample);
            if (live)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(
                    static_cast<long long>(1e6 * static_cast<double>(block) / rate)));
                if (b == 0)
                    waitForTwoWorkerPasses();
            }
        }
    return out;
}

double rmsDb(const std::vector<double>& samples, std::size_t from, std::size_t length)
{
    double sum = 0.0;
    for (std::size_t n = from; n < from + length; ++n)
        sum += samples[n] * samples[n];
    return 10.0 * std::log10(sum / static_cast<double>(length) + 1e-30);
}

DspSettings tenKilohertz(float highBoost, Quality quality = Quality::standard)
{
    DspSettings s;
    s.equalizer.highBoostFrequency = HighBoostFrequency::khz10;
    s.equalizer.highBoost = highBoost;
    s.secondEqualizer = s.equalizer;
    s.quality = quality;
    return s;
}

struct LiveCase
{
    std::string name;
    std::vector<Step> steps;         // the last step is the change under test
    double windowMs;                 // where the output is compared, after the last change
    bool channelsEqualAfter = false; // both settings equal in Dual: left and right alike
};

std::vector<LiveCase> liveCases()
{
    std::vector<LiveCase> cases;
    // High Boost moved 2, 4, 6, 8 while Standard plays, then High: the path taking over must start on
    // the newest circuit, not on the first two moves the idle path kept.
    {
        std::vector<Step> steps{{tenKilohertz(0.0f), 20}};
        for (const float boost : {2.0f, 4.0f, 6.0f, 8.0f})
            steps.push_back({tenKilohertz(boost), 1});
        steps.push_back({tenKilohertz(8.0f), 20});
        auto high = tenKilohertz(8.0f, Quality::high);
        high.autoGain = true;
        steps.push_back({high, 30});
        cases.push_back({"StandardToHighAfterFourMoves", steps, 12.0});
    }
    {
        std::vector<Step> steps{{tenKilohertz(0.0f, Quality::high), 20}};
        for (const float boost : {3.0f, 5.0f, 7.0f, 9.0f})
            steps.push_back({tenKilohertz(boost, Quality::high), 1});
        steps.push_back({tenKilohertz(9.0f, Quality::high), 20});
        steps.push_back({tenKilohertz(9.0f), 30});
        cases.push_back({"HighToStandardAfterFourMoves", steps, 12.0});
    }
    // Both settings moved alike in Stereo (the second is not heard), then Dual: the second setting's EQ
    // must play the newest circuit too, so that left and right stay alike.
    {
        std::vector<Step> steps{{tenKilohertz(0.0f), 20}};
        for (const float boost : {2.0f, 4.0f, 6.0f, 8.0f})
            steps.push_back({tenKilohertz(boost), 1});
        steps.push_back({tenKilohertz(8.0f), 20});
        auto dual = tenKilohertz(8.0f);
        dual.stereoMode = StereoMode::dual;
        dual.autoGain = true;
        steps.push_back({dual, 30});
        cases.push_back({"StereoToDualAfterFourMoves", steps, 12.0, true});
    }
    {
        auto dual = tenKilohertz(2.0f);
        dual.stereoMode = StereoMode::dual;
        dual.secondEqualizer.highBoost = 6.0f;
        std::vector<Step> steps{{dual, 20}};
        for (const float boost : {1.0f, 3.0f, 5.0f, 7.0f})
        {
            dual.secondEqualizer.highBoost = boost;
            steps.push_back({dual, 1});
        }
        auto midSide = dual;
        midSide.stereoMode = StereoMode::midSide;
        midSide.quality = Quality::high;
        steps.push_back({midSide, 30});
        cases.push_back({"DualToMidSideInHighAfterMovesOfTheSide", steps, 12.0});
    }
    // A program recalled while playing: every control at once, switches among them (a switch change
    // replays 30 ms of input into the new circuit before its 5 ms fade).
    {
        auto recalled = tenKilohertz(4.0f);
        recalled.equalizer.lowFrequency = LowFrequency::hz100;
        recalled.equalizer.lowBoost = 6.0f;
        recalled.equalizer.lowAtten = 3.0f;
        recalled.equalizer.highBoostFrequency = HighBoostFrequency::khz12;
        recalled.equalizer.highBandwidth = 2.0f;
        recalled.secondEqualizer = recalled.equalizer;
        recalled.autoGain = true;
        recalled.outputGain = std::pow(10.0, -3.0 / 20.0);
        cases.push_back({"ProgramRecalledWhilePlaying", {{tenKilohertz(2.0f), 20}, {recalled, 30}}, 60.0});
    }
    // A/B in Dual: the other setting whole, both channels' circuits at once.
    {
        auto a = tenKilohertz(2.0f);
        a.stereoMode = StereoMode::dual;
        a.secondEqualizer.highBoost = 5.0f;
        auto b = a;
        b.equalizer.highBoostFrequency = HighBoostFrequency::khz5;
        b.equalizer.highBoost = 8.0f;
        b.secondEqualizer.highBoostFrequency = HighBoostFrequency::khz16;
        b.secondEqualizer.highBoost = 0.0f;
        b.mix = 0.7;
        cases.push_back({"CompareSwitchedInDual", {{a, 20}, {b, 30}}, 60.0});
    }
    return cases;
}

void PrintTo(const LiveCase& c, std::ostream* out)
{
    *out << c.name;
}

class SignalPathLive : public ::testing::TestWithParam<LiveCase>
{
};

TEST_P(SignalPathLive, PlaysWhatTheBouncePlaysOnceAChangeHasLanded)
{
    const auto& c = GetParam();
    const auto live = playSession(c.steps, true);
    const auto bounce = playSession(c.steps, false);
    std::size_t changeAt = 0;
    for (std::size_t s = 0; s + 1 < c.steps.size(); ++s)
        changeAt += static_cast<std::size_t>(c.steps[s].blocks * block);
    const auto from = changeAt + static_cast<std::size_t>(c.windowMs * rate / 1000.0);
    const auto length = static_cast<std::size_t>(0.005 * rate);
    ASSERT_LE(from + length, live[0].size());
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE("channel " + std::to_string(ch));
        EXPECT_NEAR(rmsDb(live[ch], from, length), rmsDb(bounce[ch], from, length), 0.05);
    }
    if (c.channelsEqualAfter)
    {
        // The right channel's input is 0.08 / 0.1 of the left's: the same circuit gives the same ratio.
        const double expected = 20.0 * std::log10(0.08 / 0.1);
        EXPECT_NEAR(rmsDb(live[1], from, length) - rmsDb(live[0], from, length), expected, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, SignalPathLive, ::testing::ValuesIn(liveCases()),
                         [](const auto& info) { return info.param.name; });
// A whole new setting that starts afresh (a project restored while playing): live, the path is silent
// until the worker has compiled its circuits, then plays exactly what a path prepared with it plays
// from that sample on; offline, from the very next sample. In each Quality and with two settings.
TEST(SignalPathStartOver, PlaysAsIfPreparedWithTheSettingOnceItsCircuitsAreReady)
{
    auto before = tenKilohertz(2.0f);
    before.equalizer.lowBoost = 3.0f;
    for (const auto quality : {Quality::standard, Quality::high, Quality::automatic})
        for (const bool live : {true, false})
        {
            SCOPED_TRACE(std::string(live ? "live, " : "offline, ") +
                         std::to_string(static_cast<int>(quality)));
            auto after = tenKilohertz(8.0f, quality);
            after.equalizer.lowFrequency = LowFrequency::hz20;
            after.equalizer.lowBoost = 9.0f;
            after.stereoMode = StereoMode::dual;
            after.secondEqualizer.highBoost = 1.0f;
            after.outputGain = 0.5;

            SignalPath path;
            path.prepare(rate, 2, block, before, {});
            std::vector<std::vector<float>> buffer(2, std::vector<float>(block));
            std::size_t at = 0;
            const auto fill = [&]
            {
                for (std::size_t ch = 0; ch < 2; ++ch)
                    for (std::size_t i = 0; i < block; ++i)
                        buffer[ch][i] = input(static_cast<int>(ch), at + i);
                at += block;
            };
            for (int b = 0; b < 20; ++b)
            {
                fill();
                path.setSetting(before, {});
                hesko::testing::processBlock(path, buffer, false, !live);
            }
            std::vector<std::vector<float>> got(2);
            const auto startedAt = at;
            for (int b = 0; b < 40; ++b)
            {
                fill();
                path.setSetting(after, {});
                if (b == 0)
                    path.startOver();
                hesko::testing::processBlock(path, buffer, false, !live);
                for (std::size_t ch = 0; ch < 2; ++ch)
                    got[ch].insert(got[ch].end(), buffer[ch].begin(), buffer[ch].end());
                if (live)
                    std::this_thread::sleep_for(std::chrono::microseconds(5333));
            }
            std::size_t silent = 0;
            while (silent < got[0].size() && got[0][silent] == 0.0f && got[1][silent] == 0.0f)
                ++silent;
            const auto gap = silent / block * block;
            if (!live)
            {
                EXPECT_EQ(gap, 0u);
            }
            EXPECT_LE(gap, static_cast<std::size_t>(4 * block));

            SignalPath fresh;
            fresh.prepare(rate, 2, block, after, {});
            at = startedAt + gap;
            for (std::size_t from = gap; from < got[0].size(); from += block)
            {
                fill();
                fresh.setSetting(after, {});
                hesko::testing::processBlock(fresh, buffer, false, !live);
                for (std::size_t ch = 0; ch < 2; ++ch)
                    ASSERT_TRUE(std::equal(buffer[ch].begin(), buffer[ch].end(),
                                           got[ch].begin() + static_cast<std::ptrdiff_t>(from)))
                        << "channel " << ch << ", block from sample " << from;
            }
        }
}
} // namespace

namespace
{
// An instance that plays on with its setting unchanged asks nothing of the compile worker: the worker
// is not woken once, however many blocks go by (fifty such instances cost the process no wake-ups).
// A change wakes it, and its circuit arrives without anything else waking it.
TEST(SignalPathLive, AnUnchangedSettingNeverWakesTheWorker)
{
    // Held for the test, so that the path prepared below registers with this very worker.
    const auto held = hesko::dsp::circuit::PassiveCompilationWorker::acquire();
    auto& worker = *held;
    DspSettings setting;
    setting.equalizer.lowBoost = 4.0f;
    SignalPath path;
    path.prepare(rate, 2, block, setting, {});
    std::vector<std::vector<float>> buffer(2, std::vector<float>(block, 0.0f));
    const auto playBlocks = [&](int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            path.setSetting(setting, {});
            hesko::testing::processBlock(path, buffer, false, false);
        }
    };
    playBlocks(1);
    // The registrations' own passes are over once the worker sleeps again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto wakes = worker.getWakeCount();
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (worker.getWakeCount() == wakes)
            break;
        wakes = worker.getWakeCount();
    }
    playBlocks(400);
    EXPECT_EQ(worker.getWakeCount(), wakes) << "woken by blocks that asked for nothing";

    setting.equalizer.lowBoost = 7.0f;
    const auto passes = worker.getPassCount();
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do
    {
        playBlocks(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (path.getCircuitHealth().appliedSequence < path.getCircuitHealth().requestedSequence &&
             std::chrono::steady_clock::now() < patience);
    EXPECT_EQ(path.getCircuitHealth().appliedSequence, path.getCircuitHealth().requestedSequence)
        << "the change's circuit arrived";
    EXPECT_GT(worker.getWakeCount(), wakes) << "a change wakes it";
    EXPECT_GT(worker.getPassCount(), passes);
}
} // namespace
