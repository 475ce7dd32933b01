// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "../AudioTestSupport.h"
#include "dsp/circuit/PassiveCompilationWorker.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using hesko::test::setPlain;

TEST(AudioPath, OversamplingFactorAndLatencyByHostRate)
{
    const struct
    {
        double rate;
        std::size_t factor, highFactor;
        int highLatency;
    } cases[] = {{44100, 4, 16, 104}, {48000, 4, 16, 104}, {88200, 2, 8, 102},
                 {96000, 2, 8, 102},  {176400, 1, 4, 97},  {192000, 1, 4, 97}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        AmberslopeAudioProcessor processor;
        processor.prepareToPlay(c.rate, 256);
        EXPECT_EQ(processor.getOversamplingFactor(), c.factor);
        const double measured = hesko::test::measureDelay<float>(processor, c.rate, 256);
        EXPECT_EQ(processor.getLatencySamples(), std::lround(measured)) << "measured delay " << measured;
        EXPECT_EQ(processor.getLatencySamples() == 0, c.factor == 1);
        EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);

        AmberslopeAudioProcessor high;
        hesko::test::setPlain(high, "quality", 1.0f);
        high.prepareToPlay(c.rate, 256);
        EXPECT_EQ(high.getOversamplingFactor(), c.highFactor);
        EXPECT_EQ(high.getLatencySamples(), c.highLatency);
    }
}

template <typename Sample> void expectPassThrough(AmberslopeAudioProcessor& processor)
{
    juce::AudioBuffer<Sample> buffer(2, 300);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            buffer.setSample(ch, i, static_cast<Sample>(std::sin(0.1 * i + ch) * 0.7));
    auto copy = buffer;
    setPlain(processor, "outputGain", 9.0f);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), copy.getSample(ch, i));
}

TEST(AudioPath, UnpreparedAndBypassedProcessorsPassAudioThroughUntouched)
{
    AmberslopeAudioProcessor unprepared;
    expectPassThrough<float>(unprepared);
    expectPassThrough<double>(unprepared);
}

// Whatever fails while preparing, the host keeps running and the DSP is bypassed until a preparation
// succeeds; the editor says "DSP BYPASSED".
TEST(AudioPath, AFailureAnywhereInPreparingBypassesTheDsp)
{
    using hesko::test::PrepareFailure;
    const struct
    {
        const char* name;
        PrepareFailure failure;
    } cases[] = {
        {"no circuit compiles at an infinite rate, not even the safe one", PrepareFailure::noCircuitCompiles},
        {"the compilation thread cannot start", PrepareFailure::workerCannotStart},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AmberslopeAudioProcessor processor(hesko::test::RefusableWorker::access);
        hesko::test::prepareToFail(processor, c.failure, 300);
        EXPECT_TRUE(processor.isDspBypassed());
        EXPECT_EQ(processor.getLatencySamples(), 0);
        expectPassThrough<float>(processor);
        expectPassThrough<double>(processor);
        processor.releaseResources();

        // A successful preparation leaves the bypass.
        processor.prepareToPlay(48000.0, 300);
        EXPECT_FALSE(processor.isDspBypassed());
        EXPECT_GT(processor.getLatencySamples(), 0);
    }
}

// An offline host may send blocks before it prepares: they pass through and start nothing on the
// audio thread (here any start of the compilation thread would throw out of processBlock).
TEST(AudioPath, OfflineBlocksBeforeTheFirstPrepareDoNothing)
{
    AmberslopeAudioProcessor processor(hesko::test::RefusableWorker::access);
    processor.setNonRealtime(true);
    setPlain(processor, "lowBoost", 5.0f);
    const hesko::test::RefusableWorker::Refusal refusal;
    expectPassThrough<float>(processor);
    expectPassThrough<double>(processor);
}

TEST(AudioPath, FloatAndDoublePathsAgree)
{
    AmberslopeAudioProcessor f, d;
    for (auto* p : {&f, &d})
    {
        setPlain(*p, "lowBoost", 6.0f);
        setPlain(*p, "highBoost", 4.0f);
    }
    // Each in the precision it plays in, which a host sets before preparing.
    d.setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    for (auto* p : {&f, &d})
        p->prepareToPlay(48000.0, 512);
    const auto input = hesko::test::tone(48000.0, {100.0, 5000.0}, 0.3, 48000);
    const auto outFloat = hesko::test::render<float>(f, input, 2, 512);
    const auto outDouble = hesko::test::render<double>(d, input, 2, 512);
    double worst = 0.0;
    for (std::size_t i = 0; i < outFloat[0].size(); ++i)
        worst = std::max(worst, std::abs(outFloat[0][i] - outDouble[0][i]));
    EXPECT_LT(worst, 1e-5);
}

TEST(AudioPath, MonoIsTheStereoLeftLane)
{
    AmberslopeAudioProcessor mono, stereo;
    mono.setPlayConfigDetails(1, 1, 48000.0, 512);
    for (auto* p : {&mono, &stereo})
    {
        setPlain(*p, "lowAtten", 5.0f);
        setPlain(*p, "highAtten", 3.0f);
        p->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
        p->prepareToPlay(48000.0, 512);
    }
    const auto input = hesko::test::tone(48000.0, {440.0}, 0.5, 9000);
    const auto m = hesko::test::render<double>(mono, input, 1, 512);
    const auto s = hesko::test::render<double>(stereo, input, 2, 512);
    ASSERT_EQ(m.size(), 1u);
    for (std::size_t i = 0; i < m[0].size(); ++i)
        ASSERT_EQ(m[0][i], s[0][i]) << i;
}

TEST(AudioPath, UnchangedBlocksPublishNothing)
{
    AmberslopeAudioProcessor processor;
    processor.prepareToPlay(48000.0, 128);
    const auto input = hesko::test::tone(48000.0, {1000.0}, 0.1, 128 * 5);
    hesko::test::render<float>(processor, input, 2, 128);
    const auto before = processor.getCircuitHealth().requestedSequence;
    hesko::test::render<float>(processor, input, 2, 128);
    EXPECT_EQ(processor.getCircuitHealth().requestedSequence, before);
    setPlain(processor, "highBandwidth", 7.0f);
    hesko::test::render<float>(processor, input, 2, 128);
    EXPECT_EQ(processor.getCircuitHealth().requestedSequence, before + 2);
}

TEST(AudioPath, OfflineRenderingAppliesAChangeWithinTheNextBlock)
{
    AmberslopeAudioProcessor processor;
    processor.setNonRealtime(true);
    processor.prepareToPlay(48000.0, 512);
    setPlain(processor, "lowBoost", 8.0f);
    hesko::test::render<float>(processor, hesko::test::tone(48000.0, {60.0}, 0.1, 512), 2, 512);
    const auto health = processor.getCircuitHealth();
    EXPECT_EQ(health.requestedSequence, 4u);
    EXPECT_EQ(health.appliedSequence, 4u) << "compiled in beginBlock and faded in within the 512 samples";
}

TEST(AudioPath, TrimGlidesGeometricallyAndLandsExactlyOnItsTarget)
{
    // Two identical processors; only one moves its trim. Their outputs' ratio is the trim gain.
    AmberslopeAudioProcessor still, moved;
    for (auto* p : {&still, &moved})
    {
        p->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
        p->prepareToPlay(48000.0, 2000);
    }
    const auto input = hesko::test::tone(48000.0, {997.0}, 0.2, 2000);
    hesko::test::render<double>(still, input, 2, 2000);
    hesko::test::render<double>(moved, input, 2, 2000);
    setPlain(moved, "outputGain", 6.0f);
    const auto a = hesko::test::render<double>(still, input, 2, 2000);
    const auto b = hesko::test::render<double>(moved, input, 2, 2000);

    const double target = std::pow(10.0, 6.0 / 20.0);
    const double step = std::pow(target, 1.0 / 960.0);
    double expected = 1.0;
    for (int j = 0; j < 2000; ++j)
    {
        expected = j < 959 ? expected * step : target;
        if (std::abs(a[0][j]) < 1e-3)
            continue;
        ASSERT_NEAR(b[0][j] / a[0][j], expected, 1e-9 * target) << "sample " << j + 1;
        ASSERT_NEAR(b[1][j] / a[1][j], expected, 1e-9 * target) << "right, sample " << j + 1;
    }
    // On the 960th sample the gain is the target itself, not a product of steps.
    EXPECT_EQ(b[0][959], a[0][959] * target);
}

TEST(AudioPath, TrimJumpsOnResetAndOnANewPrepare)
{
    const auto ratioAfter = [](const std::function<void(AmberslopeAudioProcessor&)>& action)
    {
        AmberslopeAudioProcessor still, moved;
        for (auto* p : {&still, &moved})
        {
            p->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
            p->prepareToPlay(48000.0, 512);
        }
        const auto input = hesko::test::tone(48000.0, {997.0}, 0.2, 512);
        for (auto* p : {&still, &moved})
            hesko::test::render<double>(*p, input, 2, 512);
        setPlain(moved, "outputGain", -6.0f);
        action(moved);
        action(still);
        const auto a = hesko::test::render<double>(still, input, 2, 512);
        const auto b = hesko::test::render<double>(moved, input, 2, 512);
        return b[0][10] / a[0][10];
    };
    const double target = std::pow(10.0, -6.0 / 20.0);
    EXPECT_NEAR(ratioAfter([](auto& p) { p.reset(); }), target, 1e-12);
    EXPECT_NEAR(ratioAfter([](auto& p) { p.prepareToPlay(48000.0, 512); }), target, 1e-12);
}

// A trim set before the first prepare is the trim from the first sample on: no glide from unity, nor
// from a value polled before it was changed again.
TEST(AudioPath, ATrimSetBeforeTheFirstPrepareHoldsFromTheFirstSample)
{
    const struct
    {
        const char* name;
        std::vector<float> trims; // set in turn before prepare, a block polled after each but the last
    } cases[] = {
        {"set once", {12.0f}},
        {"polled at +6 dB, then set to -9 dB", {6.0f, -9.0f}},
        {"polled at -12 dB, then set to +3 dB", {-12.0f, 3.0f}},
    };
    const auto input = hesko::test::tone(48000.0, {997.0}, 0.2, 512);
    AmberslopeAudioProcessor reference;
    reference.setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    reference.prepareToPlay(48000.0, 512);
    const auto a = hesko::test::render<double>(reference, input, 2, 512);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AmberslopeAudioProcessor early;
        early.setProcessingPrecision(juce::AudioProcessor::doublePrecision);
        for (std::size_t i = 0; i < c.trims.size(); ++i)
        {
            setPlain(early, "outputGain", c.trims[i]);
            if (i + 1 < c.trims.size())
                hesko::test::render<double>(early, input, 2, 512); // unprepared: polls, passes through
        }
        early.prepareToPlay(48000.0, 512);
        const auto b = hesko::test::render<double>(early, input, 2, 512);
        const double gain = std::pow(10.0, c.trims.back() / 20.0);
        for (std::size_t n = 1; n < 64; ++n)
            ASSERT_NEAR(b[0][n], a[0][n] * gain, 1e-12 * std::abs(a[0][n]) + 1e-15) << "sample " << n;
    }
}

TEST(AudioPath, NonFiniteInputIsSilencedAndAudioRecoversAtOnce)
{
    for (double rate : {44100.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE(rate);
        AmberslopeAudioProcessor hit, clean;
        for (auto* p : {&hit, &clean})
            p->prepareToPlay(rate, 256);
        auto poisoned = hesko::test::tone(rate, {300.0}, 0.3, 256);
        auto silentThere = poisoned;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        for (int i : {3, 50, 51, 200})
        {
            poisoned[static_cast<std::size_t>(i)] = i % 2 ? nan : (i == 50 ? inf : -inf);
            silentThere[static_cast<std::size_t>(i)] = 0.0f;
        }
        const auto a = hesko::test::render<float>(hit, poisoned, 2, 256);
        const auto b = hesko::test::render<float>(clean, silentThere, 2, 256);
        EXPECT_EQ(a, b) << "a non-finite sample counts as silence";
        const auto next = hesko::test::tone(rate, {300.0}, 0.3, 1024);
        const auto c = hesko::test::render<float>(hit, next, 2, 256);
        const auto d = hesko::test::render<float>(clean, next, 2, 256);
        EXPECT_EQ(c, d) << "and leaves no trace";
    }
}

TEST(AudioPath, SamplesBeyondSixtyDecibelsAboveFullScaleCountAsSilenceLouderAudioBelowDoesNot)
{
    const struct
    {
        float sample;
        bool silenced;
    } cases[] = {{1e30f, true}, {-3e38f, true}, {1000.5f, true}, {-999.0f, false}, {16.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sample);
        AmberslopeAudioProcessor hit, zeroed;
        for (auto* p : {&hit, &zeroed})
            p->prepareToPlay(48000.0, 256);
        auto input = hesko::test::tone(48000.0, {300.0}, 0.3, 256);
        auto silentThere = input;
        input[100] = c.sample;
        silentThere[100] = 0.0f;
        const auto a = hesko::test::render<float>(hit, input, 2, 256);
        const auto b = hesko::test::render<float>(zeroed, silentThere, 2, 256);
        EXPECT_EQ(a == b, c.silenced);
    }
}

TEST(AudioPath, BlocksLongerThanAnnouncedAreProcessedInPieces)
{
    AmberslopeAudioProcessor chunked, regular;
    chunked.prepareToPlay(48000.0, 100);
    regular.prepareToPlay(48000.0, 100);
    const auto input = hesko::test::tone(48000.0, {250.0, 3000.0}, 0.25, 1000);
    const auto a = hesko::test::render<float>(chunked, input, 2, 1000); // ten times the announced size
    const auto b = hesko::test::render<float>(regular, input, 2, 100);
    // One parameter poll per host block either way: outputs agree sample for sample.
    EXPECT_EQ(a, b);
}

} // namespace

namespace
{
// At 192 kHz nothing is over-sampled and silence leaves the passive network at exactly zero, so with
// noise on the output is each amplifier's noise, which a reference amplifier can reproduce.
TEST(AudioPath, NoiseResumesAfterOffAndRestartsOnReset)
{
    using hesko::dsp::RealtimeMakeupAmplifier;
    AmberslopeAudioProcessor processor;
    processor.setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    processor.prepareToPlay(192000.0, 256);
    RealtimeMakeupAmplifier left, right;
    for (auto* amp : {&left, &right})
    {
        amp->prepare(192000.0);
        amp->setNoiseCalibrationGain(1.0);
    }
    left.setNoiseSeed(processor.getLeftNoiseSeed());
    right.setNoiseSeed(processor.getRightNoiseSeed());

    const std::vector<float> silence(256, 0.0f);
    const auto run = [&](bool noise, int blocks)
    {
        setPlain(processor, "analogNoise", noise ? 1.0f : 0.0f);
        left.setAnalogNoiseEnabled(noise);
        right.setAnalogNoiseEnabled(noise);
        for (int b = 0; b < blocks; ++b)
        {
            const auto out = hesko::test::render<double>(processor, silence, 2, 256);
            for (std::size_t i = 0; i < 256; ++i)
            {
                ASSERT_EQ(out[0][i], left.processSample(0.0)) << "left, block " << b << ", sample " << i;
                ASSERT_EQ(out[1][i], right.processSample(0.0)) << "right, block " << b << ", sample " << i;
            }
        }
    };
    run(true, 4);
    run(false, 3);
    run(true, 4); // continues where it stopped, not from the seed
    processor.reset();
    left.reset();
    right.reset();
    run(true, 4); // from the seeds again
    EXPECT_NE(processor.getLeftNoiseSeed(), processor.getRightNoiseSeed());
}
} // namespace

namespace
{
TEST(AudioPath, MonoUsesTheLeftAmplifierAlone)
{
    using hesko::dsp::RealtimeMakeupAmplifier;
    AmberslopeAudioProcessor processor;
    processor.setPlayConfigDetails(1, 1, 192000.0, 256);
    processor.setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    processor.prepareToPlay(192000.0, 256);
    setPlain(processor, "analogNoise", 1.0f);
    RealtimeMakeupAmplifier left;
    left.prepare(192000.0);
    left.setNoiseSeed(processor.getLeftNoiseSeed());
    left.setAnalogNoiseEnabled(true);
    const auto out = hesko::test::render<double>(processor, std::vector<float>(1024, 0.0f), 1, 256);
    ASSERT_EQ(out.size(), 1u);
    for (std::size_t i = 0; i < out[0].size(); ++i)
        ASSERT_EQ(out[0][i], left.processSample(0.0)) << i;
}

int compilationThreads()
{
    int count = 0;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        count += task.getChildFile("comm").loadFileAsString().trim() == "amberslope-comp" ? 1 : 0;
    return count;
}

// Every prepared processor shares one compilation thread, and the last to go ends it: nothing of the
// plug-in is left running for the module's unload (on Windows, under the loader lock, a thread could
// never end).
TEST(AudioPath, EveryProcessorSharesOneCompilationThreadThatEndsWithTheLast)
{
    std::vector<std::unique_ptr<AmberslopeAudioProcessor>> processors;
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        processors.push_back(std::make_unique<AmberslopeAudioProcessor>());
        processors.back()->prepareToPlay(rate, 128);
    }
    EXPECT_EQ(compilationThreads(), 1);
    processors.erase(processors.begin(), processors.begin() + 3);
    EXPECT_EQ(compilationThreads(), 1);
    processors.clear();
    // A joined thread leaves the process's task list a moment after the join returns.
    for (int i = 0; i < 500 && compilationThreads() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(compilationThreads(), 0);
}
// A new Quality is heard where the audio thread reads it: the playing path fades out over 5 ms, the
// other one (prepared beside it) starts from rest at that very sample and fades in; the fade-in waits for
// the new path's output. Rendering offline, the host hears of the new latency with the block. (The
// change comes after a first block has played: one before it plays from the first sample, with nothing
// to fade from.)
TEST(AudioPath, AQualityChangeSwitchesPathsWhereItsFadeOutEnds)
{
    const auto input = hesko::test::tone(48000.0, {1009.0}, 0.5, 4096);
    constexpr std::size_t fade = 240; // 5 ms at 48 kHz
    const auto renderFrom = [&](float quality, std::size_t from, int block)
    {
        AmberslopeAudioProcessor reference;
        setPlain(reference, "quality", quality);
        reference.setNonRealtime(true);
        reference.prepareToPlay(48000.0, 256);
        return hesko::test::render<float>(
            reference, std::vector<float>(input.begin() + static_cast<std::ptrdiff_t>(from), input.end()), 2,
            block)[0];
    };
    const auto standard = renderFrom(0.0f, 0, 256);
    double highest = 0.0;

    for (const int block : {256, 100, 7})
    {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const auto first = static_cast<std::size_t>(block);
        const auto high = renderFrom(1.0f, first + fade, 256);
        highest = std::max(highest, *std::max_element(high.begin(), high.end()));
        AmberslopeAudioProcessor processor;
        processor.setNonRealtime(true);
        processor.prepareToPlay(48000.0, 256);
        EXPECT_FALSE(processor.reportPlayingLatency()) << "nothing to change";
        EXPECT_EQ(processor.getLatencySamples(), 6);
        const auto inputFrom = [&](std::size_t from, std::size_t to)
        {
            return std::vector<float>(input.begin() + static_cast<std::ptrdiff_t>(from),
                                      input.begin() + static_cast<std::ptrdiff_t>(to));
        };
        auto out = hesko::test::render<float>(processor, inputFrom(0, first), 2, block)[0];
        setPlain(processor, "quality", 1.0f);
        const auto rest = hesko::test::render<float>(processor, inputFrom(first, input.size()), 2, block)[0];
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(processor.getPreparedQuality(), hesko::control_profile::Quality::high);
        EXPECT_EQ(processor.getOversamplingFactor(), 16u);
        EXPECT_EQ(processor.getLatencySamples(), 104) << "offline, nothing waits for the message thread";
        EXPECT_FALSE(processor.reportPlayingLatency()) << "nothing left to tell";

        for (std::size_t n = 0; n < first; ++n)
            ASSERT_NEAR(out[n], standard[n], 1e-6) << "sample " << n;
        for (std::size_t n = 0; n < fade; ++n)
        {
            const double gain = 1.0 - static_cast<double>(n + 1) / static_cast<double>(fade);
            ASSERT_NEAR(out[first + n], standard[first + n] * gain, 1e-6) << "sample " << first + n;
        }
        // The fade-in waits for the new path's output, its latency.
        const auto quiet = static_cast<std::size_t>(processor.getLatencySamples());
        for (std::size_t n = first + fade; n < out.size(); ++n)
        {
            const auto since = n - first - fade;
            const double gain =
                since < quiet
                    ? 0.0
                    : std::min(1.0, static_cast<double>(since - quiet + 1) / static_cast<double>(fade));
            ASSERT_NEAR(out[n], high[since] * gain, 1e-6) << "sample " << n;
        }
    }
    EXPECT_GT(highest, 0.4);
}

// Playing live, the audio thread never tells the host of a new latency (hosts take that only from the
// message thread): the new path plays at once, and the host hears of it when the message thread looks.
TEST(AudioPath, LiveTheNewLatencyWaitsForTheMessageThread)
{
    AmberslopeAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock(buffer, midi);
    setPlain(processor, "quality", 1.0f);
    for (int block = 0; block < 8; ++block)
        processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getPreparedQuality(), hesko::control_profile::Quality::high);
    EXPECT_EQ(processor.getLatencySamples(), 6);
    EXPECT_TRUE(processor.reportPlayingLatency());
    EXPECT_EQ(processor.getLatencySamples(), 104);
}
} // namespace
