// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "JuceCompat.h"
#include "clap/ClapPortsConfig.h"
#include "clap/ClapPresetDiscovery.h"
#include "clap/ClapRemoteControls.h"
#include "clap/ClapRender.h"
#include "clap/ClapStateContext.h"
#include "clap/ParameterEventQueue.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class AmberslopeAudioProcessor;

namespace hesko::clap
{
// One instance of the plug-in as a CLAP host holds it: the processor behind CLAP's calls.
//
// Threads, as CLAP names them: the host's main thread creates, activates, saves and restores, lists
// parameters and owns the editor; the audio thread processes, and flushes parameters while active. On
// Linux the host's main thread is JUCE's message thread too: the instance makes it so when the host
// initialises it, and asks the host's timer (timer-support) to run JUCE's waiting messages and window
// events every few milliseconds. So the editor lives on the thread the host calls it on, as CLAP asks,
// and nothing runs on a thread of JUCE's own that the host does not know of. (A host without
// timer-support gets no editor: nothing would drive it.)
//
// Parameters: the host's value events apply at their sample in the block (the block is cut there), each
// stored in its parameter and nothing more; the parameter's listeners (the state's tree, the edited
// mark, the editor) hear of it on the main thread, at its next turn or before a save or a load. The
// plug-in's own moves (the editor, a preset) go to the host as value events inside gestures, from a
// queue the audio thread or a flush empties.
//
// Latency: CLAP lets it change only as the plug-in activates, and a restart while the host plays is
// more than some hosts survive. So every Quality reports High's latency, Standard delayed to it as
// Auto plays live: a change of Quality, or a state loaded after activation, never moves it, and the
// plug-in never asks for a restart.
//
// A state loaded while active plays from its first sample as if the plug-in had been activated with
// it: prepared again at once while the host is not processing, else started from rest at the next
// block.
class ClapPlugin final : private juce::AudioProcessorListener, private juce::ComponentListener
{
public:
    // Makes the processor; called on the main thread in init().
    using ProcessorFactory = AmberslopeAudioProcessor* (*)();

    ClapPlugin(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor, ProcessorFactory factory);
    ~ClapPlugin() override;
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    // What the host holds; destroy() through it deletes this object.
    const clap_plugin_t* plugin() const noexcept { return &clapPlugin; }

private:
    static ClapPlugin& of(const clap_plugin_t* plugin) noexcept
    {
        return *static_cast<ClapPlugin*>(plugin->plugin_data);
    }

    // --- the plug-in (main thread, but process and reset: audio thread) ---
    bool init();
    bool activate(double sampleRate, std::uint32_t maximumFrames);
    void deactivate();
    // Audio thread: whether the host processes (between its start_processing and stop_processing).
    bool startProcessing() noexcept;
    void stopProcessing() noexcept;
    void reset() noexcept;
    clap_process_status process(const clap_process_t& process) noexcept;
    clap_process_status processHeld(const clap_process_t& process) noexcept;
    const void* extension(const char* id) const noexcept;
    void onMainThread();

    // --- parameters ---
    bool parameterValue(clap_id id, double& value) const noexcept;
    // Active: audio thread, between blocks; else main thread.
    void flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept;
    void applyEvent(const clap_event_header_t* header) noexcept;
    void takeFromHost(clap_id id, double value) noexcept;
    // Main thread: what the host set on the audio thread, told now to the parameters' listeners (the
    // state's tree, the preset's edited mark, the panel), which no audio thread may wait for.
    void relayHostValues();
    void deliverToHost(const clap_output_events_t* out) noexcept;
    void tellHost(const ParameterEventQueue::Event& event);

    // --- state (main thread): the project's, or for what the host says (state-context; a context it
    // does not name is the project's) ---
    bool save(const clap_ostream_t* stream, std::uint32_t context = CLAP_STATE_CONTEXT_FOR_PROJECT);
    bool load(const clap_istream_t* stream, std::uint32_t context = CLAP_STATE_CONTEXT_FOR_PROJECT);
    void startFromLoadedState();
    // A preset a host's browser found (preset discovery), as the panel recalls one; the host hears it
    // loaded, or why not.
    bool loadPreset(std::uint32_t kind, const char* location, const char* loadKey);

    // --- the editor (main thread) ---
    bool createEditor(const char* api, bool floating);
    void destroyEditor();
    bool editorSize(std::uint32_t& width, std::uint32_t& height) const;
    bool resizeHints(clap_gui_resize_hints_t& hints) const;
    bool adjustSize(std::uint32_t& width, std::uint32_t& height) const;
    bool setSize(std::uint32_t width, std::uint32_t height);
    bool setParent(const clap_window_t* window);
    bool showEditor(bool visible);
    void runJuceMessages();

    // The host's answer where it gives one (thread-check), else the thread that initialised the plug-in.
    // Calls CLAP keeps to the main thread (activation, state, the editor) are refused on any other.
    bool isMainThread() const noexcept;

    // juce::AudioProcessorListener: the processor's own moves and its latency.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;
    // juce::ComponentListener: the editor resized itself (its corner, its size menu).
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const PluginPortsConfig portsConfigExtension;
    static const clap_plugin_gui_t guiExtension;
    static const clap_plugin_timer_support_t timerExtension;
    static const PluginRender renderExtension;
    static const clap_plugin_remote_controls_t remoteControlsExtension;
    static const clap_plugin_state_context_t stateContextExtension;
    static const clap_plugin_preset_load_t presetLoadExtension;

    clap_plugin_t clapPlugin{};
    const clap_host_t* const host;
    const ProcessorFactory makeProcessor;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_thread_check_t* hostThreads = nullptr;
    const clap_host_preset_load_t* hostPresetLoad = nullptr;

    // JUCE stays initialised while any instance lives (declared before the processor and the editor, it
    // outlives them).
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceLibrary;
    std::unique_ptr<AmberslopeAudioProcessor> processor;
    std::vector<juce::RangedAudioParameter*> parameters;                // in CLAP id order
    std::unique_ptr<juce::AudioProcessorEditorHostContext> hostContext; // outlives the editor
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::thread::id mainThreadId;
    clap_id juceTimer = 0;
    bool juceTimerRegistered = false;

    // Main thread, in activate(): the latency the host last heard of, and what the plug-in was
    // activated with.
    int announcedLatency = 0;
    double activeRate = 0.0;
    int activeFrames = 0;
    bool active = false;
    // Main thread, while not active: the channels of the one port each way (stereo, or mono where the
    // host selected the mono configuration).
    std::uint32_t portChannels = 2;
    bool resizingForHost = false;

    // Who has the processor while active: the audio thread in a block, or the main thread preparing it
    // again for a loaded state while the host is not processing. Neither waits for the other.
    enum Holder : int
    {
        nobody,
        audioThread,
        mainThread
    };
    std::atomic<int> holder{nobody};
    std::atomic<bool> processing{false};

    // The parameters (a bit each, by CLAP id) the host set on the audio thread since the main thread
    // last relayed them.
    std::atomic<std::uint64_t> hostValuesToRelay{0};

    // The plug-in's moves on their way to the host; the writers take turns.
    ParameterEventQueue toHost;
    std::mutex toHostWriters;
    std::atomic<bool> flushToAsk{false};
    std::atomic<bool> movesLost{false};

    juce::MidiBuffer noMidi;
};
} // namespace hesko::clap
