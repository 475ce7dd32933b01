// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "JuceCompat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Each plug-in module keeps its own hooks, whatever else in the process shares the shared code's symbols
// (a Windows DLL shares none: there the hooks are its own anyway).
#if defined(_WIN32)
#define HESKO_MODULE_LOCAL
#else
#define HESKO_MODULE_LOCAL [[gnu::visibility("hidden")]]
#endif

namespace hesko::vst3
{
// Set by the VST3 module alone, which knows its controller's type: describes the program parameter of
// `listener`, if it is the wrapper's controller, as a list. False while that controller has no
// parameters yet (it listens before it builds them); true when done or when it is no controller.
using ProgramListMarker = bool (*)(juce::AudioProcessorListener& listener);
HESKO_MODULE_LOCAL inline ProgramListMarker programListMarker = nullptr;
// Set by the VST3 module alone: whether `listener` is the wrapper's controller.
using ControllerCheck = bool (*)(juce::AudioProcessorListener& listener);
HESKO_MODULE_LOCAL inline ControllerCheck isController = nullptr;
// Set by the VST3 module alone: has the controller `listener` take every value from the processor
// again, and tells the host each one that moved as the controller's own edits are told (never by
// restartComponent: the host may be inside a call of its own that holds a lock restartComponent takes).
// On the host's message thread only.
using ValueRefresher = void (*)(juce::AudioProcessorListener& controller, juce::AudioProcessor& processor);
HESKO_MODULE_LOCAL inline ValueRefresher refreshValues = nullptr;
// Set by the VST3 module alone: the host the controller `listener` answers to is told that every value
// changed. Any thread; the controller must stay installed meanwhile.
using ValuesTeller = void (*)(juce::AudioProcessorListener& controller);
HESKO_MODULE_LOCAL inline ValuesTeller tellValuesChanged = nullptr;
} // namespace hesko::vst3

// The plug-in's processor as far as a VST3 host sees beyond JUCE's wrapper. It says:
// - after a program change, that every parameter's value changed (the host keeps its own copies of
//   the values and reads them again only when told). On the host's message thread: before the change
//   returns, the controller holds the new values and the host hears each one that moved as an edit
//   (performEdit), never as a restart (restartComponent) from inside its own call: a host may hold a
//   lock there that its restartComponent takes again. On another thread: by a restart, soon after,
//   from the plug-in's message thread;
// - that the program parameter is a list of programs, as VST3 asks of a program-change parameter.
// The wrapper hands over the host's component handler and adds its controller as a listener; in other
// formats neither happens, so nothing is said.
class Vst3HostLink : public juce::AudioProcessor,
                     public juce::VST3ClientExtensions,
                     private juce::AsyncUpdater
{
public:
    using juce::AudioProcessor::AudioProcessor;
    ~Vst3HostLink() override;
    HESKO_VST3_EXTENSIONS_ARE_THIS

    // Any thread the wrapper calls it on: the host's component handler, or nothing. Held until the next
    // one or the end.
    void setIComponentHandler(Steinberg::FUnknown* handler) override;
    int32_t queryIEditController(const Steinberg::TUID id, void** obj) override;

    // The controller builds its parameters after it starts listening, so its program parameter is
    // described at the next call the host makes through it that reaches the processor, on the host's
    // own thread: reading the component's state into the controller (as hosts do before listing
    // parameters), a program list or name, or another of the controller's interfaces.
    void addListener(juce::AudioProcessorListener* listener) override;
    void removeListener(juce::AudioProcessorListener* listener) override;

protected:
    // Any thread: on the host's message thread the controller takes the values, and the host hears each
    // that moved, before this returns; elsewhere restartComponent follows from JUCE's message thread
    // soon after, with no lock of ours held.
    void tellHostEveryValueChanged();
    // Around a whole setting moved on the host's message thread while JUCE counts another thread as
    // its message thread: JUCE would keep each value for the host's next block, to arrive after
    // whatever the host does meanwhile (a restored project among it) and undo it. The controllers do
    // not hear the values one by one; tellHostEveryValueChanged() then gives them all at once.
    class QuietControllers
    {
    public:
        explicit QuietControllers(Vst3HostLink& link);
        ~QuietControllers();
        QuietControllers(const QuietControllers&) = delete;
        QuietControllers& operator=(const QuietControllers&) = delete;

    private:
        Vst3HostLink& owner;
        std::vector<juce::AudioProcessorListener*> detached;
    };
    // Any thread the host calls through the controller on; one atomic read once every controller is
    // described. Called where the controller asks the processor for a program.
    void describeProgramList();

private:
    void handleAsyncUpdate() override;
    // On the host's message thread: the controllers take the processor's values, the host hearing each
    // that moved as an edit. False when there is no controller to ask (another format, or not that
    // thread).
    bool refreshControllers();
    // The controllers, when this is the host's message thread; else none.
    std::vector<juce::AudioProcessorListener*> controllersOnHostThread();

    std::mutex lock;
    // Held while the host is told from JUCE's message thread: a controller leaves (the host terminating
    // it, before it lets go of its handler) only once that is done, or after a while at most (a host
    // that held a lock of its own as it terminated would otherwise wait on itself).
    std::timed_mutex telling;
    Steinberg::FUnknown* handler = nullptr;
    std::atomic<bool> valuesChanged{false};
    std::vector<juce::AudioProcessorListener*> undescribed;
    std::atomic<bool> anyUndescribed{false};
    // The wrapper's controllers listening, and the thread the host installed them on:
    // its message thread, which JUCE's need not be (on Linux JUCE runs its own until an editor joins
    // the host's loop).
    std::vector<juce::AudioProcessorListener*> controllers;
    std::atomic<std::thread::id> hostThread{};
};
