// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The analyser's tap: the ring between the audio thread and the display, and where the path feeds it.
#include "audio/SpectrumTap.h"
#include "audio/SignalPath.h"
#include "state/ParameterMapping.h"

#include "HostBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using hesko::audio::SpectrumTap;
using Stream = SpectrumTap::Stream;

// Two channels whose mean is exactly `first`, `first + 1`, ... (exact in float below 2^24).
struct Counting
{
    std::vector<float> left, right;
    std::array<const float*, 2> pointers{};

    hesko::dsp::AudioBlockView<const float> block(float first, std::size_t length)
    {
        left.resize(length);
        right.resize(length);
        for (std::size_t i = 0; i < length; ++i)
        {
            const float value = first + static_cast<float>(i);
            left[i] = value - 2.0f;
            right[i] = value + 2.0f;
        }
        pointers = {left.data(), right.data()};
        return {pointers.data(), 2, length};
    }
};

std::vector<float> readAll(SpectrumTap& tap, Stream stream, std::size_t piece)
{
    std::vector<float> out, buffer(piece);
    while (const auto got = tap.read(stream, buffer.data(), piece))
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    return out;
}

// Written and read in pieces of unrelated sizes, the positions wrap the ring many times; every sample
// comes out once, in order, as the mean of its channels.
TEST(SpectrumTap, SamplesArriveInOrderAndIntactAcrossTheWrap)
{
    const struct
    {
        std::size_t writePiece, readPiece;
    } cases[] = {
        {1000, 777}, {1, 4096}, {4093, 1}, {SpectrumTap::capacity, SpectrumTap::capacity}, {513, 8191}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.writePiece << " in, " << c.readPiece << " out");
        SpectrumTap tap;
        tap.prepare();
        tap.setFeeding(Stream::post, true);
        Counting source;
        std::vector<float> buffer(c.readPiece);
        float next = 0.0f, expected = 0.0f;
        const auto total = 5 * SpectrumTap::capacity + 17;
        while (static_cast<std::size_t>(next) < total)
        {
            const auto length = std::min(c.writePiece, total - static_cast<std::size_t>(next));
            ASSERT_EQ(tap.write(Stream::post, source.block(next, length)), length);
            next += static_cast<float>(length);
            while (tap.available(Stream::post) >= c.readPiece || static_cast<std::size_t>(next) == total)
            {
                const auto got = tap.read(Stream::post, buffer.data(), c.readPiece);
                if (got == 0)
                    break;
                for (std::size_t i = 0; i < got; ++i, expected += 1.0f)
                    ASSERT_EQ(buffer[i], expected);
            }
        }
        EXPECT_EQ(static_cast<std::size_t>(expected), total);
        EXPECT_EQ(tap.droppedSamples(Stream::post), 0u);
        EXPECT_EQ(tap.available(Stream::pre), 0u) << "the other stream stays empty";
    }
}

// Mono and more than two channels: the mean, in float or double.
TEST(SpectrumTap, EachSampleIsTheMeanOfItsChannels)
{
    SpectrumTap tap;
    tap.prepare();
    tap.setFeeding(Stream::pre, true);
    const double mono[] = {0.25, -1.0};
    const double* monoChannels[] = {mono};
    tap.write(Stream::pre, hesko::dsp::AudioBlockView<const double>{monoChannels, 1, 2});
    const float a[] = {1.0f, 0.0f}, b[] = {2.0f, -3.0f}, c[] = {3.0f, 0.0f};
    const float* threeChannels[] = {a, b, c};
    tap.write(Stream::pre, hesko::dsp::AudioBlockView<const float>{threeChannels, 3, 2});
    EXPECT_EQ(readAll(tap, Stream::pre, 16), (std::vector<float>{0.25f, -1.0f, 2.0f, -1.0f}));
}

// The display falling behind must never hold the audio thread up: a full ring takes what fits and
// drops the rest, and takes samples again once the reader has made room.
TEST(SpectrumTap, AFullRingDropsTheNewestRatherThanWaiting)
{
    SpectrumTap tap;
    tap.prepare();
    tap.setFeeding(Stream::post, true);
    Counting source;
    constexpr auto capacity = SpectrumTap::capacity;
    EXPECT_EQ(tap.write(Stream::post, source.block(0.0f, capacity - 10)), capacity - 10);
    EXPECT_EQ(tap.write(Stream::post, source.block(capacity - 10.0f, 100)), 10u) << "what fits";
    EXPECT_EQ(tap.write(Stream::post, source.block(1e6f, 100)), 0u) << "full: nothing";
    EXPECT_EQ(tap.droppedSamples(Stream::post), 190u);
    EXPECT_EQ(tap.available(Stream::post), capacity);

    std::vector<float> head(50);
    ASSERT_EQ(tap.read(Stream::post, head.data(), head.size()), head.size());
    EXPECT_EQ(head.front(), 0.0f) << "the oldest were kept";
    EXPECT_EQ(tap.write(Stream::post, source.block(5e5f, 60)), 50u);
    const auto rest = readAll(tap, Stream::post, 1000);
    ASSERT_EQ(rest.size(), capacity);
    EXPECT_EQ(rest[capacity - 51], static_cast<float>(capacity - 1));
    EXPECT_EQ(rest[capacity - 50], 5e5f) << "then the new samples, after the gap";
    EXPECT_EQ(rest.back(), 5e5f + 49.0f);

    tap.discard(Stream::post);
    EXPECT_EQ(tap.available(Stream::post), 0u);
}

// A tap holds no rings until its reader first asks for a stream (an analyser that never opens costs
// nothing); unprepared or not fed, a stream takes nothing.
TEST(SpectrumTap, AStreamNotFedOrUnpreparedTakesNothing)
{
    Counting source;
    SpectrumTap unprepared;
    EXPECT_EQ(unprepared.write(Stream::post, source.block(0.0f, 64)), 0u);
    float out[4];
    EXPECT_EQ(unprepared.read(Stream::post, out, 4), 0u);
    EXPECT_FALSE(unprepared.isPrepared());
    unprepared.setFeeding(Stream::post, true);
    EXPECT_TRUE(unprepared.isPrepared()) << "feeding on allocates the rings";
    EXPECT_EQ(unprepared.write(Stream::post, source.block(0.0f, 64)), 64u);

    SpectrumTap tap;
    tap.prepare();
    EXPECT_EQ(tap.write(Stream::pre, source.block(0.0f, 64)), 0u);
    tap.setFeeding(Stream::pre, true);
    tap.setFeeding(Stream::pre, false);
    EXPECT_EQ(tap.write(Stream::pre, source.block(0.0f, 64)), 0u);
    EXPECT_EQ(tap.available(Stream::pre), 0u);
    EXPECT_EQ(tap.droppedSamples(Stream::pre), 0u) << "not fed is not dropped";
}

// The audio thread writing while the display reads (ThreadSanitizer watches): the reader sees an
// increasing run of exactly what was written, with gaps only where samples were dropped.
TEST(SpectrumTap, AWriterAndAReaderOnTheirOwnThreads)
{
    SpectrumTap tap;
    tap.prepare();
    tap.setFeeding(Stream::post, true);
    constexpr std::size_t total = std::size_t{1} << 21, piece = 256;
    std::atomic<bool> finished{false};
    std::size_t written = 0;
    std::thread writer(
        [&]
        {
            Counting source;
            for (std::size_t at = 0; at < total; at += piece)
            {
                written += tap.write(Stream::post, source.block(static_cast<float>(at), piece));
                if (at % (64 * piece) == 0)
                    std::this_thread::yield();
            }
            finished.store(true, std::memory_order_release);
        });
    std::vector<float> buffer(3000);
    std::size_t read = 0;
    float last = -1.0f;
    for (int round = 0;; ++round)
    {
        const bool done = finished.load(std::memory_order_acquire);
        const auto got = tap.read(Stream::post, buffer.data(), buffer.size());
        for (std::size_t i = 0; i < got; ++i)
        {
            ASSERT_GT(buffer[i], last) << "sample " << read + i;
            ASSERT_EQ(buffer[i], std::floor(buffer[i]));
            last = buffer[i];
        }
        read += got;
        if (done && got == 0)
            break;
        // Now and then the reader dawdles, so that the ring also fills.
        if (round % 50 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    writer.join();
    EXPECT_EQ(read, written);
    EXPECT_EQ(written + tap.droppedSamples(Stream::post), total);
}

hesko::DspSettings coloured(hesko::control_profile::StereoMode mode, double inputGain, double mix)
{
    hesko::DspSettings s;
    s.equalizer.lowBoost = 6.0f;
    s.equalizer.highBoost = 4.0f;
    s.secondEqualizer.highAtten = 5.0f;
    s.stereoMode = mode;
    s.inputGain = inputGain;
    s.outputGain = 0.7;
    s.mix = mix;
    return s;
}

struct Played
{
    std::vector<float> output; // both channels' blocks in turn
    std::vector<float> inputMean, outputMean;
};

// Blocks of a two-tone stereo signal through a path whose tap feeds `pre` and `post` as asked; the
// tap is emptied after every block, as the display would.
Played playThrough(const hesko::DspSettings& setting, bool pre, bool post,
                   std::vector<float>* preRead = nullptr, std::vector<float>* postRead = nullptr)
{
    hesko::SignalPath path;
    path.prepare(48000.0, 2, 256, setting, {});
    path.spectrumTap().setFeeding(Stream::pre, pre);
    path.spectrumTap().setFeeding(Stream::post, post);
    Played played;
    std::vector<std::vector<float>> buffer(2, std::vector<float>(200));
    std::size_t at = 0;
    for (int b = 0; b < 40; ++b)
    {
        for (std::size_t i = 0; i < buffer[0].size(); ++i, ++at)
        {
            const double t = static_cast<double>(at);
            buffer[0][i] = static_cast<float>(0.4 * std::sin(0.05 * t));
            buffer[1][i] = static_cast<float>(0.3 * std::sin(0.31 * t + 1.0));
        }
        for (std::size_t i = 0; i < buffer[0].size(); ++i)
            played.inputMean.push_back(0.5f * (buffer[0][i] + buffer[1][i]));
        path.setSetting(setting, {});
        hesko::testing::processBlock(path, buffer, false, true);
        for (std::size_t i = 0; i < buffer[0].size(); ++i)
            played.outputMean.push_back(0.5f * (buffer[0][i] + buffer[1][i]));
        for (const auto& channel : buffer)
            played.output.insert(played.output.end(), channel.begin(), channel.end());
        for (auto [stream, into] : {std::pair{Stream::pre, preRead}, std::pair{Stream::post, postRead}})
        {
            auto samples = readAll(path.spectrumTap(), stream, 1024);
            if (into != nullptr)
                into->insert(into->end(), samples.begin(), samples.end());
        }
    }
    return played;
}

const struct
{
    const char* name;
    hesko::DspSettings setting;
} pathCases[] = {
    {"stereo", coloured(hesko::control_profile::StereoMode::stereo, 1.0, 1.0)},
    {"input trim -6 dB, Mix 60 %", coloured(hesko::control_profile::StereoMode::stereo, 0.5, 0.6)},
    {"mid/side", coloured(hesko::control_profile::StereoMode::midSide, 2.0, 1.0)},
};

// The input stream is what the input meter reads (the host's input, before the trim and any mid/side
// encoding), the output stream what the host gets back; with the analyser off nothing is written.
TEST(SpectrumTap, ThePathFeedsItsInputAndOutputOnlyWhileListenedTo)
{
    for (const auto& c : pathCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> pre, post;
        const auto both = playThrough(c.setting, true, true, &pre, &post);
        EXPECT_EQ(pre, both.inputMean);
        EXPECT_EQ(post, both.outputMean);

        std::vector<float> none, onlyPost;
        playThrough(c.setting, false, false, &none, &none);
        EXPECT_TRUE(none.empty());
        std::vector<float> preWhileOff;
        playThrough(c.setting, false, true, &preWhileOff, &onlyPost);
        EXPECT_TRUE(preWhileOff.empty());
        EXPECT_EQ(onlyPost, both.outputMean);
    }
}

// Listening changes nothing in what the host gets, to the bit.
TEST(SpectrumTap, ThePathsOutputIsTheSameWithTheAnalyserOnOrOff)
{
    for (const auto& c : pathCases)
    {
        SCOPED_TRACE(c.name);
        const auto off = playThrough(c.setting, false, false);
        const auto on = playThrough(c.setting, true, true);
        ASSERT_EQ(on.output.size(), off.output.size());
        for (std::size_t i = 0; i < on.output.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(on.output[i]), std::bit_cast<std::uint32_t>(off.output[i]))
                << "sample " << i;
    }
}
} // namespace
