// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "SharedModule.h"

#include "clap/ClapPortsConfig.h"
#include "clap/ClapPresetDiscovery.h"
#include "clap/ClapRender.h"
#include "clap/ClapStateContext.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hesko::hosting
{
// A CLAP host of our own (the host tool's and the tests'): loads a built .clap as a DAW does, creates one
// instance of its first plug-in and drives it through CLAP's calls only. It records what the plug-in asks of
// it (restarts, callbacks, flushes, rescans, timers, resizes) and answers thread checks: the thread that made
// the host is its main thread, the one inside process() its audio thread.
class ClapHost
{
public:
    explicit ClapHost(const std::string& path);
    // The same host around a plug-in made in this process by `create` (given the host), for the wrapper
    // compiled into a test.
    using Creator = const clap_plugin_t* (*)(const clap_host_t* host);
    explicit ClapHost(Creator create);
    ~ClapHost();
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    // Why loading, creating or initialising failed; empty when the plug-in is ready.
    const std::string& error() const noexcept { return failure; }
    const clap_plugin_descriptor_t* descriptor() const noexcept { return described; }
    const clap_plugin_t* plugin() const noexcept { return instance; }
    template <typename Extension> const Extension* extension(const char* id) const
    {
        return instance != nullptr ? static_cast<const Extension*>(instance->get_extension(instance, id))
                                   : nullptr;
    }

    // Activates, and starts processing unless `thenProcess` is false (startProcessing() does it later).
    bool activate(double sampleRate, std::uint32_t maximumFrames, bool thenProcess = true);
    bool startProcessing();
    void deactivate();

    // A host's parameter event: a value, a modulation (its amount in `value`), or a gesture's begin or end.
    struct Event
    {
        std::uint16_t type = CLAP_EVENT_PARAM_VALUE;
        std::uint32_t time = 0;
        clap_id id = 0;
        double value = 0.0;
        bool operator==(const Event&) const = default;
    };

    // One block through the plug-in: `audio` (one channel a vector, stereo or mono; in place when `inPlace`,
    // else from separate input buffers) with `events` as the block's input; what the plug-in output is added
    // to outputEvents.
    clap_process_status process(std::vector<std::vector<float>>& audio, const std::vector<Event>& events = {},
                                bool inPlace = false);
    // A whole signal in blocks of `blockSize`, each event at its sample in the signal.
    std::vector<std::vector<float>> render(const std::vector<std::vector<float>>& input,
                                           std::uint32_t blockSize, const std::vector<Event>& events = {});
    // params.flush, as a host calls it when it is not processing.
    void flush(const std::vector<Event>& events);

    // Parameters, as the host reads them.
    std::uint32_t parameterCount() const;
    std::optional<clap_param_info_t> parameterInfo(std::uint32_t index) const;
    std::optional<double> value(clap_id id) const;
    std::optional<std::string> text(clap_id id, double value) const;
    std::optional<double> valueOf(clap_id id, const std::string& text) const;

    // State through CLAP's streams: the bytes, or whether the plug-in took them. Each stream hands over
    // at most `chunk` bytes per call, as a host's file stream may. With a `context`, through the
    // state-context extension (a preset, a duplicate, the project).
    std::optional<std::vector<char>> save(std::size_t chunk = 4096,
                                          std::optional<std::uint32_t> context = std::nullopt) const;
    bool load(const std::vector<char>& bytes, std::size_t chunk = 4096,
              std::optional<std::uint32_t> context = std::nullopt) const;

    std::uint32_t latency() const;
    bool setRenderMode(clap::RenderMode mode) const;
    // The plug-in's port configurations (audio-ports-config): their channels each way, by index; and
    // the host's choice of one by its id.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> portConfigurations() const;
    bool selectPortConfiguration(clap_id id) const;
    // The main input's and output's channels as the audio-ports extension reports them now.
    std::pair<std::uint32_t, std::uint32_t> portChannels() const;

    // A factory of the plug-in's entry other than its plug-ins' (the preset discovery's), or nullptr.
    const void* factory(const char* id) const { return entry != nullptr ? entry->get_factory(id) : nullptr; }

    // The main thread's turn: on_main_thread if the plug-in asked for it, and the timers it registered
    // (each once).
    void runMainThread();

    // What the plug-in asked of the host.
    struct Requests
    {
        int restarts = 0;
        int callbacks = 0;
        int flushes = 0;
        int valueRescans = 0;
        int latencyChanges = 0;
        std::vector<std::string> presetsLoaded, presetErrors; // preset-load's reports: the load key or
                                                              // location, and the message
        std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
    };
    Requests requests;
    std::vector<Event> outputEvents;
    // The output buffer's constant mask after the last block (the host hands it over with every bit set).
    std::uint64_t outputConstantMask = 0;
    std::vector<std::pair<clap_id, std::uint32_t>> timers; // id, period

private:
    void describeHost();
    bool initialise();
    static const void* hostExtension(const clap_host_t* host, const char* id);
    static ClapHost& of(const clap_host_t* host) noexcept { return *static_cast<ClapHost*>(host->host_data); }

    clap_host_t host{};
    std::unique_ptr<SharedModule> module; // never unloaded (see SharedModule)
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_descriptor_t* described = nullptr;
    const clap_plugin_t* instance = nullptr;
    std::string failure;
    bool active = false;
    bool processing = false;
    bool callbackWanted = false;
    std::thread::id mainThread;
    clap_id nextTimer = 1;
};
} // namespace hesko::hosting
