// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "../AudioTestSupport.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using hesko::test::applySettings;
using hesko::test::Settings;

const Settings coloured{{"lowBoost", 8.0f}, {"lowAtten", 3.0f}, {"highBoost", 6.0f}, {"outputGain", -4.0f}};

using hesko::test::renderWithBypass;

template <typename Sample> void expectDelayedInputWhileBypassed(double rate, int channels)
{
    SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channel(s), " << sizeof(Sample) * 8
                                    << "-bit");
    AmberslopeAudioProcessor processor;
    processor.setPlayConfigDetails(channels, channels, rate, 128);
    applySettings(processor, coloured);
    processor.prepareToPlay(rate, 128);
    const auto latency = static_cast<std::size_t>(processor.getLatencySamples());
    const auto input =
        hesko::test::tone(rate, {97.0, 1009.0, 6007.0}, 0.2, static_cast<std::size_t>(0.1 * rate));
    const auto out =
        renderWithBypass<Sample>(processor, input, channels, 128, [](std::size_t) { return true; })[0];
    // After the first fade from the processed signal, the input itself, exactly.
    const auto fade = static_cast<std::size_t>(std::round(0.005 * rate));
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
        const std::size_t on = static_cast<std::size_t>(0.2 * rate) / block,
                          off = static_cast<std::size_t>(0.4 * rate) / block;
        const auto render = [&](const std::function<bool(std::size_t)>& bypassed)
        {
            AmberslopeAudioProcessor processor;
            applySettings(processor, coloured);
            processor.prepareToPlay(rate, block);
            return renderWithBypass<float>(processor, input, 2, block, bypassed)[0];
        };
        const auto processed = render([](std::size_t) { return false; });
        const auto dry = render([](std::size_t) { return true; });
        const auto switched = render([&](std::size_t b) { return b >= on && b < off; });

        const auto fade = static_cast<std::size_t>(std::round(0.005 * rate));
        hesko::test::expectCrossFadedSwitches(switched, processed, dry, on * block, off * block, fade);
    }
}
} // namespace
