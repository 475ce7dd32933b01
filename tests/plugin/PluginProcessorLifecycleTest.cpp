// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The processor against the threads a host really uses: its own thread for prepare, release and
// destruction, an audio thread, and JUCE's message thread, each running while the others do.
#include "../AudioTestSupport.h"
#include "JuceCompat.h"
#include "dsp/ProgramEqParameters.h"
#include "plugin/OwnedTimer.h"
#include "plugin/PluginProcessor.h"
#include "state/ParameterIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{
using hesko::test::setPlain;
using namespace std::chrono_literals;

// Runs the message loop until `done` holds (bounded).
template <typename Condition> bool dispatchUntil(Condition done, std::chrono::seconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        hesko::juce_compat::runMessagesFor(5);
    return done();
}

// A timer stopped on another thread while its callback runs: stop() waits for the callback, and no
// callback starts afterwards. The callback is held inside by a promise, so the order is forced.
TEST(OwnedTimer, StopWaitsForACallbackUnderWayAndNoneStartsAfter)
{
    std::promise<void> entered, proceed;
    auto proceedSignal = proceed.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> holding{true};
    hesko::OwnedTimer timer(
        [&]
        {
            if (holding.exchange(false))
            {
                entered.set_value();
                proceedSignal.wait();
            }
            calls.fetch_add(1);
        });
    timer.start(1);
    std::atomic<bool> stopped{false};
    std::thread host(
        [&]
        {
            entered.get_future().wait();
            timer.stop();
            stopped = true;
        });
    std::thread observer(
        [&]
        {
            // Long enough for a stop() that does not wait to return; the callback is still held.
            std::this_thread::sleep_for(100ms);
            EXPECT_FALSE(stopped.load()) << "stop() returned while the callback ran";
            proceed.set_value();
        });
    EXPECT_TRUE(dispatchUntil([&] { return stopped.load(); }));
    host.join();
    observer.join();
    const int after = calls.load();
    hesko::juce_compat::runMessagesFor(50);
    EXPECT_EQ(calls.load(), after) << "a callback after stop()";
}

// The host's thread prepares, plays with Quality moving, releases, prepares again and destroys, round
// after round, while the message thread reports latencies and another thread asks for a report too.
// Every prepare leaves a complete path: the latency a host reads matches the Quality that plays.
TEST(Lifecycle, HostCallsAndTheMessageThreadNeverOverlap)
{
    constexpr int rounds = 40;
    std::atomic<bool> finished{false};
    std::atomic<int> mismatches{0};
    std::thread host(
        [&]
        {
            const auto input = hesko::test::tone(48000.0, {211.0}, 0.3, 1024);
            for (int round = 0; round < rounds; ++round)
            {
                auto processor = std::make_unique<AmberslopeAudioProcessor>();
                std::atomic<bool> reporting{true};
                std::thread reporter(
                    [&]
                    {
                        while (reporting.load())
                            processor->reportPlayingLatency();
                    });
                for (const double rate : {48000.0, 96000.0})
                {
                    processor->prepareToPlay(rate, 128);
                    setPlain(*processor, "quality", round % 2 == 0 ? 1.0f : 0.0f);
                    hesko::test::render<float>(*processor, input, 2, 128);
                    processor->releaseResources();
                    processor->prepareToPlay(rate, 64);
                    const bool high =
                        processor->getPreparedQuality() == hesko::control_profile::Quality::high;
                    if ((processor->getLatencySamples() > 20) != high)
                        mismatches.fetch_add(1);
                    hesko::test::render<float>(*processor, input, 2, 64);
                }
                reporting = false;
                reporter.join();
                processor.reset(); // destroyed on the host's thread while the message thread runs
            }
            finished = true;
        });
    EXPECT_TRUE(dispatchUntil([&] { return finished.load(); }, 300s));
    host.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// A/B, a program and a user preset reach the audio path as one setting: an audio thread playing
// 32-sample blocks meanwhile only ever plays one of the two settings, never a mixture.
TEST(WholeSettings, ARecallNeverReachesTheAudioPathHalfApplied)
{
    namespace ids = hesko::parameter_ids;
    AmberslopeAudioProcessor processor;
    processor.prepareToPlay(48000.0, 32);
    // Two settings that differ in every EQ control, and programs 1 and 2 as the host's list has them.
    hesko::PlainParameterValues a = processor.getCurrentSetting();
    hesko::PlainParameterValues b = a;
    const auto set = [](hesko::PlainParameterValues& v, const char* id, float value)
    { v[static_cast<std::size_t>(hesko::test::parameterIndex(id))] = value; };
    set(a, ids::lowFrequency, 0), set(b, ids::lowFrequency, 3);
    set(a, ids::lowBoost, 2), set(b, ids::lowBoost, 8);
    set(a, ids::lowAtten, 1), set(b, ids::lowAtten, 6);
    set(a, ids::highBoostFrequency, 1), set(b, ids::highBoostFrequency, 5);
    set(a, ids::highBoost, 3), set(b, ids::highBoost, 7);
    set(a, ids::highBandwidth, 2), set(b, ids::highBandwidth, 9);
    set(a, ids::highAttenFrequency, 0), set(b, ids::highAttenFrequency, 2);
    set(a, ids::highAtten, 4), set(b, ids::highAtten, 1);

    const struct
    {
        const char* name;
        std::function<void(int)> recall;
        hesko::PlainParameterValues first, second;
    } recalls[] = {
        {"A/B", [&](int) { processor.switchCompare(); }, a, b},
        {"user preset", [&](int n) { processor.recallSetting(n % 2 == 0 ? b : a, "mine"); }, a, b},
        {"program", [&](int n) { processor.setCurrentProgram(n % 2 == 0 ? 2 : 1); }, {}, {}},
    };
    for (const auto& r : recalls)
    {
        SCOPED_TRACE(r.name);
        hesko::dsp::ProgramEqParameters first, second;
        if (juce::String(r.name) == "program")
        {
            processor.setCurrentProgram(2);
            second = processor.requestedEqualizer();
            processor.setCurrentProgram(1);
            first = processor.requestedEqualizer();
        }
        else
        {
            processor.recallSetting(r.second, "B");
            processor.copyToOtherCompareSetting();
            processor.recallSetting(r.first, "A");
            first = hesko::mapParameters(r.first).equalizer;
            second = hesko::mapParameters(r.second).equalizer;
        }
        ASSERT_FALSE(hesko::dsp::sameParameters(first, second));

        // The audio path takes the first setting before the recalls start.
        hesko::test::render<float>(processor, std::vector<float>(32), 2, 32);
        std::atomic<bool> done{false};
        std::atomic<int> blocks{0}, mixtures{0};
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> buffer(2, 32);
                juce::MidiBuffer midi;
                while (!done.load())
                {
                    buffer.clear();
                    processor.processBlock(buffer, midi);
                    const auto& playing = processor.getPlayingSetting().equalizer;
                    if (!hesko::dsp::sameParameters(playing, first) &&
                        !hesko::dsp::sameParameters(playing, second))
                        mixtures.fetch_add(1);
                    blocks.fetch_add(1);
                }
            });
        for (int n = 0; n < 2000; ++n)
            r.recall(n);
        done = true;
        audio.join();
        EXPECT_EQ(mixtures.load(), 0) << "of " << blocks.load() << " blocks";
        std::cout << r.name << ": " << mixtures.load() << " mixtures in " << blocks.load() << " blocks\n";
    }
}
} // namespace
