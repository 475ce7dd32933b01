// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope_realtime_probe clap|vst3|lv2 PLUGIN open|closed: the built plug-in played as a host plays
// it, with four parameters automated in every block, on an audio thread of its own while the host's
// main thread runs (its timers, the editor's drawing), with the editor open on $DISPLAY or closed.
// Inside the plug-in's share of each block (every call with a frame of the plug-in's binary on the
// stack) it counts heap allocations, frees and mutex locks, and prints, a line each:
//   COUNTS allocations frees locks   over the automated blocks
//   SEES allocations                 what a state save allocates inside the plug-in (the count sees in)
//   DONE
// It runs apart from the tests: a plug-in's JUCE keeps its display connection while an instance lives.
#include "ClapHost.h"
#include "JuceCompat.h"
#include "../thirdparty/X11ParentWindow.h"
#include "AudioThreadCounters.h"

#include "HostedPlugin.h"
#include "state/ParameterTable.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace counters = hesko::test::audio_thread;
using namespace std::chrono_literals;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int automatedBlocks = 380;
constexpr const char* automated[] = {"lowBoost", "highBoost", "outputGain", "mix"};

// Block `block`'s value of automated parameter `which`, as a fraction of its range: every block moves.
double automationAt(int block, std::size_t which)
{
    return 0.5 + 0.45 * std::sin(0.07 * block + 1.3 * static_cast<double>(which));
}

const hesko::parameters::Parameter& rowOf(const char* id)
{
    return *hesko::parameters::find(id);
}

// A few seconds of a host at work: `block(b)` on an audio thread paced at the block's duration, while
// this thread, the host's main thread, runs `mainThreadTurn` until the audio thread is through.
void play(const std::function<void(int)>& block, const std::function<void()>& mainThreadTurn)
{
    std::atomic<bool> finished{false};
    std::thread audio(
        [&]
        {
            const auto period = std::chrono::microseconds(static_cast<int>(1e6 * blockSize / rate));
            auto next = std::chrono::steady_clock::now();
            for (int b = 0; b < automatedBlocks; ++b)
            {
                block(b);
                next += period;
                std::this_thread::sleep_until(next);
            }
            finished = true;
        });
    while (!finished)
    {
        mainThreadTurn();
        std::this_thread::sleep_for(2ms);
    }
    audio.join();
    mainThreadTurn();
}

void report(const counters::Counts& counts, int seen)
{
    std::printf("COUNTS %d %d %d\n", counts.allocations, counts.deallocations, counts.locks);
    std::printf("SEES %d\n", seen);
}

int probeClap(const std::string& path, bool editorOpen)
{
    hesko::hosting::ClapHost host(path);
    if (!host.error().empty())
    {
        std::printf("ERROR %s\n", host.error().c_str());
        return 1;
    }
    const auto* plugin = host.plugin();
    const auto* gui = host.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    std::unique_ptr<hesko::test::X11ParentWindow> parent;
    if (editorOpen)
    {
        std::uint32_t width = 0, height = 0;
        if (gui == nullptr || !gui->create(plugin, CLAP_WINDOW_API_X11, false) ||
            !gui->get_size(plugin, &width, &height))
        {
            std::printf("ERROR no editor\n");
            return 1;
        }
        parent = std::make_unique<hesko::test::X11ParentWindow>(
            std::getenv("DISPLAY"), static_cast<int>(width), static_cast<int>(height));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent->id();
        if (!gui->set_parent(plugin, &window) || !gui->show(plugin))
        {
            std::printf("ERROR editor not shown\n");
            return 1;
        }
    }
    if (!host.activate(rate, blockSize))
    {
        std::printf("ERROR not activated\n");
        return 1;
    }
    for (int i = 0; i < 50; ++i)
    {
        host.runMainThread();
        std::this_thread::sleep_for(10ms);
    }

    const auto module = counters::executableCodeOf("Amberslope.clap");
    counters::countOnlyCallsWithin(&module, 1);
    std::vector<std::vector<float>> audio(2, std::vector<float>(blockSize));
    std::vector<hesko::hosting::ClapHost::Event> events(std::size(automated));
    counters::resetCounts();
    play(
        [&](int b)
        {
            for (std::size_t i = 0; i < std::size(automated); ++i)
            {
                const auto& row = rowOf(automated[i]);
                events[i] = {CLAP_EVENT_PARAM_VALUE, static_cast<std::uint32_t>(i * 50),
                             static_cast<clap_id>(hesko::parameters::indexOf(automated[i])),
                             row.minimum + (row.maximum - row.minimum) * automationAt(b, i)};
            }
            for (std::size_t ch = 0; ch < audio.size(); ++ch)
                for (int n = 0; n < blockSize; ++n)
                    audio[ch][static_cast<std::size_t>(n)] =
                        0.25f * std::sin(0.05f * static_cast<float>(n + ch));
            const counters::Watch watch;
            host.process(audio, events, true);
        },
        [&] { host.runMainThread(); });
    const auto counts = counters::counts();
    counters::resetCounts();
    {
        const counters::Watch watch;
        host.save();
    }
    const int seen = counters::counts().allocations;
    counters::countCallsFromEverywhere();
    report(counts, seen);
    if (editorOpen)
    {
        gui->destroy(plugin);
        host.runMainThread();
    }
    return 0;
}

int probeJuceHosted(const std::string& format, const std::string& path, bool editorOpen)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const bool lv2 = format == "lv2";
    juce::String error;
    auto hosted = hesko::hosting::HostedPlugin::load(juce::File(path), rate, blockSize, error,
                                                     lv2 ? hesko::hosting::HostedPlugin::Format::lv2
                                                         : hesko::hosting::HostedPlugin::Format::vst3);
    if (hosted.instance == nullptr)
    {
        std::printf("ERROR %s\n", error.toRawUTF8());
        return 1;
    }
    auto& plugin = *hosted.instance;
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (const auto* id : automated)
        if (auto* parameter = hesko::hosting::findParameter(plugin, id))
            parameters.push_back(parameter);
    if (parameters.size() != std::size(automated))
    {
        std::printf("ERROR parameters not found\n");
        return 1;
    }
    plugin.setPlayConfigDetails(2, 2, rate, blockSize);
    plugin.prepareToPlay(rate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<hesko::test::X11ParentWindow> parent;
    if (editorOpen)
    {
        // Embedded in a window of the host's, as a DAW shows a plug-in (the window made first: it
        // carries on after an X error, as a host's toolkit does, and an editor may meet one as it opens).
        parent = std::make_unique<hesko::test::X11ParentWindow>(std::getenv("DISPLAY"), 1200, 900);
        editor.reset(plugin.createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::printf("ERROR no editor\n");
            return 1;
        }
        editor->setVisible(true);
        editor->addToDesktop(0, reinterpret_cast<void*>(parent->id()));
    }
    hesko::juce_compat::runMessagesFor(500);

    // The plug-in's binary: the VST3's is named as the bundle, the LV2's as JUCE names it.
    const auto module = counters::executableCodeOf(lv2 ? "libAmberslope.so" : "Amberslope.so");
    if (module.begin == 0)
    {
        std::printf("ERROR the plug-in's binary is not mapped\n");
        return 1;
    }
    counters::countOnlyCallsWithin(&module, 1);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    counters::resetCounts();
    play(
        [&](int b)
        {
            // As a host's automation lane: the host's parameter set on its audio thread, heard by the
            // plug-in in the block that follows.
            for (std::size_t i = 0; i < parameters.size(); ++i)
                parameters[i]->setValue(static_cast<float>(automationAt(b, i)));
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < blockSize; ++n)
                    buffer.setSample(ch, n, 0.25f * std::sin(0.05f * static_cast<float>(n + ch)));
            if (b == 0)
            {
                // Once in an audio thread's life, not in every block: the first use of a thread-local
                // of the format wrapper's, for which glibc makes room then.
                plugin.processBlock(buffer, midi);
                counters::resetCounts();
                return;
            }
            const counters::Watch watch;
            plugin.processBlock(buffer, midi);
        },
        [&] { hesko::juce_compat::runMessagesFor(1); });
    const auto counts = counters::counts();
    counters::resetCounts();
    {
        const counters::Watch watch;
        juce::MemoryBlock state;
        plugin.getStateInformation(state);
    }
    const int seen = counters::counts().allocations;
    counters::countCallsFromEverywhere();
    report(counts, seen);
    editor.reset();
    plugin.releaseResources();
    hesko::juce_compat::runMessagesFor(100);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string format = argc == 4 ? argv[1] : "";
    const std::string editor = argc == 4 ? argv[3] : "";
    if ((format != "clap" && format != "vst3" && format != "lv2") ||
        (editor != "open" && editor != "closed") || (editor == "open" && std::getenv("DISPLAY") == nullptr))
    {
        std::fprintf(stderr,
                     "usage: [DISPLAY=:n] amberslope_realtime_probe clap|vst3|lv2 PLUGIN open|closed\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int status = format == "clap" ? probeClap(argv[2], editor == "open")
                                        : probeJuceHosted(format, argv[2], editor == "open");
    if (status == 0)
        std::printf("DONE\n");
    return status;
}
