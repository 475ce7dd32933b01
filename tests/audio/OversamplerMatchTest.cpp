// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Our over-samplers against JUCE's, configured as the plug-in configured them before it had its own: the
// sound must not change by more than -120 dB of the signal, in any configuration it runs.
#include "dsp/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using hesko::control_profile::Quality;
using hesko::dsp::Oversampler;
using hesko::dsp::OversamplerDesign;

// 1e-6 as an amplitude ratio is 20 × log10(1e-6) = -120 dB.
constexpr double matchLimit = 1e-6; // -120 dB

// The reference, as the plug-in built it on JUCE's Oversampling: Standard from the constructor's
// maximum-quality all-pass stages with integer latency; High from linear-phase stages until 700 kHz.
template <typename Sample>
std::unique_ptr<juce::dsp::Oversampling<Sample>> reference(std::size_t channels, Quality quality, double rate)
{
    using Oversampling = juce::dsp::Oversampling<Sample>;
    // Standard uses 2 stages below 88.2 kHz, 1 below 176.4 kHz, none above. That is factor 4 at 48
    // kHz, 2 at 96 kHz and 1 at 192 kHz. The constructor flags ask for maximum quality and integer
    // latency.
    if (quality == Quality::standard)
    {
        const std::size_t stages = rate < 88200.0 ? 2 : rate < 176400.0 ? 1 : 0;
        return std::make_unique<Oversampling>(channels, stages, Oversampling::filterHalfBandPolyphaseIIR,
                                              true, true);
    }
    auto oversampler = std::make_unique<Oversampling>(channels);
    std::size_t stages = 0;
    // High doubles the rate per stage until it reaches 700 kHz, with at most 4 stages. 48 kHz
    // gives 4 stages, since 384 kHz is still below 700 kHz. 96 kHz gives 3, and 176.4 kHz gives 2,
    // since 705.6 kHz stops it.
    for (double r = rate; r < 700000.0 && stages < 4; r *= 2.0)
    {
        // The first stage, nearest the audio band, gets the narrow 0.045 transition width; later
        // stages get 0.2. Every stage asks for -120 dB both up and down.
        const float width = stages == 0 ? 0.045f : 0.2f;
        oversampler->addOversamplingStage(Oversampling::filterHalfBandFIREquiripple, width, -120.0f, width,
                                          -120.0f);
        ++stages;
    }
    if (stages == 0)
        oversampler->addDummyOversamplingStage();
    // Latency is left fractional here; the check compares it within 1e-4 and then compares its
    // ceiling.
    oversampler->setUsingIntegerLatency(false);
    return oversampler;
}

struct MatchCase
{
    Quality quality;
    double rate;
    std::size_t channels;
};

// Gives the test names, such as "High_44100Hz_stereo".
std::string describe(const MatchCase& c)
{
    std::ostringstream name;
    name << (c.quality == Quality::standard ? "Standard" : "High") << '_' << static_cast<int>(c.rate) << "Hz_"
         << (c.channels == 1 ? "mono" : "stereo");
    return name.str();
}

// The largest difference over the largest reference sample, per run.
struct Worst
{
    double difference = 0.0;
    double signal = 0.0;

    template <typename Sample> void add(const Sample* ours, const Sample* theirs, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            difference =
                std::max(difference, std::abs(static_cast<double>(ours[i]) - static_cast<double>(theirs[i])));
            signal = std::max(signal, std::abs(static_cast<double>(theirs[i])));
        }
    }
    double relative() const { return signal > 0.0 ? difference / signal : 0.0; }
    // Floors at 1e-30, so an exact match reports -600 dB instead of the logarithm of zero.
    double db() const { return 20.0 * std::log10(std::max(relative(), 1e-30)); }
};

class OversamplerMatch : public testing::TestWithParam<MatchCase>
{
protected:
    template <typename Sample> void check(const char* precision)
    {
        const auto c = GetParam();
        constexpr std::size_t maximumBlock = 480;
        constexpr std::size_t length = 24000;

        auto theirs = reference<Sample>(c.channels, c.quality, c.rate);
        theirs->initProcessing(maximumBlock);
        theirs->reset();
        Oversampler<Sample> ours;
        ours.prepare(OversamplerDesign::forQuality(c.quality, c.rate), c.channels, maximumBlock);

        // The factors must agree exactly before any samples are compared.
        ASSERT_EQ(ours.getFactor(), theirs->getOversamplingFactor());
        const double theirLatency = static_cast<double>(theirs->getLatencyInSamples());
        EXPECT_NEAR(ours.getLatency(), theirLatency, 1e-4);
        // What the plug-in reports: the latency made whole.
        EXPECT_EQ(std::ceil(ours.getLatency() - 1e-9), std::ceil(theirLatency - 1e-9));

        // Noise with a loud tone near the top of the audio band, in pieces of changing size.
        std::mt19937 generator(11);
        // Uniform noise in ±0.3 plus a 0.6 sine at 17 kHz, peaking at 0.9. The sine's phase is
        // offset by the channel index, so stereo channels differ.
        std::uniform_real_distribution<double> uniform(-0.3, 0.3);
        std::vector<std::vector<Sample>> input(c.channels, std::vector<Sample>(length));
        for (std::size_t ch = 0; ch < c.channels; ++ch)
            for (std::size_t n = 0; n < length; ++n)
                input[ch][n] = static_cast<Sample>(
                    uniform(generator) + 0.6 * std::sin(2.0 * juce::MathConstants<double>::pi * 17000.0 *
                                                        static_cast<double>(n + ch) / c.rate));
        // Two copies of the input, because both over-samplers write their down-sampled result back
        // into their own buffers.
        auto ourSignal = input;
        auto theirSignal = input;

        Worst up, roundTrip;
        std::vector<Sample*> ourPointers(c.channels), theirPointers(c.channels);
        // Piece sizes cycle through 480, 1, 77, 256, 3 and 479, summing to 1296 per cycle. The
        // last piece is clipped to what is left of the 24000 samples.
        const std::size_t pieces[] = {maximumBlock, 1, 77, 256, 3, maximumBlock - 1};
        std::size_t start = 0;
        for (std::size_t p = 0; start < length; ++p)
        {
            const std::size_t count = std::min(pieces[p % std::size(pieces)], length - start);
            for (std::size_t ch = 0; ch < c.channels; ++ch)
            {
                ourPointers[ch] = ourSignal[ch].data() + start;
                theirPointers[ch] = theirSignal[ch].data() + start;
            }
            const hesko::dsp::AudioBlockView<Sample> ourBlock{ourPointers.data(), c.channels, count};
            juce::dsp::AudioBlock<Sample> theirBlock(theirPointers.data(), c.channels, count);

            auto ourUp = ours.processUp({ourBlock.channels, ourBlock.numChannels, count});
            auto theirUp = theirs->processSamplesUp(juce::dsp::AudioBlock<const Sample>(theirBlock));
            // Both must produce the same number of up-sampled samples. `ourUp.numSamples` then
            // bounds both comparisons.
            EXPECT_EQ(ourUp.numSamples, theirUp.getNumSamples());
            for (std::size_t ch = 0; ch < c.channels; ++ch)
            {
                // The up-sampled signals are compared before the nonlinearity. Afterwards tanh(2x)
                // is applied to both alike, so the round trip also tests how each down-sampler
                // filters the generated harmonics.
                up.add(ourUp.channel(ch), theirUp.getChannelPointer(ch), ourUp.numSamples);
                // A gain and a soft clip between up and down, as the valve stage does.
                for (auto* samples : {ourUp.channel(ch), theirUp.getChannelPointer(ch)})
                    for (std::size_t i = 0; i < ourUp.numSamples; ++i)
                        samples[i] = std::tanh(Sample{2} * samples[i]);
            }
            // Down-sampling writes in place through the block's pointers, into `ourSignal` and
            // `theirSignal`, which the round-trip comparison then reads.
            ours.processDown(ourBlock);
            theirs->processSamplesDown(theirBlock);
            for (std::size_t ch = 0; ch < c.channels; ++ch)
                roundTrip.add(ourPointers[ch], theirPointers[ch], count);
            start += count;
        }
        EXPECT_LE(up.relative(), matchLimit) << precision << " up: " << up.db() << " dB";
        EXPECT_LE(roundTrip.relative(), matchLimit)
            << precision << " round trip: " << roundTrip.db() << " dB";
        // Stores both dB figures as test properties in the test report, whether the test passes or
        // not.
        RecordProperty(std::string(precision) + "_up_dB", std::to_string(up.db()));
        RecordProperty(std::string(precision) + "_roundtrip_dB", std::to_string(roundTrip.db()));
    }
};

// Each configuration is checked in float, then in double, with fresh over-samplers for each.
TEST_P(OversamplerMatch, UpSampledAndRoundTripWithinMinus120Db)
{
    check<float>("float");
    check<double>("double");
}

// Two qualities, six rates and two channel counts give 24 cases.
std::vector<MatchCase> everyConfiguration()
{
    std::vector<MatchCase> cases;
    for (const auto quality : {Quality::standard, Quality::high})
        for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
            for (const std::size_t channels : {std::size_t{1}, std::size_t{2}})
                cases.push_back({quality, rate, channels});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryConfiguration, OversamplerMatch, testing::ValuesIn(everyConfiguration()),
                         [](const testing::TestParamInfo<MatchCase>& info) { return describe(info.param); });
} // namespace
