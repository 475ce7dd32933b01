// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "dsp/RealtimeMakeupAmplifier.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using hesko::dsp::RealtimeMakeupAmplifier;
// Each block holds 2048 frames, which at 192 kHz is about 10.7 ms of audio.
constexpr std::size_t blockLength = 2048;

// A 1 kHz sine at 0.8 amplitude, sampled at 192 kHz: 192 samples per cycle, so a block holds about
// 10.7 cycles. The phase argument lets the right channel (phase 1.0 rad) differ from the left.
std::vector<double> tone(double phase)
{
    std::vector<double> x(blockLength);
    for (std::size_t n = 0; n < blockLength; ++n)
        x[n] = 0.8 * std::sin(2.0 * 3.141592653589793 * 1000.0 * static_cast<double>(n) / 192000.0 + phase);
    return x;
}

// Each amplifier is prepared at 192 kHz with its own noise seed. Seeds 1 and 2 give the left and
// right amplifiers different noise streams when noise is enabled.
RealtimeMakeupAmplifier amplifier(bool noise, std::uint32_t seed)
{
    RealtimeMakeupAmplifier amp;
    amp.prepare(192000.0);
    amp.setNoiseSeed(seed);
    amp.setAnalogNoiseEnabled(noise);
    return amp;
}

// kIsIterationInvariantRate multiplies 2048 by the iteration count and divides by elapsed time,
// giving frames per second; kInvert turns that into seconds per item. For example, 2048 frames in
// 20 µs reads as about 9.8 ns per frame.
benchmark::Counter perItem()
{
    return benchmark::Counter(static_cast<double>(blockLength),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void amplifierMono(benchmark::State& state)
{
    auto amp = amplifier(state.range(0) != 0, 1);
    const auto x = tone(0.0);
    for (auto _ : state)
    {
        double sum = 0.0;
        // Summing the outputs into a value passed to DoNotOptimize keeps the compiler from
        // discarding the per-sample calls.
        for (double v : x)
            sum += amp.processSample(v);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_sample"] = perItem();
}

void amplifierStereoFrame(benchmark::State& state)
{
    auto left = amplifier(state.range(0) != 0, 1);
    auto right = amplifier(state.range(0) != 0, 2);
    const auto l = tone(0.0), r = tone(1.0);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (std::size_t n = 0; n < blockLength; ++n)
        {
            const auto [a, b] = RealtimeMakeupAmplifier::processStereoSample(left, right, l[n], r[n]);
            sum += a + b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_frame"] = perItem();
}

// Arguments: noise (0/1), and the literal formulas (1) instead of the solve the audio path runs (0).
void amplifierStereoBlock(benchmark::State& state)
{
    auto left = amplifier(state.range(0) != 0, 1);
    auto right = amplifier(state.range(0) != 0, 2);
    const bool literal = state.range(1) != 0;
    const auto l = tone(0.0), r = tone(1.0);
    // The block calls work in place, so bl and br are refilled from the tone before every
    // iteration. Otherwise each block would process the previous block's output.
    auto bl = l, br = r;
    for (auto _ : state)
    {
        bl = l;
        br = r;
        if (literal)
            RealtimeMakeupAmplifier::processStereoBlockLiteral(left, right, bl.data(), br.data(),
                                                               blockLength);
        else
            RealtimeMakeupAmplifier::processStereoBlock(left, right, bl.data(), br.data(), blockLength);
        benchmark::DoNotOptimize(bl.data());
    }
    state.counters["per_frame"] = perItem();
}

// The stereo pair against the literal formulas in one run, alternating block by block so that both
// see the same machine: `fast_over_literal` is the ratio of their times per frame.
void amplifierStereoBlockSpeedUp(benchmark::State& state)
{
    auto fastLeft = amplifier(false, 1), fastRight = amplifier(false, 2);
    auto literalLeft = amplifier(false, 1), literalRight = amplifier(false, 2);
    const auto l = tone(0.0), r = tone(1.0);
    auto bl = l, br = r;
    using Clock = std::chrono::steady_clock;
    // The fast and literal runs are timed apart with steady_clock, because the benchmark's own
    // timer covers both.
    Clock::duration fast{}, literal{};
    for (auto _ : state)
    {
        bl = l;
        br = r;
        auto started = Clock::now();
        RealtimeMakeupAmplifier::processStereoBlock(fastLeft, fastRight, bl.data(), br.data(), blockLength);
        benchmark::DoNotOptimize(bl.data());
        fast += Clock::now() - started;
        bl = l;
        br = r;
        started = Clock::now();
        RealtimeMakeupAmplifier::processStereoBlockLiteral(literalLeft, literalRight, bl.data(), br.data(),
                                                           blockLength);
        benchmark::DoNotOptimize(bl.data());
        literal += Clock::now() - started;
    }
    // A value below 1 means the block solve is faster than the literal formulas. Both pairs have
    // noise off and the same seeds, so they start alike and process the same input.
    state.counters["fast_over_literal"] =
        std::chrono::duration<double>(fast).count() / std::chrono::duration<double>(literal).count();
}

BENCHMARK(amplifierMono)->ArgName("noise")->Arg(0)->Arg(1);
BENCHMARK(amplifierStereoFrame)->ArgName("noise")->Arg(0)->Arg(1);
// ArgsProduct registers all four noise × literal combinations.
BENCHMARK(amplifierStereoBlock)->ArgNames({"noise", "literal"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(amplifierStereoBlockSpeedUp);
} // namespace
