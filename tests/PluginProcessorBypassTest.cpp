// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "AudioTestSupport.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using hesko::test::applySettings;
using hesko::test::Settings;

// One coloured setting shared by the bypass tests, written into each processor before
// prepareToPlay: two low-band controls, a high boost and an output gain, all away from zero.
const Settings coloured{{"lowBoost", 8.0f}, {"lowAtten", 3.0f}, {"highBoost", 6.0f}, {"outputGain", -4.0f}};

// Plays `input` on every channel in blocks of `block`, each block bypassed or not as `bypassed` says;
// returns the first channel.
template <typename Sample>
std::vector<double> play(AmberslopeAudioProcessor& processor, const std::vector<float>& input, int channels,
                         int block, const std::function<bool(std::size_t)>& bypassed)
{
    // Collects only channel 0, converted to double, so float and double runs can be compared
    // against the same float input.
    std::vector<double> out;
    juce::AudioBuffer<Sample> buffer(channels, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0, index = 0; start < input.size();
         start += static_cast<std::size_t>(block), ++index)
    {
        // The last block is shorter when the length is not a multiple of `block`. For example, 0.1
        // s at 44.1 kHz is 4410 samples: 34 blocks of 128, then one of 58.
        const int length =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - start));
        // Resizes to this block's length without clearing and, with avoidReallocating set, without
        // allocating again once the buffer has room for `block` samples.
        buffer.setSize(channels, length, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample(ch, i, static_cast<Sample>(input[start + static_cast<std::size_t>(i)]));
        // `index` counts blocks, not samples, so the predicate switches bypass only on block
        // boundaries.
        if (bypassed(index))
            processor.processBlockBypassed(buffer, midi);
        else
            processor.processBlock(buffer, midi);
        for (int i = 0; i < length; ++i)
            out.push_back(static_cast<double>(buffer.getSample(0, i)));
    }
    return out;
}

// Every block is bypassed. After the first 5 ms fade, the output must be the input delayed by
// exactly the reported latency, sample for sample.
template <typename Sample> void expectDelayedInputWhileBypassed(double rate, int channels)
{
    SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channel(s), " << sizeof(Sample) * 8
                                    << "-bit");
    AmberslopeAudioProcessor processor;
    // Channel counts and rate are set before the settings and prepareToPlay, so the processor is
    // prepared for the layout under test.
    processor.setPlayConfigDetails(channels, channels, rate, 128);
    applySettings(processor, coloured);
    processor.prepareToPlay(rate, 128);
    const auto latency = static_cast<std::size_t>(processor.getLatencySamples());
    const auto input =
        hesko::test::tone(rate, {97.0, 1009.0, 6007.0}, 0.2, static_cast<std::size_t>(0.1 * rate));
    const auto out = play<Sample>(processor, input, channels, 128, [](std::size_t) { return true; });
    // After the first fade from the processed signal, the input itself, exactly.
    const auto fade = static_cast<std::size_t>(std::round(0.005 * rate));
    // Compares exactly, after rounding the expected input to `Sample`. Before `latency` samples
    // the expected value is 0. The fade is round(0.005 × rate): 221 samples at 44.1 kHz, 240 at 48
    // kHz.
    for (std::size_t n = fade; n < out.size(); ++n)
        ASSERT_EQ(out[n], n >= latency ? static_cast<double>(static_cast<Sample>(input[n - latency])) : 0.0)
            << "sample " << n << ", latency " << latency;
}

TEST(HostBypass, GivesTheInputDelayedByExactlyTheReportedLatency)
{
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (int channels : {1, 2})
        {
            expectDelayedInputWhileBypassed<float>(rate, channels);
            expectDelayedInputWhileBypassed<double>(rate, channels);
        }
}

// Largest absolute difference between neighbouring samples in [from, to). The scan starts at 1 at
// the least, so `n - 1` is valid, and stops at the vector's end.
double largestStep(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double step = 0.0;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to && n < x.size(); ++n)
        step = std::max(step, std::abs(x[n] - x[n - 1]));
    return step;
}

// Into and out of bypass the output cross-fades over 5 ms between the processed signal and the delayed
// input, so it steps no further than either; the DSP runs on while bypassed, so once the fade back
// has ended the output is the processed signal of an instance that was never bypassed.
TEST(HostBypass, SwitchingCrossFadesAndLeavingIsSeamless)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        const int block = 64;
        const auto input =
            hesko::test::tone(rate, {97.0, 1009.0, 6007.0}, 0.2, static_cast<std::size_t>(0.6 * rate));
        // Block indices at 0.2 s and 0.4 s, truncated. At 48 kHz: 9600 / 64 = 150 and 19200 / 64 =
        // 300. At 44.1 kHz, 8820 / 64 gives 137, so `onAt` is 8768.
        const std::size_t on = static_cast<std::size_t>(0.2 * rate) / block,
                          off = static_cast<std::size_t>(0.4 * rate) / block;
        // Builds a fresh processor for each run, so the three renders start from the same state
        // and differ only in their bypass pattern.
        const auto render = [&](const std::function<bool(std::size_t)>& bypassed)
        {
            AmberslopeAudioProcessor processor;
            applySettings(processor, coloured);
            processor.prepareToPlay(rate, block);
            return play<float>(processor, input, 2, block, bypassed);
        };
        const auto processed = render([](std::size_t) { return false; });
        const auto dry = render([](std::size_t) { return true; });
        const auto switched = render([&](std::size_t b) { return b >= on && b < off; });

        const auto fade = static_cast<std::size_t>(std::round(0.005 * rate));
        const auto onAt = on * block, offAt = off * block;
        // Samples before the switch, past the fade into bypass, and past the fade out of it must
        // equal the matching reference exactly.
        for (std::size_t n = 0; n < onAt; ++n)
            ASSERT_EQ(switched[n], processed[n]) << "before bypass, sample " << n;
        for (std::size_t n = onAt + fade; n < offAt; ++n)
            ASSERT_EQ(switched[n], dry[n]) << "bypassed, sample " << n;
        for (std::size_t n = offAt + fade; n < switched.size(); ++n)
            ASSERT_EQ(switched[n], processed[n]) << "after leaving bypass, sample " << n;

        // The window runs from 32 samples before each switch to 32 past its fade. The switched
        // output may step no further than the larger step of the two references in that same
        // window.
        for (const auto at : {onAt, offAt})
        {
            const auto from = at - 32, to = at + fade + 32;
            const double own = std::max(largestStep(processed, from, to), largestStep(dry, from, to));
            EXPECT_LE(largestStep(switched, from, to), own) << "switch at sample " << at;
        }
    }
}
} // namespace
