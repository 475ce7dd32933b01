// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Real-time factor of processBlock (audio seconds per processing second) and the cost of each stage.
#include "SideBySide.h"
#include "dsp/Oversampler.h"
#include "dsp/OversamplerDesign.h"
#include "plugin/PluginProcessor.h"
#include "state/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void setPlain(AmberslopeAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Arguments: host rate, channels, fading (0/1), noise (0/1).
void processBlockRealtimeFactor(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = static_cast<double>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const bool fading = state.range(2) != 0;

    AmberslopeAudioProcessor processor;
    processor.setPlayConfigDetails(channels, channels, rate, blockSize);
    setPlain(processor, "lowBoost", 6.0f);
    setPlain(processor, "highBoost", 4.0f);
    setPlain(processor, "analogNoise", state.range(3) != 0 ? 1.0f : 0.0f);
    processor.prepareToPlay(rate, blockSize);

    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(ch, i, 0.3f * std::sin(0.05f * static_cast<float>(i + ch)));
    processor.processBlock(buffer, midi);

    int k = 0;
    for (auto _ : state)
    {
        if (fading)
        {
            // A new circuit waits in the queue, so this block starts (and mostly runs) a 5 ms fade.
            state.PauseTiming();
            const auto applied = processor.getCircuitHealth().requestedSequence;
            setPlain(processor, "lowBoost", static_cast<float>(k++ % 2 == 0 ? 7 : 6));
            processor.updateDspParameters();
            while (processor.getCircuitHealth().requestedSequence == applied)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(4)); // the worker compiles
            state.ResumeTiming();
        }
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["realtime_x"] =
        benchmark::Counter(blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["factor"] = static_cast<double>(processor.getOversamplingFactor());
}

void processBlockArguments(benchmark::internal::Benchmark* b)
{
    for (int rate : {44100, 48000, 96000})
        for (int channels : {2, 1})
            for (int fading : {0, 1})
                for (int noise : {0, 1})
                    b->Args({rate, channels, fading, noise});
    b->ArgNames({"rate", "ch", "fading", "noise"});
}
BENCHMARK(processBlockRealtimeFactor)->Apply(processBlockArguments)->Unit(benchmark::kMicrosecond);

// Standard against High and Auto (Quality; Auto played live), stereo, steady: real-time factors
// measured in one run.
void processBlockQuality(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = static_cast<double>(state.range(0));
    AmberslopeAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, rate, blockSize);
    setPlain(processor, "lowBoost", 6.0f);
    setPlain(processor, "highBoost", 4.0f);
    setPlain(processor, "quality", static_cast<float>(state.range(1)));
    processor.prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(ch, i, 0.3f * std::sin(0.05f * static_cast<float>(i + ch)));
    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["realtime_x"] =
        benchmark::Counter(blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["factor"] = static_cast<double>(processor.getOversamplingFactor());
}
BENCHMARK(processBlockQuality)
    ->ArgNames({"rate", "quality"})
    ->Args({48000, 0})
    ->Args({48000, 1})
    ->Args({48000, 2})
    ->Args({44100, 0})
    ->Args({44100, 1})
    ->Unit(benchmark::kMicrosecond);

// Cost ratios measured side by side in one run (each iteration processes one block through every
// instance in turn). Stereo Mode: Dual and Mid/Side against Stereo (two settings, each channel its own
// circuit), and a mono track against a stereo one, at 48 kHz, Standard quality, steady.
using hesko::bench::SideBySide;

struct Instance
{
    AmberslopeAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    Instance(int channels, float mode, float mix = 100.0f, float quality = 0.0f)
    {
        processor.setPlayConfigDetails(channels, channels, 48000.0, blockSize);
        setPlain(processor, "lowBoost", 6.0f);
        setPlain(processor, "highBoost", 4.0f);
        setPlain(processor, "lowBoost2", 3.0f);
        setPlain(processor, "highAtten2", 5.0f);
        setPlain(processor, "stereoMode", mode);
        setPlain(processor, "mix", mix);
        setPlain(processor, "quality", quality);
        processor.prepareToPlay(48000.0, blockSize);
        buffer.setSize(channels, blockSize);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, 0.3f * std::sin(0.05f * static_cast<float>(i + 7 * ch)));
        process();
    }
    void process()
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
};

void stereoModeCost(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Instance stereo(2, 0.0f), dual(2, 1.0f), midSide(2, 2.0f), mono(1, 0.0f), monoMidSide(1, 2.0f),
        parallel(2, 0.0f, 50.0f);
    SideBySide clock(6);
    for (auto _ : state)
    {
        clock.time(0, [&] { stereo.process(); });
        clock.time(1, [&] { dual.process(); });
        clock.time(2, [&] { midSide.process(); });
        clock.time(3, [&] { mono.process(); });
        clock.time(4, [&] { monoMidSide.process(); });
        clock.time(5, [&] { parallel.process(); });
    }
    state.counters["dual_vs_stereo"] = clock.ratio(1, 0);
    state.counters["midside_vs_stereo"] = clock.ratio(2, 0);
    state.counters["mono_vs_stereo"] = clock.ratio(3, 0);
    state.counters["mono_midside_vs_mono"] = clock.ratio(4, 3);
    // Mix 50 %: the dry share through Standard's over-sampling filters as well.
    state.counters["mix50_vs_stereo"] = clock.ratio(5, 0);
}
BENCHMARK(stereoModeCost)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// Auto played live (Standard, its output delayed to High's latency) against Standard, side by side at
// 48 kHz, stereo, steady. (High against Standard is processBlockQuality's: each measured on its own,
// since taking turns with an instance of four times the footprint costs each a cold start.)
void autoLiveCost(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Instance standard(2, 0.0f, 100.0f, 0.0f), automatic(2, 0.0f, 100.0f, 2.0f);
    SideBySide clock(2);
    for (auto _ : state)
    {
        clock.time(0, [&] { standard.process(); });
        clock.time(1, [&] { automatic.process(); });
    }
    state.counters["auto_live_vs_standard"] = clock.ratio(1, 0);
}
BENCHMARK(autoLiveCost)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// The stages alone, per 512-sample stereo host block at 48 kHz (4x: 2048 processing frames).
void stageOversampling(benchmark::State& state)
{
    hesko::dsp::Oversampler<float> oversampler;
    oversampler.prepare(hesko::dsp::OversamplerDesign::standard(48000.0), 2, static_cast<std::size_t>(blockSize));
    std::vector<std::vector<float>> buffer(2, std::vector<float>(static_cast<std::size_t>(blockSize), 0.0f));
    std::array<float*, 2> channels{buffer[0].data(), buffer[1].data()};
    std::array<const float*, 2> input{buffer[0].data(), buffer[1].data()};
    for (auto _ : state)
    {
        constexpr auto frames = static_cast<std::size_t>(blockSize);
        auto up = oversampler.processUp({input.data(), 2, frames});
        benchmark::DoNotOptimize(up.channel(0));
        oversampler.processDown({channels.data(), 2, frames});
    }
}
BENCHMARK(stageOversampling)->Unit(benchmark::kMicrosecond);

void stageEqualizer(benchmark::State& state)
{
    hesko::dsp::circuit::AutomatedPassiveEq eq;
    eq.prepare(192000.0, {hesko::dsp::LowFrequency::hz60, 6.0f, 0.0f, hesko::dsp::HighBoostFrequency::khz8,
                          4.0f, 5.0f, hesko::dsp::HighAttenFrequency::khz10, 0.0f});
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < 4 * blockSize; ++i)
        {
            const auto [l, r] = eq.processStereoSample(0.001 * i, -0.001 * i);
            sum += l + r;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(stageEqualizer)->Unit(benchmark::kMicrosecond);

void stageAmplifiers(benchmark::State& state)
{
    hesko::dsp::RealtimeMakeupAmplifier left, right;
    left.prepare(192000.0);
    right.prepare(192000.0);
    double l[64], r[64];
    for (auto _ : state)
        for (int chunk = 0; chunk < 4 * blockSize / 64; ++chunk)
        {
            for (int i = 0; i < 64; ++i)
                l[i] = r[i] = 0.2 * std::sin(0.01 * i);
            hesko::dsp::RealtimeMakeupAmplifier::processStereoBlock(left, right, l, r, 64);
            benchmark::DoNotOptimize(l);
        }
}
BENCHMARK(stageAmplifiers)->Unit(benchmark::kMicrosecond);

void stageTrim(benchmark::State& state)
{
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> trim(1.0);
    trim.reset(960);
    juce::AudioBuffer<float> buffer(2, blockSize);
    buffer.clear();
    int k = 0;
    for (auto _ : state)
    {
        trim.setTargetValue(k++ % 2 ? 2.0 : 0.5);
        for (int j = 0; j < blockSize; ++j)
        {
            const auto g = static_cast<float>(trim.getNextValue());
            buffer.getWritePointer(0)[j] *= g;
            buffer.getWritePointer(1)[j] *= g;
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}
BENCHMARK(stageTrim)->Unit(benchmark::kMicrosecond);
} // namespace
