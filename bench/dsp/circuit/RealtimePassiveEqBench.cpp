// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/RealtimePassiveEq.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace hesko::dsp;

// One full build: component values, network, factorisation and state-space extraction.
void passiveEqPrepare(benchmark::State& state)
{
    circuit::RealtimePassiveEq eq;
    ProgramEqParameters p{LowFrequency::hz60,        7.0f, 3.0f, HighBoostFrequency::khz12, 6.0f, 4.0f,
                          HighAttenFrequency::khz10, 2.0f};
    float toggle = 0.0f;
    for (auto _ : state)
    {
        p.highBoost = 6.0f + toggle;
        toggle = 0.5f - toggle;
        eq.prepare(192000.0, p);
        benchmark::DoNotOptimize(eq.getCircuit().getDirectGain());
    }
}
BENCHMARK(passiveEqPrepare);

// What Auto Gain adds to each compilation: the pink-noise loudness change from the exact response.
void passiveEqLoudness(benchmark::State& state)
{
    circuit::RealtimePassiveEq eq;
    eq.prepare(192000.0, {LowFrequency::hz60, 7.0f, 3.0f, HighBoostFrequency::khz12, 6.0f, 4.0f,
                          HighAttenFrequency::khz10, 2.0f});
    for (auto _ : state)
        benchmark::DoNotOptimize(circuit::pinkNoiseLoudnessChangeDb(eq.getCircuit()));
}
BENCHMARK(passiveEqLoudness)->Unit(benchmark::kMicrosecond);
} // namespace
