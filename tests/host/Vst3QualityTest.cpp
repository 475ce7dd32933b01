// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Quality and Input through the built VST3: what High does against folding and for the phase, the
// latency of both modes, a change of Quality while playing, and the input trim.
#include "../AudioTestSupport.h"
#include "JuceCompat.h"
#include "HostedPlugin.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iostream>
#include <numbers>
#include <vector>

namespace
{
using hesko::hosting::HostedPlugin;
using hesko::test::Settings;

HostedPlugin loadPrepared(double rate, int block, const Settings& settings, bool doublePrecision = false)
{
    juce::String error;
    auto plugin = HostedPlugin::load(juce::File(AMBERSLOPE_VST3_BUNDLE), rate, block, error);
    EXPECT_NE(plugin.instance, nullptr) << error;
    if (plugin.instance != nullptr)
    {
        plugin.instance->setNonRealtime(true);
        if (doublePrecision)
            plugin.instance->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
        hesko::test::applySettings(*plugin.instance, settings);
        plugin.instance->prepareToPlay(rate, block);
    }
    return plugin;
}

constexpr int fftOrder = 15;
constexpr std::size_t fftSize = std::size_t{1} << fftOrder;

struct AliasMeasurement
{
    double worstProductDb; // the largest component that is neither the tone nor its own harmonic, re the tone
    double worstFrequency;
};

// A sine of `levelDb` dBFS on the FFT bin nearest `frequency`; after a second of settling one frame
// without a window: every product of a bin-centred tone, folded or not, falls on a bin, so nothing
// leaks between bins. Counted from 20 Hz to the host's Nyquist frequency (to 20 kHz at 88.2 kHz and
// above, where the half-band filters let what lies just above Nyquist through partly, at any quality).
AliasMeasurement measureAliasing(double rate, const Settings& settings, double frequency, double levelDb)
{
    auto plugin = loadPrepared(rate, 512, settings);
    const auto bin = static_cast<std::size_t>(std::lround(frequency * static_cast<double>(fftSize) / rate));
    const double f = static_cast<double>(bin) * rate / static_cast<double>(fftSize);
    const auto settle = static_cast<std::size_t>(rate);
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    std::vector<float> input(settle + fftSize);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<float>(amplitude *
                                      std::sin(2.0 * std::numbers::pi * f * static_cast<double>(n) / rate));
    const auto out = hesko::test::render<float>(*plugin.instance, input, 2, 512)[0];

    juce::dsp::FFT fft(fftOrder);
    std::vector<std::complex<float>> frame(fftSize), spectrum(fftSize);
    for (std::size_t n = 0; n < fftSize; ++n)
        frame[n] = static_cast<float>(out[settle + n]);
    fft.perform(frame.data(), spectrum.data(), false);
    const auto levelOf = [&](std::size_t k) { return 20.0 * std::log10(std::abs(spectrum[k]) + 1e-30); };

    AliasMeasurement m{-1000.0, 0.0};
    const double top = rate >= 88200.0 ? 20000.0 : rate / 2.0;
    const auto firstBin = static_cast<std::size_t>(20.0 * static_cast<double>(fftSize) / rate) + 1;
    const auto lastBin = static_cast<std::size_t>(top * static_cast<double>(fftSize) / rate);
    for (std::size_t k = firstBin; k < lastBin; ++k)
        if (k % bin != 0 && levelOf(k) - levelOf(bin) > m.worstProductDb)
        {
            m.worstProductDb = levelOf(k) - levelOf(bin);
            m.worstFrequency = static_cast<double>(k) * rate / static_cast<double>(fftSize);
        }
    return m;
}

// High Boost 10 at 16 kHz, narrowest: the tone drives the valve stage deep into its soft limit.
const Settings topBoost{{"highBoostFrequency", 6.0f}, {"highBoost", 10.0f}, {"highBandwidth", 0.0f}};

TEST(Vst3Quality, HighKeepsEveryFoldedProductFarBelowTheTone)
{
    const struct
    {
        double level, highLimitDb;
    } levels[] = {{0.0, -65.0}, {-10.0, -110.0}};
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (double frequency : {15000.0, 18000.0})
            for (const auto& level : levels)
                for (float quality : {0.0f, 1.0f})
                {
                    auto settings = topBoost;
                    settings.push_back({"quality", quality});
                    const auto m = measureAliasing(rate, settings, frequency, level.level);
                    const bool high = quality > 0.5f;
                    std::cout << (high ? "High" : "Standard") << ", " << rate << " Hz, " << frequency
                              << " Hz at " << level.level << " dBFS: worst product " << m.worstProductDb
                              << " dB at " << m.worstFrequency << " Hz\n";
                    if (high)
                    {
                        EXPECT_LE(m.worstProductDb, level.highLimitDb)
                            << rate << " Hz, " << frequency << " Hz at " << level.level << " dBFS";
                    }
                }
}

// The response of a flat setting, from its impulse response: the phase at `frequencies` and the delay.
struct FlatResponse
{
    std::vector<double> phase; // radians, against no delay at all
    double delayAt1k = 0.0;    // samples
    int reportedLatency = 0;
};

FlatResponse flatResponse(double rate, float quality, const std::vector<double>& frequencies)
{
    auto plugin = loadPrepared(rate, 512, {{"quality", quality}}, true);
    const std::size_t at = 4096;
    std::vector<float> input(at + fftSize, 0.0f);
    input[at] = 0.25f;
    const auto out = hesko::test::render<double>(*plugin.instance, input, 2, 512)[0];
    const auto response = [&](double f)
    {
        const double w = 2.0 * std::numbers::pi * f / rate;
        std::complex<double> h = 0.0;
        for (std::size_t n = at - 256; n < out.size(); ++n)
            h += out[n] * std::polar(1.0, -w * (static_cast<double>(n) - static_cast<double>(at)));
        return h;
    };
    FlatResponse r;
    for (double f : frequencies)
        r.phase.push_back(std::arg(response(f)));
    r.reportedLatency = hesko::hosting::reportedLatency(*plugin.instance);
    // The phase at 1 kHz read around the reported latency (a delay of 100 samples turns it many times).
    const double w1k = 2.0 * std::numbers::pi * 1000.0 / rate;
    r.delayAt1k =
        r.reportedLatency -
        std::remainder(std::arg(response(1000.0)) + w1k * r.reportedLatency, 2.0 * std::numbers::pi) / w1k;
    return r;
}

// High's linear-phase filters keep the flat setting a pure delay through the top octave (from 1 kHz,
// above the valve stage's 2 and 5 Hz coupling high-passes); both modes report the delay they have.
TEST(Vst3Quality, HighIsAPureDelayToTwentyKilohertzAndBothReportTheirLatency)
{
    const std::vector<double> frequencies{1000, 2500, 5000, 7500, 10000, 12500, 15000, 17500, 20000};
    const double rate = 44100.0;
    const auto high = flatResponse(rate, 1.0f, frequencies);
    // The best delay in the least-squares sense, then the largest deviation from it.
    double num = 0.0, den = 0.0;
    std::vector<double> unwrapped;
    for (std::size_t k = 0; k < frequencies.size(); ++k)
    {
        const double w = 2.0 * std::numbers::pi * frequencies[k] / rate;
        // Around the reported latency the phase needs no unwrapping.
        const double residual =
            std::remainder(high.phase[k] + w * high.reportedLatency, 2.0 * std::numbers::pi);
        unwrapped.push_back(residual);
        num += -residual * w;
        den += w * w;
    }
    const double extraDelay = num / den;
    double worstDeg = 0.0;
    for (std::size_t k = 0; k < frequencies.size(); ++k)
    {
        const double w = 2.0 * std::numbers::pi * frequencies[k] / rate;
        worstDeg = std::max(worstDeg, std::abs(unwrapped[k] + w * extraDelay) * 180.0 / std::numbers::pi);
    }
    EXPECT_LE(worstDeg, 1.0) << "from a delay of " << high.reportedLatency + extraDelay << " samples";
    std::cout << "High at 44.1 kHz: within " << worstDeg << " degrees of a delay of "
              << high.reportedLatency + extraDelay << " samples (latency " << high.reportedLatency << ")\n";

    for (double r : {44100.0, 48000.0, 96000.0})
        for (float quality : {0.0f, 1.0f})
        {
            const auto flat = flatResponse(r, quality, {1000.0});
            EXPECT_EQ(flat.reportedLatency, std::lround(flat.delayAt1k)) << r << " Hz, quality " << quality;
            std::cout << (quality > 0.5f ? "High" : "Standard") << ", " << r << " Hz: latency "
                      << flat.reportedLatency << ", measured " << flat.delayAt1k << "\n";
        }
}

// Standard is what the first release played: the same setting through the VST3 gives the first
// release's output through its VST3, within the valve stage's bound.
TEST(Vst3Quality, StandardSoundsAsTheFirstRelease)
{
    juce::MemoryBlock expectedAudio;
    ASSERT_TRUE(juce::File(AMBERSLOPE_TEST_FIXTURE_DIR)
                    .getChildFile("states/v1-vst3-48k.f64")
                    .loadFileAsData(expectedAudio));
    const Settings setting{{"lowFrequency", 1.0f},       {"lowBoost", 6.5f},  {"lowAtten", 3.25f},
                           {"highBoostFrequency", 6.0f}, {"highBoost", 4.0f}, {"highBandwidth", 7.5f},
                           {"highAttenFrequency", 2.0f}, {"highAtten", 2.0f}, {"outputGain", -4.5f}};
    juce::String error;
    auto plugin = HostedPlugin::load(juce::File(AMBERSLOPE_VST3_BUNDLE), 48000.0, 256, error);
    ASSERT_NE(plugin.instance, nullptr) << error;
    plugin.instance->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    hesko::test::applySettings(*plugin.instance, setting);
    plugin.instance->prepareToPlay(48000.0, 256);
    const auto input = hesko::test::tone(48000.0, {100.0, 3000.0, 12000.0}, 0.3, 9600);
    const auto out = hesko::test::render<double>(*plugin.instance, input, 2, 256);
    const double worst = hesko::test::largestDifferenceFrom(out, expectedAudio);
    // To rounding, but for the valve stage's table (within 1e-5 of full scale of the Newton solve).
    EXPECT_LE(worst, 1e-6);
    std::cout << "Standard against the first release: largest difference " << worst << "\n";
}

// Auto through the VST3: rendered offline (the host's offline process mode) it is High to the bit;
// played live it is Standard delayed to High's latency, which the host is told either way.
TEST(Vst3Quality, AutoRendersAsHighOfflineAndPlaysStandardDelayedLive)
{
    const double rate = 48000.0;
    const int block = 480;
    const auto input = hesko::test::tone(rate, {60.0, 3000.0, 14000.0}, 0.4, 24000);
    const Settings shaped{{"lowBoost", 6.0f}, {"highBoost", 5.0f}, {"mix", 70.0f}};
    struct Played
    {
        std::vector<std::vector<double>> out;
        int latency = 0;
    };
    const auto play = [&](float quality, bool offline)
    {
        juce::String error;
        auto plugin = HostedPlugin::load(juce::File(AMBERSLOPE_VST3_BUNDLE), rate, block, error);
        EXPECT_NE(plugin.instance, nullptr) << error;
        Played played;
        if (plugin.instance == nullptr)
            return played;
        plugin.instance->setNonRealtime(offline);
        auto setting = shaped;
        setting.push_back({"quality", quality});
        hesko::test::applySettings(*plugin.instance, setting);
        plugin.instance->prepareToPlay(rate, block);
        played.out = hesko::test::render<float>(*plugin.instance, input, 2, block);
        played.latency = hesko::hosting::reportedLatency(*plugin.instance);
        return played;
    };
    const auto high = play(1.0f, true);
    const auto autoOffline = play(2.0f, true);
    EXPECT_EQ(autoOffline.latency, high.latency);
    EXPECT_EQ(autoOffline.out, high.out) << "offline, Auto is High";

    const auto standard = play(0.0f, false);
    const auto autoLive = play(2.0f, false);
    EXPECT_EQ(autoLive.latency, high.latency);
    const auto d = static_cast<std::size_t>(high.latency - standard.latency);
    ASSERT_GT(d, 0u);
    ASSERT_EQ(autoLive.out.size(), standard.out.size());
    for (std::size_t ch = 0; ch < autoLive.out.size(); ++ch)
        for (std::size_t n = d; n < autoLive.out[ch].size(); ++n)
            ASSERT_EQ(autoLive.out[ch][n], standard.out[ch][n - d]) << "channel " << ch << ", sample " << n;
}

// While playing, a change of Quality reaches the host as a new latency, the processed signal fades out
// and back in, and nothing but finite samples comes out.
TEST(Vst3Quality, AChangeWhilePlayingReachesTheHostAsANewLatency)
{
    const double rate = 48000.0;
    const int block = 256;
    auto plugin = loadPrepared(rate, block, {{"lowBoost", 4.0f}});
    auto& instance = *plugin.instance;
    const int standardLatency = hesko::hosting::reportedLatency(instance);
    const auto input =
        hesko::test::tone(rate, {97.0, 1009.0, 6007.0}, 0.2, static_cast<std::size_t>(block) * 40);
    int latencies[2] = {};
    for (int round = 0; round < 2; ++round)
    {
        hesko::test::setPlain(instance, "quality", round == 0 ? 1.0f : 0.0f);
        for (int tick = 0; tick < 5; ++tick)
        {
            const auto out = hesko::test::render<float>(instance, input, 2, block);
            for (const auto& channel : out)
                for (double v : channel)
                    ASSERT_TRUE(std::isfinite(v));
            hesko::juce_compat::runMessagesFor(25);
        }
        latencies[round] = hesko::hosting::reportedLatency(instance);
    }
    EXPECT_GT(latencies[0], standardLatency) << "High reported";
    EXPECT_EQ(latencies[1], standardLatency) << "and Standard again";
    const auto out = hesko::test::render<float>(instance, input, 2, block);
    EXPECT_GT(std::abs(out[0][input.size() / 2]) + std::abs(out[0][input.size() / 2 + 1]), 1e-3)
        << "playing again after the change";
}

// Renders `input` offline through a fresh instance; Quality goes to High before block `changeBlock`,
// bypassed throughout when `bypassed`. Returns the left channel and the latency the host then reads.
struct QualityChangeRender
{
    std::vector<double> out;
    int latencyBefore = 0, latencyAfter = 0;
};

QualityChangeRender renderQualityChange(const std::vector<float>& input, double rate, int block,
                                        std::size_t changeBlock, bool bypassed)
{
    auto plugin = loadPrepared(rate, block, {{"lowBoost", 6.0f}, {"highBoost", 4.0f}});
    QualityChangeRender result;
    auto& instance = *plugin.instance;
    result.latencyBefore = hesko::hosting::reportedLatency(instance);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0, index = 0; start < input.size();
         start += static_cast<std::size_t>(block), ++index)
    {
        if (index == changeBlock)
            hesko::test::setPlain(instance, "quality", 1.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, input[start + static_cast<std::size_t>(i)]);
        if (bypassed)
            instance.processBlockBypassed(buffer, midi);
        else
            instance.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            result.out.push_back(buffer.getSample(0, i));
    }
    for (int tick = 0; tick < 10 && hesko::hosting::reportedLatency(instance) == result.latencyBefore; ++tick)
        hesko::juce_compat::runMessagesFor(25);
    result.latencyAfter = hesko::hosting::reportedLatency(instance);
    return result;
}

std::vector<float> whiteNoise(std::size_t length, double amplitude)
{
    juce::Random random(20261213);
    std::vector<float> x(length);
    for (auto& v : x)
        v = static_cast<float>(amplitude * (2.0 * random.nextDouble() - 1.0));
    return x;
}

std::size_t longestRunOfZeros(const std::vector<double>& x)
{
    std::size_t longest = 0, run = 0;
    for (double v : x)
    {
        run = v == 0.0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A bounce is a bounce: a change of Quality offline lands at the same sample every time, so two renders
// of one project are identical, and the processed signal is silent for no longer than its fade.
TEST(Vst3Quality, AnOfflineChangeBouncesTheSameEveryTimeWithoutALongGap)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        const int block = 512;
        const auto input = whiteNoise(static_cast<std::size_t>(2.5 * rate) / block * block, 0.25);
        const auto changeBlock = static_cast<std::size_t>(rate) / block; // about a second in
        const auto first = renderQualityChange(input, rate, block, changeBlock, false);
        const auto second = renderQualityChange(input, rate, block, changeBlock, false);
        ASSERT_EQ(first.out.size(), second.out.size());
        double difference = 0.0;
        for (std::size_t n = 0; n < first.out.size(); ++n)
            difference = std::max(difference, std::abs(first.out[n] - second.out[n]));
        EXPECT_EQ(difference, 0.0) << "two bounces of one project";
        const double silentMs = 1000.0 * static_cast<double>(longestRunOfZeros(first.out)) / rate;
        EXPECT_LE(silentMs, 30.0);
        EXPECT_GT(first.latencyAfter, first.latencyBefore) << "the host hears of High's latency";
        std::cout << rate << " Hz: bounces differ by " << difference << ", longest silence " << silentMs
                  << " ms, latency " << first.latencyBefore << " -> " << first.latencyAfter << "\n";
    }
}

// Bypassed, the output stays the delayed input across a change of Quality: the old latency up to the
// switch, the new one 5 ms after it, a cross-fade of the two between; never a gap.
TEST(Vst3Quality, BypassStaysTheDelayedInputAcrossAChange)
{
    const double rate = 48000.0;
    const int block = 256;
    const auto input =
        hesko::test::tone(rate, {97.0, 1009.0, 6007.0}, 0.2, static_cast<std::size_t>(block) * 60);
    const std::size_t changeBlock = 20;
    const auto r = renderQualityChange(input, rate, block, changeBlock, true);
    ASSERT_GT(r.latencyAfter, r.latencyBefore);
    const auto delayed = [&](std::size_t n, int latency)
    {
        const auto l = static_cast<std::size_t>(latency);
        return n >= l ? static_cast<double>(input[n - l]) : 0.0;
    };
    const auto fade = static_cast<std::size_t>(std::round(0.005 * rate));
    const std::size_t switchAt = changeBlock * static_cast<std::size_t>(block) + fade;
    // From when the host's bypass has faded in (5 ms from the start).
    for (std::size_t n = 4 * fade; n < r.out.size(); ++n)
    {
        const double before = delayed(n, r.latencyBefore), after = delayed(n, r.latencyAfter);
        if (n < switchAt)
            ASSERT_EQ(r.out[n], before) << "sample " << n;
        else if (n >= switchAt + fade)
            ASSERT_EQ(r.out[n], after) << "sample " << n;
        else
            ASSERT_LE(std::abs(r.out[n] - before) + std::abs(r.out[n] - after),
                      std::abs(after - before) + 1e-6)
                << "between the two latencies at sample " << n;
    }
    EXPECT_LE(longestRunOfZeros(
                  std::vector<double>(r.out.begin() + 4 * static_cast<std::ptrdiff_t>(fade), r.out.end())),
              1u);
}

// A host reads back what a restore set, whatever raw values it wrote in between: a switch written as
// 0.71 saves as on, and after the host writes 0.9 (or 0.2) a restore reads exactly on again; and for
// random raw values on every parameter, each reads the same after a restore as when it was saved.
TEST(Vst3State, ARestoreSetsEveryParameterExactly)
{
    const double rate = 48000.0;
    const int block = 64;
    auto plugin = loadPrepared(rate, block, {});
    auto& instance = *plugin.instance;
    auto& params = instance.getParameters();
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const auto deliver = [&]
    {
        buffer.clear();
        instance.processBlock(buffer, midi);
    };
    for (const char* id : {"eqIn", "analogNoise"})
        for (const float between : {0.9f, 0.2f})
        {
            SCOPED_TRACE(std::string(id) + " then " + std::to_string(between));
            auto* p = params[hesko::test::parameterIndex(id)];
            p->setValueNotifyingHost(0.71f);
            deliver();
            juce::MemoryBlock saved;
            instance.getStateInformation(saved);
            p->setValueNotifyingHost(between);
            deliver();
            instance.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            deliver();
            EXPECT_EQ(p->getValue(), 1.0f);
        }

    // Random raw values on every control, saved; other random values; restored: each control reads
    // exactly what the saved state gives an instance no host ever wrote to.
    juce::Random random(7);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto* id : hesko::parameter_ids::all)
            params[hesko::test::parameterIndex(id)]->setValueNotifyingHost(random.nextFloat());
        deliver();
        juce::MemoryBlock saved;
        instance.getStateInformation(saved);
        for (const auto* id : hesko::parameter_ids::all)
            params[hesko::test::parameterIndex(id)]->setValueNotifyingHost(random.nextFloat());
        deliver();
        instance.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        deliver();
        auto untouched = loadPrepared(rate, block, {});
        untouched.instance->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        for (const auto* id : hesko::parameter_ids::all)
        {
            const auto index = hesko::test::parameterIndex(id);
            EXPECT_EQ(params[index]->getValue(), untouched.instance->getParameters()[index]->getValue())
                << id;
        }
    }
}

// Input at 0 dB leaves the output exactly as it was; other settings move the level by exactly their
// decibels (a small signal at 1 kHz, where network and valve stage are linear).
TEST(Vst3Input, ZeroChangesNothingAndEveryDecibelCounts)
{
    const double rate = 48000.0;
    const auto input = hesko::test::tone(rate, {1000.0}, 0.01, static_cast<std::size_t>(rate));
    const auto play = [&](const Settings& settings)
    {
        auto plugin = loadPrepared(rate, 512, settings);
        return hesko::test::render<float>(*plugin.instance, input, 2, 512)[0];
    };
    const auto plain = play({});
    EXPECT_EQ(play({{"inputGain", 0.0f}, {"lowBoost", 0.0f}}), plain);

    const auto levelDb = [&](const std::vector<double>& out)
    {
        const auto start = out.size() / 2;
        double sum = 0.0;
        for (std::size_t n = start; n < out.size(); ++n)
            sum += out[n] * out[n];
        return 10.0 * std::log10(sum / static_cast<double>(out.size() - start));
    };
    for (float db : {-24.0f, -6.0f, 4.5f, 12.0f})
        EXPECT_NEAR(levelDb(play({{"inputGain", db}})) - levelDb(plain), db, 0.01) << db << " dB";
}
} // namespace
