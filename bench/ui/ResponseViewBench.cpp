// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// What the response view costs the message thread: a setting change and a resize at a large size, and
// painting it at 100 % as the panel does 30 times a second (grid, both curves; the analyser behind
// them is measured on its own, analyserPaint).
#include "plugin/PluginEditor.h"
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
    ResponseView view(firstSetting, secondSetting);
    view.setSize(2000, 600);
    using Editor = AmberslopeAudioProcessorEditor;
    ResponseView atHundred(firstSetting, secondSetting);
    atHundred.setSize(Editor::viewWidth, Editor::viewHeight);
    juce::Image image(juce::Image::ARGB, Editor::viewWidth, Editor::viewHeight, true);

    // Seconds spent: the view's change at 2000 px, its resize there, and its paint at 100 %.
    std::array<double, 3> seconds{};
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
        timed(0, [&] { view.refresh(); });
        timed(1, [&] { view.setSize(k % 2 == 0 ? 2000 : 1998, 600); });
        atHundred.refresh();
        timed(2,
              [&]
              {
                  juce::Graphics g(image);
                  atHundred.paintEntireComponent(g, false);
              });
    }
    const double n = static_cast<double>(k);
    state.counters["view_change_ms"] = 1000.0 * seconds[0] / n;
    state.counters["view_resize_ms"] = 1000.0 * seconds[1] / n;
    state.counters["paint_ms_at_100"] = 1000.0 * seconds[2] / n;
    state.counters["core_share_at_30fps"] = 30.0 * seconds[2] / n;
}
BENCHMARK(responseViewCost)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
