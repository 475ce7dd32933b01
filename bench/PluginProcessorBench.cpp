// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Real-time factor of processBlock (audio seconds per processing second) and the cost of each stage.
#include "SideBySide.h"
#include "dsp/Oversampler.h"
#include "dsp/OversamplerDesign.h"
#include "dsp/circuit/AutomatedPassiveEq.h"
#include "dsp/circuit/PassiveCompilationWorker.h"
#include "plugin/PluginProcessor.h"
#include "state/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace ids = hesko::parameter_ids;
constexpr int blockSize = 512;

void setPlain(AmberslopeAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// A block of program, given afresh before every call: processBlock works in place, and a benchmark that
// fed each block's output back in would measure a signal driven up to the valve stage's hardest limit
// (its input past +20 dBFS), not a mix.
struct Program
{
    juce::AudioBuffer<float> source;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    Program(int channels, int spread = 1) : source(channels, blockSize), buffer(channels, blockSize)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                source.setSample(ch, i, 0.3f * std::sin(0.05f * static_cast<float>(i + spread * ch)));
    }
    void through(AmberslopeAudioProcessor& processor)
    {
        buffer.makeCopyOf(source, true);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
};

// The yardstick the real-time factors are given against: the linear part alone (Standard's over-samplers
// and one stereo passive EQ at 4 x 48 kHz) over the same block, timed in the same run, so that a ratio
// holds on a busy machine. Fixed: it runs no valve stage.
struct LinearPart
{
    hesko::dsp::Oversampler<float> oversampler;
    hesko::dsp::circuit::AutomatedPassiveEq eq;
    std::vector<std::vector<float>> buffer;

    LinearPart() : buffer(2, std::vector<float>(static_cast<std::size_t>(blockSize)))
    {
        oversampler.prepare(hesko::dsp::OversamplerDesign::standard(48000.0), 2,
                            static_cast<std::size_t>(blockSize));
        eq.prepare(192000.0,
                   {hesko::dsp::LowFrequency::hz60, 6.0f, 0.0f, hesko::dsp::HighBoostFrequency::khz8, 4.0f,
                    5.0f, hesko::dsp::HighAttenFrequency::khz10, 0.0f});
    }
    void process()
    {
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < buffer[ch].size(); ++i)
                buffer[ch][i] = 0.3f * std::sin(0.05f * static_cast<float>(i + ch));
        std::array<float*, 2> channels{buffer[0].data(), buffer[1].data()};
        std::array<const float*, 2> input{buffer[0].data(), buffer[1].data()};
        constexpr auto frames = static_cast<std::size_t>(blockSize);
        auto up = oversampler.processUp({input.data(), 2, frames});
        for (std::size_t i = 0; i < up.numSamples; ++i)
        {
            const auto [l, r] = eq.processStereoSample(up.channel(0)[i], up.channel(1)[i]);
            up.channel(0)[i] = static_cast<float>(l);
            up.channel(1)[i] = static_cast<float>(r);
        }
        oversampler.processDown({channels.data(), 2, frames});
        benchmark::DoNotOptimize(buffer[0].data());
    }
};

// Real-time factors from side-by-side totals: audio seconds per processing second.
void reportAgainstYardstick(benchmark::State& state, const hesko::bench::SideBySide& clock, double rate)
{
    const double audio = static_cast<double>(state.iterations()) * blockSize / rate;
    const double measured = audio / clock.total(0), yardstick = audio / clock.total(1);
    state.counters["realtime_x"] = measured;
    state.counters["yardstick_x"] = yardstick;
    state.counters["vs_yardstick"] = measured / yardstick;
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
    setPlain(processor, ids::lowBoost, 6.0f);
    setPlain(processor, ids::highBoost, 4.0f);
    setPlain(processor, ids::analogNoise, state.range(3) != 0 ? 1.0f : 0.0f);
    processor.prepareToPlay(rate, blockSize);

    Program program(channels);
    program.through(processor);

    int k = 0;
    for (auto _ : state)
    {
        if (fading)
        {
            // A new circuit waits in the queue, so this block starts (and mostly runs) a 5 ms fade.
            state.PauseTiming();
            const auto applied = processor.getCircuitHealth().requestedSequence;
            setPlain(processor, ids::lowBoost, static_cast<float>(k++ % 2 == 0 ? 7 : 6));
            processor.updateDspParameters();
            while (processor.getCircuitHealth().requestedSequence == applied)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(4)); // the worker compiles
            state.ResumeTiming();
        }
        program.through(processor);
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

// Standard, High and Auto (Quality; Auto played live), stereo, steady: real-time factors, each beside the
// yardstick in the same run.
void processBlockQuality(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = static_cast<double>(state.range(0));
    AmberslopeAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, rate, blockSize);
    setPlain(processor, ids::lowBoost, 6.0f);
    setPlain(processor, ids::highBoost, 4.0f);
    setPlain(processor, ids::quality, static_cast<float>(state.range(1)));
    processor.prepareToPlay(rate, blockSize);
    Program program(2);
    LinearPart linear;
    hesko::bench::SideBySide clock(2);
    for (auto _ : state)
    {
        clock.time(0, [&] { program.through(processor); });
        clock.time(1, [&] { linear.process(); });
    }
    reportAgainstYardstick(state, clock, rate);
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
    Program program;

    Instance(int channels, float mode, float mix = 100.0f, float quality = 0.0f) : program(channels, 7)
    {
        processor.setPlayConfigDetails(channels, channels, 48000.0, blockSize);
        setPlain(processor, ids::lowBoost, 6.0f);
        setPlain(processor, ids::highBoost, 4.0f);
        setPlain(processor, ids::lowBoost2, 3.0f);
        setPlain(processor, ids::highAtten2, 5.0f);
        setPlain(processor, ids::stereoMode, mode);
        setPlain(processor, ids::mix, mix);
        setPlain(processor, ids::quality, quality);
        processor.prepareToPlay(48000.0, blockSize);
        process();
    }
    void process() { program.through(processor); }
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
    oversampler.prepare(hesko::dsp::OversamplerDesign::standard(48000.0), 2,
                        static_cast<std::size_t>(blockSize));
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
    // A tone computed once (the sine's own cost is not the stage's), through in 64-frame pieces.
    constexpr std::size_t frames = 4 * blockSize;
    std::vector<double> tone(frames), l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i)
        tone[i] = 0.2 * std::sin(0.01 * static_cast<double>(i));
    for (auto _ : state)
    {
        l = tone;
        r = tone;
        for (std::size_t start = 0; start < frames; start += 64)
            hesko::dsp::RealtimeMakeupAmplifier::processStereoBlock(left, right, l.data() + start,
                                                                    r.data() + start, 64);
        benchmark::DoNotOptimize(l.data());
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

namespace
{
// Resident memory of the process, in bytes (Linux; 0 elsewhere).
double residentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
        return 0.0;
    long pages = 0, resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &pages, &resident);
    std::fclose(file);
    return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
}

// What a session of many instances costs while they wait: 32 instances loaded and prepared (48 kHz,
// 512-sample blocks, stereo, Standard, the editor closed), each having played one block of silence.
// `mb_per_instance` is the growth of the resident size over the 32, per instance;
// `load_prepare_ms` the median of constructing and preparing one; `worker_wakes_per_s` how often the
// compile worker woke while they sat prepared for half a second.
void preparedInstanceFootprint(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int count = 32;
    for (auto _ : state)
    {
        {
            // One first, so that the process's one-off costs (the worker, JUCE's singletons) are not
            // counted against the others.
            AmberslopeAudioProcessor first;
            first.prepareToPlay(48000.0, blockSize);
        }
        const double before = residentBytes();
        std::vector<std::unique_ptr<AmberslopeAudioProcessor>> instances;
        std::vector<double> milliseconds;
        juce::AudioBuffer<float> silence(2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            const auto started = std::chrono::steady_clock::now();
            auto processor = std::make_unique<AmberslopeAudioProcessor>();
            processor->setPlayConfigDetails(2, 2, 48000.0, blockSize);
            processor->prepareToPlay(48000.0, blockSize);
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                    .count());
            silence.clear();
            processor->processBlock(silence, midi);
            instances.push_back(std::move(processor));
        }
        const double after = residentBytes();
        const auto held = hesko::dsp::circuit::PassiveCompilationWorker::acquire();
        const auto& worker = *held;
        const auto wakes = worker.getWakeCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.counters["worker_wakes_per_s"] = static_cast<double>(worker.getWakeCount() - wakes) / 0.5;
        std::sort(milliseconds.begin(), milliseconds.end());
        state.counters["load_prepare_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["mb_per_instance"] = (after - before) / count / 1e6;
    }
}
BENCHMARK(preparedInstanceFootprint)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
