// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "HostTortureSupport.h"

#include <functional>

namespace
{
using namespace hesko::test::torture;
using hesko::test::Settings;

const Settings coloured{{"lowBoost", 8.0f}, {"lowAtten", 3.0f}, {"highBoost", 6.0f}, {"outputGain", -4.0f}};

// Plays `input` on both channels through the hosted VST3 in blocks, each bypassed through the host's
// bypass (the VST3 bypass parameter, as JUCE's hosting sets it) or not; returns the left output.
template <typename Sample>
std::vector<double> playThroughHost(juce::AudioProcessor& plugin, const std::vector<double>& input, int block,
                                    const std::function<bool(std::size_t)>& bypassed)
{
    std::vector<double> out;
    juce::AudioBuffer<Sample> buffer(2, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0, index = 0; start < input.size();
         start += static_cast<std::size_t>(block), ++index)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, static_cast<Sample>(input[start + static_cast<std::size_t>(i)]));
        if (bypassed(index))
            plugin.processBlockBypassed(buffer, midi);
        else
            plugin.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            out.push_back(static_cast<double>(buffer.getSample(0, i)));
    }
    return out;
}

double largestStep(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double step = 0.0;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to && n < x.size(); ++n)
        step = std::max(step, std::abs(x[n] - x[n - 1]));
    return step;
}

// The host's bypass through the built VST3: while bypassed the output is the input delayed by exactly
// the reported latency, so a bypassed track stays aligned with the others; switching either way
// cross-faded, stepping no further than the processed or the bypassed signal on its own; and the DSP
// runs on, so that after leaving bypass the output is that of an instance never bypassed.
TEST(Vst3Bypass, AlignedWithTheLatencyAndCrossFadedBothWays)
{
    for (const auto precision : {Precision::single, Precision::twice})
        for (double rate : {44100.0, 48000.0, 96000.0})
            inPrecision(precision,
                        [&](auto zero)
                        {
                            using Sample = decltype(zero);
                            SCOPED_TRACE(rate);
                            const int block = 64;
                            const auto blocks = static_cast<std::size_t>(0.6 * rate) / block;
                            const auto input = asDoubles(
                                hesko::test::tone(rate, {97.0, 1009.0, 6007.0}, 0.2, blocks * block));
                            const std::size_t on = blocks / 3, off = 2 * blocks / 3;
                            int latency = -1;
                            const auto render = [&](const std::function<bool(std::size_t)>& bypassed)
                            {
                                auto plugin = loadHosted(precision, rate, block, coloured);
                                latency = hesko::hosting::reportedLatency(*plugin.instance);
                                return playThroughHost<Sample>(*plugin.instance, input, block, bypassed);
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
                            const auto onAt = on * block, offAt = off * block;
                            for (std::size_t n = onAt + fade; n < offAt; ++n)
                                ASSERT_EQ(switched[n], dry[n]) << "bypassed, sample " << n;
                            for (std::size_t n = offAt + fade; n < switched.size(); ++n)
                                ASSERT_EQ(switched[n], processed[n]) << "after leaving bypass, sample " << n;
                            for (const auto at : {onAt, offAt})
                            {
                                const auto from = at - 32, to = at + fade + 32;
                                const double own =
                                    std::max(largestStep(processed, from, to), largestStep(dry, from, to));
                                const double step = largestStep(switched, from, to);
                                EXPECT_LE(step, own) << "switch at sample " << at;
                                std::cout << rate << " Hz, " << nameOf(precision) << ", switch at " << at
                                          << ": largest step " << step << ", either signal's own " << own
                                          << "\n";
                            }
                        });
}
} // namespace
