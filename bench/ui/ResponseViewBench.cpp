// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// What the response view costs the message thread on a setting change and on a resize, against the
// strip it succeeds, measured side by side in one run.
#include "ui/ResponseCurve.h"
#include "ui/ResponseView.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <optional>

namespace
{
using hesko::dsp::ProgramEqParameters;

void responseViewCost(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Dual with two different settings: two curves, each recompiled on every change.
    ProgramEqParameters first, second;
    first.highBoostFrequency = hesko::dsp::HighBoostFrequency::khz3;
    second.lowAtten = 5.0f;
    const auto firstSetting = [&first] { return first; };
    const auto secondSetting = [&second] { return std::optional(second); };
    ResponseCurve strip(firstSetting, secondSetting);
    strip.setSize(280, 50);
    ResponseView view(firstSetting, secondSetting);
    view.setSize(2000, 600);
    juce::Image image(juce::Image::ARGB, 2000, 600, true);

    // Seconds spent: the strip's change, the view's change, the view's resize, the view's paint.
    std::array<double, 4> seconds{};
    const auto timed = [&seconds](std::size_t index, auto&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds[index] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    int k = 0;
    for (auto _ : state)
    {
        ++k;
        first.highBoost = static_cast<float>(k % 10);
        second.lowAtten = static_cast<float>(k % 7);
        timed(0, [&] { strip.refresh(); });
        timed(1, [&] { view.refresh(); });
        timed(2, [&] { view.setSize(k % 2 == 0 ? 2000 : 1998, 600); });
        timed(3,
              [&]
              {
                  juce::Graphics g(image);
                  view.paintEntireComponent(g, false);
              });
    }
    const double n = static_cast<double>(k);
    state.counters["strip_change_ms"] = 1000.0 * seconds[0] / n;
    state.counters["view_change_ms"] = 1000.0 * seconds[1] / n;
    state.counters["view_resize_ms"] = 1000.0 * seconds[2] / n;
    state.counters["view_paint_ms"] = 1000.0 * seconds[3] / n;
    state.counters["change_view_vs_strip"] = seconds[1] / seconds[0];
    state.counters["resize_vs_strip_change"] = seconds[2] / seconds[0];
}
BENCHMARK(responseViewCost)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
