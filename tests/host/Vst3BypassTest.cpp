// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "HostTortureSupport.h"

#include <functional>

namespace
{
using namespace hesko::test::torture;
using hesko::test::Settings;

const Settings coloured{{"lowBoost", 8.0f}, {"lowAtten", 3.0f}, {"highBoost", 6.0f}, {"outputGain", -4.0f}};

using hesko::test::renderWithBypass;

// The host's bypass through the built VST3: while bypassed the output is the input delayed by exactly
// the reported latency, so a bypassed track stays aligned with the others; switching either way
// cross-faded, stepping no further than the processed or the bypassed signal on its own; and the DSP
// runs on, so that after leaving bypass the output is that of an instance never bypassed.
TEST(Vst3Bypass, AlignedWithTheLatencyAndCrossFadedBothWays)
{
    for (const auto precision : {Precision::single, Precision::twice})
        for (double rate : {44100.0, 48000.0, 96000.0})
            inPrecision(
                precision,
                [&](auto zero)
                {
                    using Sample = decltype(zero);
                    SCOPED_TRACE(rate);
                    const int block = 64;
                    const auto blocks = static_cast<std::size_t>(0.6 * rate) / block;
                    const auto input = hesko::test::tone(rate, {97.0, 1009.0, 6007.0}, 0.2, blocks * block);
                    const std::size_t on = blocks / 3, off = 2 * blocks / 3;
                    int latency = -1;
                    const auto render = [&](const std::function<bool(std::size_t)>& bypassed)
                    {
                        auto plugin = loadHosted(precision, rate, block, coloured);
                        latency = hesko::hosting::reportedLatency(*plugin.instance);
                        return renderWithBypass<Sample>(*plugin.instance, input, 2, block, bypassed)[0];
                    };
                    const auto processed = render([](std::size_t) { return false; });
                    const auto switched = render([&](std::size_t b) { return b >= on && b < off; });
                    ASSERT_GT(latency, 0);
                    const auto delayed = [&](std::size_t n)
                    {
                        const auto l = static_cast<std::size_t>(latency);
                        return n >= l ? static_cast<double>(static_cast<Sample>(input[n - l])) : 0.0;
                    };
                    std::vector<double> dry(input.size());
                    for (std::size_t n = 0; n < dry.size(); ++n)
                        dry[n] = delayed(n);

                    const auto fade = static_cast<std::size_t>(std::round(0.005 * rate));
                    const auto steps = hesko::test::expectCrossFadedSwitches(switched, processed, dry,
                                                                             on * block, off * block, fade);
                    std::cout << rate << " Hz, " << nameOf(precision) << ": largest steps at the switches "
                              << steps[0] << " and " << steps[1] << "\n";
                });
}
} // namespace
