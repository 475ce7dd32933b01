// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// What the analyser costs the audio thread: the signal path's block with its tap fed against the same
// path with the analyser off.
#include "audio/SignalPath.h"

#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
using Stream = hesko::audio::SpectrumTap::Stream;
constexpr int blockSize = 512;
constexpr double rate = 48000.0;

struct Path
{
    hesko::SignalPath path;
    hesko::DspSettings setting;
    std::vector<std::vector<float>> buffer;
    std::array<float*, 2> pointers{};
    std::vector<float> drained = std::vector<float>(hesko::audio::SpectrumTap::capacity);

    explicit Path(bool analysed) : buffer(2, std::vector<float>(blockSize))
    {
        setting.equalizer.lowBoost = 6.0f;
        setting.equalizer.highBoost = 4.0f;
        path.prepare(rate, 2, blockSize, setting, {});
        path.spectrumTap().setFeeding(Stream::pre, analysed);
        path.spectrumTap().setFeeding(Stream::post, analysed);
        pointers = {buffer[0].data(), buffer[1].data()};
    }
    void process(std::size_t block)
    {
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < blockSize; ++i)
                buffer[ch][i] = static_cast<float>(
                    0.3 * std::sin(0.05 * static_cast<double>(block * blockSize + i + 7 * ch)));
        path.setSetting(setting, {});
        path.process({pointers.data(), 2, blockSize}, 2, false, false);
        benchmark::DoNotOptimize(buffer[0].data());
    }
    // The display's side, off the clock: the rings emptied as its timer would.
    void drain()
    {
        for (const auto stream : {Stream::pre, Stream::post})
            path.spectrumTap().read(stream, drained.data(), drained.size());
    }
};

// Stereo, 512-sample blocks at 48 kHz, Standard quality: both streams fed (and read) against none.
void analyserCost(benchmark::State& state)
{
    Path off(false), on(true);
    hesko::bench::SideBySide clock(2);
    std::size_t block = 0;
    for (auto _ : state)
    {
        // Turn about, so that neither always runs with the other's data warm in the cache.
        if (block % 2 == 0)
        {
            clock.time(0, [&] { off.process(block); });
            clock.time(1, [&] { on.process(block); });
        }
        else
        {
            clock.time(1, [&] { on.process(block); });
            clock.time(0, [&] { off.process(block); });
        }
        on.drain();
        ++block;
    }
    state.counters["on_vs_off"] = clock.ratio(1, 0);
    state.counters["dropped"] = static_cast<double>(on.path.spectrumTap().droppedSamples(Stream::post));
}
BENCHMARK(analyserCost)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
} // namespace
