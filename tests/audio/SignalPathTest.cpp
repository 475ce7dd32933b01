// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The signal path on its own, as the plug-in drives it: a setting and a buffer per block.
#include "audio/SignalPath.h"
#include "state/ParameterMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using hesko::DspSettings;
using hesko::SignalPath;
using Quality = hesko::control_profile::Quality;

DspSettings boosted(Quality quality = Quality::standard)
{
    DspSettings s;
    s.equalizer.lowBoost = 6.0f;
    s.equalizer.highBoost = 4.0f;
    s.quality = quality;
    return s;
}

// Plays `blocks` blocks of a 997 Hz tone; returns the left channel.
std::vector<double> play(SignalPath& path, const DspSettings& setting, int blocks, int block, bool bypassed,
                         std::size_t& at, const std::function<void(int)>& beforeBlock = {})
{
    std::vector<double> out;
    juce::AudioBuffer<float> buffer(2, block);
    for (int b = 0; b < blocks; ++b)
    {
        if (beforeBlock)
            beforeBlock(b);
        for (int i = 0; i < block; ++i, ++at)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, static_cast<float>(0.3 * std::sin(0.13 * static_cast<double>(at))));
        path.setSetting(setting, {});
        path.process(buffer, 2, bypassed, true);
        for (int i = 0; i < block; ++i)
            out.push_back(buffer.getSample(0, i));
    }
    return out;
}

// Bypassed, the path gives the input delayed by exactly the latency it reports, in either quality.
TEST(SignalPath, BypassedItIsTheInputDelayedByItsLatency)
{
    for (const auto quality : {Quality::standard, Quality::high})
    {
        SignalPath path;
        path.prepare(48000.0, 2, 128, boosted(quality), {});
        const int latency = path.getPlayingLatency();
        EXPECT_EQ(latency, quality == Quality::high ? 104 : 6);
        std::size_t at = 0;
        // Prepared while the host bypassed: bypassed from the first sample.
        juce::AudioBuffer<float> warm(2, 1);
        warm.clear();
        path.process(warm, 2, true, true);
        path.prepare(48000.0, 2, 128, boosted(quality), {});
        const auto out = play(path, boosted(quality), 20, 128, true, at);
        for (std::size_t n = static_cast<std::size_t>(latency); n < out.size(); ++n)
            ASSERT_EQ(out[n],
                      static_cast<double>(static_cast<float>(
                          0.3 * std::sin(0.13 * static_cast<double>(n - static_cast<std::size_t>(latency))))))
                << "sample " << n;
    }
}

// What a host must never pass on: NaN, infinity and absurd magnitudes become silence at the input, and
// the path plays on cleanly.
TEST(SignalPath, NonAudioInputBecomesSilence)
{
    SignalPath path;
    path.prepare(48000.0, 2, 64, boosted(), {});
    juce::AudioBuffer<double> buffer(2, 64);
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e30})
    {
        buffer.clear();
        buffer.setSample(0, 10, bad);
        buffer.setSample(1, 20, bad);
        path.setSetting(boosted(), {});
        path.process(buffer, 2, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)) &&
                            std::abs(buffer.getSample(ch, i)) < 1e-3);
    }
}

// A change of Quality: the old path fades out over 5 ms, the other takes over at that very sample with
// its own latency, whatever the block size.
TEST(SignalPath, AChangeOfQualitySwitchesWhereItsFadeEnds)
{
    for (const int block : {64, 100, 240, 1000})
    {
        SCOPED_TRACE(block);
        SignalPath path;
        path.prepare(48000.0, 2, block, boosted(Quality::standard), {});
        std::size_t at = 0;
        play(path, boosted(Quality::standard), 4, block, false, at);
        juce::AudioBuffer<float> one(2, 1);
        std::size_t played = 0;
        while (path.getPlayingLatency() == 6 && played < 1000)
        {
            one.clear();
            path.setSetting(boosted(Quality::high), {});
            path.process(one, 2, false, true);
            ++played;
        }
        EXPECT_EQ(played, 240u) << "switched after the fade-out, not before";
        EXPECT_EQ(path.getPlayingQuality(), Quality::high);
        EXPECT_EQ(path.getOversamplingFactor(), 16u);
    }
}
} // namespace
