// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "dsp/LevelMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace
{
using hesko::dsp::LevelMeter;
// Every sample count below is derived from this rate, which both the signals and each meter's
// prepare use.
constexpr double rate = 48000.0;

// Sample n is amplitude * sin(2π f n / rate), starting at phase zero; at 48 kHz a 1 kHz tone
// reaches sin(π/2) exactly at n = 12 and a 250 Hz tone at n = 48, so the sampled peak equals the
// amplitude and the RMS over whole cycles is amplitude / √2.
std::vector<float> sine(float amplitude, double frequency, std::size_t length)
{
    std::vector<float> x(length);
    for (std::size_t n = 0; n < length; ++n)
        x[n] = amplitude * static_cast<float>(
                               std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate));
    return x;
}

// Feeds `left` (and `right`, if given) in blocks of `block` samples.
void feed(LevelMeter& meter, const std::vector<float>& left, std::size_t block,
          const std::vector<float>* right = nullptr)
{
    // The last call may be shorter: 1000 samples in blocks of 512 give calls of 512 and 488.
    for (std::size_t start = 0; start < left.size(); start += block)
    {
        const float* channels[] = {left.data() + start, right ? right->data() + start : nullptr};
        // With no right signal the channel count is 1, so only the left pointer is counted.
        meter.measure(channels, right ? 2 : 1, std::min(block, left.size() - start));
    }
}

class LevelMeterTest : public ::testing::Test
{
protected:
    // Each test starts from a meter prepared at the shared rate; tests that compare against a
    // second meter prepare that one themselves.
    void SetUp() override { meter.prepare(rate); }
    LevelMeter meter;
};

TEST_F(LevelMeterTest, ReadsKnownSignalsOnceSettled)
{
    // Ten averaging time constants, so the exponential average has settled to within exp(-10) of
    // its final value before the reading is taken.
    const auto settle = static_cast<std::size_t>(10 * LevelMeter::averagingSeconds * rate);
    const struct
    {
        const char* name;
        std::vector<float> signal;
        float peak, rms;
    } cases[] = {
        {"full-scale 1 kHz sine", sine(1.0f, 1000.0, settle), 1.0f, static_cast<float>(std::sqrt(0.5))},
        {"-20 dBFS 250 Hz sine", sine(0.1f, 250.0, settle), 0.1f, static_cast<float>(0.1 * std::sqrt(0.5))},
        {"DC at 0.5", std::vector<float>(settle, 0.5f), 0.5f, 0.5f},
        {"DC at -0.25", std::vector<float>(settle, -0.25f), 0.25f, 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the previous case's peak and average, which would otherwise carry into this
        // case's reading.
        meter.reset();
        // The right channel is the negated signal, so both channels must read the same peak and
        // RMS whatever the sign.
        const auto inverted = [&]
        {
            auto x = c.signal;
            for (auto& v : x)
                v = -v;
            return x;
        }();
        feed(meter, c.signal, 512, &inverted);
        const auto reading = meter.take();
        for (std::size_t channel = 0; channel < 2; ++channel)
        {
            // The peak is an exact sample magnitude, hence the tight bound; the RMS bound leaves
            // room for the average's ripple over each cycle of the sine.
            EXPECT_NEAR(reading.peak[channel], c.peak, 1e-6f * c.peak) << "channel " << channel;
            EXPECT_NEAR(reading.rms[channel], c.rms, 2e-3f * c.rms) << "channel " << channel;
        }
    }
}

TEST_F(LevelMeterTest, FloatAndDoubleSamplesReadAlike)
{
    const auto x = sine(0.7f, 440.0, 20000);
    // Every float is exactly representable as a double, so both meters see identical values and
    // the peaks must match exactly.
    const std::vector<double> wide(x.begin(), x.end());
    LevelMeter narrow;
    narrow.prepare(rate);
    feed(narrow, x, 256);
    for (std::size_t start = 0; start < wide.size(); start += 256)
    {
        const double* channels[] = {wide.data() + start};
        meter.measure(channels, 1, std::min<std::size_t>(256, wide.size() - start));
    }
    const auto a = narrow.take(), b = meter.take();
    EXPECT_EQ(a.peak[0], b.peak[0]);
    EXPECT_FLOAT_EQ(a.rms[0], b.rms[0]);
}

// A burst, then silence, ending part-way through the decay: a per-block approximation of the
// average would read differently at every block size.
TEST_F(LevelMeterTest, RmsDoesNotDependOnTheBlockSize)
{
    auto signal = sine(0.9f, 997.0, 30000);
    // 30000 samples of tone, then 9000 of silence (0.1875 s at 48 kHz), so the reading is taken
    // mid-decay.
    signal.resize(signal.size() + 9000, 0.0f);
    LevelMeter oneByOne;
    oneByOne.prepare(rate);
    // Single-sample blocks serve as the reference the other block sizes are held to.
    feed(oneByOne, signal, 1);
    const float expected = oneByOne.take().rms[0];
    // Guards that the reference is well above zero, so the relative tolerance below means
    // something.
    ASSERT_GT(expected, 0.05f);
    // Only 1000 divides the 39000 samples; 64 and 4096 leave a shorter final block.
    for (std::size_t block : {std::size_t{64}, std::size_t{4096}, std::size_t{1000}})
    {
        meter.reset();
        feed(meter, signal, block);
        EXPECT_NEAR(meter.take().rms[0], expected, 1e-6f * expected) << "blocks of " << block;
    }
}

TEST_F(LevelMeterTest, SilenceAfterABurstFallsAtTheTimeConstant)
{
    // Three seconds at a constant 0.8 settles the average, so the decay below starts from 0.8.
    feed(meter, std::vector<float>(static_cast<std::size_t>(3 * rate), 0.8f), 480);
    ASSERT_NEAR(meter.take().rms[0], 0.8f, 1e-4f);
    // The mean square falls by exp(-t / 300 ms), the RMS by half that exponent.
    double elapsed = 0.0;
    // The times are cumulative; each pass feeds only the difference, e.g. 0.1 s to 0.3 s is
    // lround(0.2 * 48000) = 9600 samples.
    for (double seconds : {0.1, 0.3, 0.6, 1.2})
    {
        feed(meter,
             std::vector<float>(static_cast<std::size_t>(std::lround((seconds - elapsed) * rate)), 0.0f),
             480);
        elapsed = seconds;
        // With the mean square 0.64 * exp(-t / τ), its square root is 0.8 * exp(-t / 2τ), τ being
        // averagingSeconds.
        const double expected = 0.8 * std::exp(-seconds / (2 * LevelMeter::averagingSeconds));
        EXPECT_NEAR(meter.take().rms[0], expected, 1e-3 * expected) << seconds << " s of silence";
    }
}

TEST_F(LevelMeterTest, EachPeakIsReportedByExactlyOneTake)
{
    const auto block = [](float peakAt17)
    {
        // A 0.01 background with a single spike at index 17, so the spike alone sets the block's
        // peak.
        std::vector<float> x(64, 0.01f);
        x[17] = peakAt17;
        return x;
    };
    EXPECT_EQ(meter.take().peak[0], 0.0f) << "a fresh meter";
    feed(meter, block(-0.8f), 64);
    feed(meter, block(0.3f), 64);
    // Both blocks were fed before this take, so it reports the larger magnitude of -0.8 and 0.3.
    EXPECT_EQ(meter.take().peak[0], 0.8f) << "the largest since the last take, either sign";
    EXPECT_EQ(meter.take().peak[0], 0.0f) << "taken once only";
    feed(meter, block(0.02f), 64);
    // The take cleared the held 0.8, so the later 0.02 is not masked; the 0.01 background stays
    // below it.
    EXPECT_EQ(meter.take().peak[0], 0.02f) << "a smaller peak after a take is its own";
    feed(meter, block(0.02f), 64);
    // The 0.02 peak fed just before is pending and must be dropped by the reset.
    meter.reset();
    EXPECT_EQ(meter.take().peak[0], 0.0f) << "reset forgets";
}

// The audio thread keeps writing single-sample blocks of random level while the reader takes.
// Every peak must reach a take that ended after it began and started no later than the first take
// that began after it was written, with at least its level.
TEST_F(LevelMeterTest, NoPeakIsLostWhileTheReaderTakes)
{
    constexpr std::size_t blocks = 200000;
    // Index 0 stays 0.0 and is never written, so block numbers run from 1 and the sorted list
    // below also contains zero.
    std::vector<float> peaks(blocks + 1);
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    for (std::size_t i = 1; i <= blocks; ++i)
        peaks[i] = level(rng);

    // begun is stored before each measure and written after it; the reader reads written before a
    // take and begun after it, bracketing which blocks the take could have overlapped.
    std::atomic<std::size_t> begun{0}, written{0};
    std::thread audio(
        [&]
        {
            for (std::size_t i = 1; i <= blocks; ++i)
            {
                begun.store(i, std::memory_order_seq_cst);
                const float* channel[] = {&peaks[i]};
                meter.measure(channel, 1, 1);
                written.store(i, std::memory_order_seq_cst);
            }
        });
    struct Take
    {
        std::size_t writtenBefore, begunAfter;
        float peak;
    };
    std::vector<Take> takes;
    while (written.load() < blocks)
    {
        const std::size_t before = written.load(std::memory_order_seq_cst);
        const float peak = meter.take().peak[0];
        takes.push_back({before, begun.load(std::memory_order_seq_cst), peak});
    }
    audio.join();
    // A last take after the join covers the final blocks and, with both counts at blocks, ends the
    // index searches below.
    takes.push_back({blocks, blocks, meter.take().peak[0]});

    // For block i, firstAfter is the first take begun after block i was fully written, and
    // firstCovering the first take that ended after block i began; both only move forward as i
    // grows, since the counts never decrease.
    std::size_t firstAfter = 0, firstCovering = 0;
    for (std::size_t i = 1; i <= blocks; ++i)
    {
        while (takes[firstAfter].writtenBefore < i)
            ++firstAfter;
        while (takes[firstCovering].begunAfter < i)
            ++firstCovering;
        float seen = 0.0f;
        for (std::size_t t = firstCovering; t <= firstAfter; ++t)
            seen = std::max(seen, takes[t].peak);
        ASSERT_GE(seen, peaks[i]) << "block " << i;
    }
    // Sorted for binary_search: each reported peak must be exactly a value some block wrote, or
    // zero.
    std::sort(peaks.begin(), peaks.end());
    for (const auto& t : takes)
        ASSERT_TRUE(t.peak == 0.0f || std::binary_search(peaks.begin(), peaks.end(), t.peak))
            << "a take reported a level nobody wrote: " << t.peak;
}

TEST_F(LevelMeterTest, NonFiniteSamplesCountAsSilence)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto poisoned = sine(0.5f, 1000.0, 48000);
    auto clean = poisoned;
    const float spoilers[] = {nan, inf, -inf};
    // Positions 100, 1100, ... 47100, 48 in all, cycling through NaN, +inf and -inf; the reference
    // gets zeros at the same positions.
    for (std::size_t n = 100, k = 0; n < poisoned.size(); n += 1000, ++k)
    {
        poisoned[n] = spoilers[k % 3];
        clean[n] = 0.0f;
    }
    LevelMeter reference;
    reference.prepare(rate);
    feed(reference, clean, 300);
    feed(meter, poisoned, 300);
    const auto expected = reference.take(), got = meter.take();
    EXPECT_EQ(got.peak[0], expected.peak[0]);
    EXPECT_EQ(got.rms[0], expected.rms[0]);

    // Then an ordinary signal reads as it would have on a fresh meter.
    const auto later = sine(0.25f, 500.0, static_cast<std::size_t>(10 * LevelMeter::averagingSeconds * rate));
    // Ten time constants of an ordinary tone; a reading near its fresh-meter RMS shows no
    // non-finite value is left in the average.
    feed(meter, later, 300);
    EXPECT_NEAR(meter.take().rms[0], 0.25f * std::sqrt(0.5f), 1e-3f);

    // Finite doubles far beyond the float range; the reading must still come out finite.
    const double hugeAndFinite[] = {1e300, -1e300, 0.1};
    const double* channel[] = {hugeAndFinite};
    meter.measure(channel, 1, 3);
    const auto held = meter.take();
    EXPECT_TRUE(std::isfinite(held.peak[0]) && std::isfinite(held.rms[0])) << "a double beyond any float";
}

TEST_F(LevelMeterTest, MonoLeavesTheSecondChannelSilent)
{
    const auto x = sine(0.6f, 1000.0, 48000);
    feed(meter, x, 128, &x);
    feed(meter, x, 128);
    const auto reading = meter.take();
    EXPECT_NEAR(reading.rms[0], 0.6f * std::sqrt(0.5f), 0.01f);
    // After the mono blocks the unfed channel's RMS reads exactly zero, not a decaying remainder
    // of the stereo part.
    EXPECT_EQ(reading.rms[1], 0.0f) << "no longer fed";
    EXPECT_GT(reading.peak[1], 0.5f) << "the stereo blocks' peak is still reported";

    feed(meter, x, 128);
    const auto mono = meter.take();
    EXPECT_GT(mono.peak[0], 0.5f);
    // The take above cleared the stereo blocks' peak, and only the left channel has been fed
    // since.
    EXPECT_EQ(mono.peak[1], 0.0f);
    EXPECT_EQ(mono.rms[1], 0.0f);
}
} // namespace
