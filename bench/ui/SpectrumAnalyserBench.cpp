// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// What the analyser costs the message thread, as a share of one core at the view's 30 frames a second:
// painting it, and analysing what the audio thread handed over in a frame's time.
#include "plugin/PluginEditor.h"
#include "ui/ResponseView.h"
#include "ui/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace
{
using Stream = SpectrumAnalyser::Stream;
using Editor = AmberslopeAudioProcessorEditor;
constexpr double framesPerSecond = 30.0;

// Something like music in both streams: noise falling towards the top with a few tones over it, the
// output brighter and louder than the input.
struct Feeder
{
    explicit Feeder(double hostRate) : rate(hostRate) {}

    double rate;
    std::mt19937 random{7};
    std::normal_distribution<float> noise{0.0f, 0.1f};
    float lowPassed[2] = {};
    std::size_t at = 0;
    std::vector<float> samples[2];

    void frame(hesko::audio::SpectrumTap& tap)
    {
        const auto length = static_cast<std::size_t>(rate / framesPerSecond);
        for (std::size_t s = 0; s < 2; ++s)
        {
            samples[s].resize(length);
            const float keep = s == 0 ? 0.97f : 0.9f;
            for (std::size_t i = 0; i < length; ++i)
            {
                lowPassed[s] = keep * lowPassed[s] + (1.0f - keep) * noise(random);
                const double t = static_cast<double>(at + i) / rate;
                samples[s][i] =
                    lowPassed[s] + static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 110.0 * t) +
                                                      0.03 * std::sin(2.0 * std::numbers::pi * 2500.0 * t));
            }
            const float* channels[] = {samples[s].data()};
            tap.write(s == 0 ? Stream::pre : Stream::post,
                      hesko::dsp::AudioBlockView<const float>{channels, 1, length});
        }
        at += length;
    }
};

benchmark::Counter coreShareAt30fps()
{
    // Seconds per frame, times 30 frames.
    return benchmark::Counter(1.0 / framesPerSecond,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// An analyser showing both spectra of two seconds of the feeder at 48 kHz.
struct Showing
{
    hesko::audio::SpectrumTap tap;
    SpectrumAnalyser analyser{tap};

    Showing()
    {
        tap.prepare();
        analyser.setSampleRate(48000.0);
        analyser.setMode(SpectrumAnalyser::Mode::both);
        Feeder feeder(48000.0);
        for (int f = 0; f < 60; ++f)
        {
            feeder.frame(tap);
            analyser.update(1.0 / framesPerSecond);
        }
    }
};

// Both spectra and the peak line painted over a plot the size of the panel's response view at 100 %.
void analyserPaint(benchmark::State& state)
{
    Showing showing;
    auto& analyser = showing.analyser;
    juce::Image image(juce::Image::ARGB, Editor::viewWidth, Editor::viewHeight, true);
    PlotAxes axes;
    axes.area = image.getBounds().toFloat();
    juce::Graphics g(image);
    for (auto _ : state)
    {
        analyser.paintLayer(g, axes);
        benchmark::DoNotOptimize(image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2));
    }
    state.counters["core_share_at_30fps"] = coreShareAt30fps();
}
BENCHMARK(analyserPaint)->Unit(benchmark::kMicrosecond);

// A frame of the response view as the panel paints it 30 times a second while the analyser runs: the
// plot (the region the analyser repaints; the view is opaque, so nothing behind it is drawn), with its
// ground and grid, both spectra with the peak line and two curves; at 100 % and 200 %.
void analyserFrame(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Showing showing;
    auto& analyser = showing.analyser;
    hesko::dsp::ProgramEqParameters first, second;
    first.highBoost = 6.0f;
    second.lowAtten = 5.0f;
    ResponseView view([first] { return first; }, [second] { return std::optional(second); });
    view.setSize(Editor::viewWidth, Editor::viewHeight);
    view.setBackdrop(&analyser);
    for (int i = 0; i < 200 && view.curvePointCount() == 0; ++i)
    {
        juce::Thread::sleep(5);
        view.refresh();
    }
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    juce::Image image(juce::Image::ARGB, juce::roundToInt(Editor::viewWidth * zoom),
                      juce::roundToInt(Editor::viewHeight * zoom), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(zoom));
    g.reduceClipRegion(view.getAxes().area.getSmallestIntegerContainer());
    for (auto _ : state)
    {
        view.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2));
    }
    state.counters["core_share_at_30fps"] = coreShareAt30fps();
}
BENCHMARK(analyserFrame)->ArgName("zoom")->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// One frame's worth of both streams analysed (the transforms, the bands, the peak lines), at the host
// rate given; the audio thread's writing is off the clock.
void analyserUpdate(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    hesko::audio::SpectrumTap tap;
    tap.prepare();
    SpectrumAnalyser analyser(tap);
    analyser.setSampleRate(rate);
    analyser.setMode(SpectrumAnalyser::Mode::both);
    Feeder feeder(rate);
    for (auto _ : state)
    {
        state.PauseTiming();
        feeder.frame(tap);
        state.ResumeTiming();
        analyser.update(1.0 / framesPerSecond);
    }
    state.counters["core_share_at_30fps"] = coreShareAt30fps();
    state.counters["transform_size"] = analyser.getTransformSize();
}
BENCHMARK(analyserUpdate)
    ->ArgName("rate")
    ->Arg(48000)
    ->Arg(96000)
    ->Arg(192000)
    ->Unit(benchmark::kMicrosecond);
} // namespace
