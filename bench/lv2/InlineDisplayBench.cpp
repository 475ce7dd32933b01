// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// What the LV2's inline display costs the host's drawing thread: the built plug-in, loaded as a host
// loads it, redrawn at a mixer strip's size after each setting change (Ardour redraws at most at its
// screen's rate; 30 a second is counted).
#include "lv2/Lv2InlineDisplay.h"
#include "lv2/Lv2PortLayout.h"
#include "state/ParameterTable.h"

#include <lv2/urid/urid.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

namespace
{
struct Map
{
    std::vector<std::string> uris;
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<Map*>(handle);
        for (std::size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return static_cast<LV2_URID>(i + 1);
        self.uris.emplace_back(uri);
        return static_cast<LV2_URID>(self.uris.size());
    }
};

void inlineDisplayRedraw(benchmark::State& state)
{
    using namespace hesko::lv2;
    void* library = dlopen(AMBERSLOPE_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        state.SkipWithError("the LV2 binary did not load");
        return;
    }
    using Entry = const LV2_Descriptor* (*)(uint32_t);
    const auto* descriptor = reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor"))(0);
    Map urids;
    LV2_URID_Map map{&urids, Map::map};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    LV2_Handle plugin = descriptor->instantiate(descriptor, 48000.0, AMBERSLOPE_LV2_BUNDLE, features);
    constexpr std::uint32_t frames = 64;
    std::array<std::vector<float>, audioPortCount> audio;
    for (std::uint32_t port = 0; port < audioPortCount; ++port)
    {
        audio[port].assign(frames, 0.0f);
        descriptor->connect_port(plugin, port, audio[port].data());
    }
    std::array<float, parameterPortCount> controls{};
    for (std::size_t p = 0; p < parameterPortCount; ++p)
    {
        controls[p] = hesko::parameters::table[p].defaultValue;
        descriptor->connect_port(plugin, firstParameterPort + static_cast<std::uint32_t>(p), &controls[p]);
    }
    // Mid/Side: two curves.
    controls[hesko::parameters::indexOf("stereoMode")] = 2.0f;
    const auto lowBoost = hesko::parameters::indexOf("lowBoost");
    const auto highBoost2 = hesko::parameters::indexOf("highBoost2");
    const auto* display = static_cast<const HeskoLv2InlineDisplayInterface*>(
        descriptor->extension_data(HESKO_LV2_INLINE_DISPLAY_INTERFACE));

    double seconds = 0.0;
    int k = 0;
    for (auto _ : state)
    {
        ++k;
        controls[lowBoost] = static_cast<float>(k % 10);
        controls[highBoost2] = static_cast<float>(k % 7);
        descriptor->run(plugin, frames);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(display->render(plugin, 100, 50));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double n = static_cast<double>(k);
    state.counters["redraw_ms_100x50"] = 1000.0 * seconds / n;
    state.counters["core_share_at_30_redraws"] = 30.0 * seconds / n;
    descriptor->cleanup(plugin);
    // The plug-in's JUCE stays loaded to the end of the process, as in a host.
}
BENCHMARK(inlineDisplayRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
