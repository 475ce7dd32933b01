// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/Vst3HostLink.h"

// The host interface's declarations only (the VST3 SDK as JUCE ships it): its identifiers are defined
// in the VST3 wrapper, which alone hands a handler over.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include <pluginterfaces/vst/ivsteditcontroller.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <chrono>

Vst3HostLink::~Vst3HostLink()
{
    cancelPendingUpdate();
    // A telling under way ends before the processor does.
    const std::lock_guard told(telling);
    setIComponentHandler(nullptr);
}

void Vst3HostLink::setIComponentHandler(Steinberg::FUnknown* newHandler)
{
    const std::lock_guard guard(lock);
    if (newHandler != nullptr)
        newHandler->addRef();
    if (handler != nullptr)
        handler->release();
    handler = newHandler;
}

int32_t Vst3HostLink::queryIEditController(const Steinberg::TUID id, void** obj)
{
    describeProgramList();
    return VST3ClientExtensions::queryIEditController(id, obj);
}

void Vst3HostLink::tellHostEveryValueChanged()
{
    // JUCE hands the controller each value that moved only when it counts this thread as its message
    // thread; otherwise it keeps them for the host's next block, and the controller keeps the old ones.
    // On the host's message thread the host has heard each value as an edit before this returns; a
    // restart besides, arriving later, would have it read the controller again after it may have
    // written values of its own that the controller has not yet had.
    if (refreshControllers())
        return;
    valuesChanged = true;
    triggerAsyncUpdate();
}

std::vector<juce::AudioProcessorListener*> Vst3HostLink::controllersOnHostThread()
{
    if (hesko::vst3::refreshValues == nullptr || std::this_thread::get_id() != hostThread.load())
        return {};
    const std::lock_guard guard(lock);
    return controllers;
}

bool Vst3HostLink::refreshControllers()
{
    // Outside the lock: the host calls back into the controller while it reads the values. A
    // controller goes away only on this same thread.
    const auto listeners = controllersOnHostThread();
    for (auto* controller : listeners)
        hesko::vst3::refreshValues(*controller, *this);
    return !listeners.empty();
}

Vst3HostLink::QuietControllers::QuietControllers(Vst3HostLink& link) : owner(link)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;
    detached = owner.controllersOnHostThread();
    for (auto* controller : detached)
        owner.AudioProcessor::removeListener(controller);
}

Vst3HostLink::QuietControllers::~QuietControllers()
{
    for (auto* controller : detached)
        owner.AudioProcessor::addListener(controller);
}

void Vst3HostLink::addListener(juce::AudioProcessorListener* listener)
{
    AudioProcessor::addListener(listener);
    if (hesko::vst3::programListMarker == nullptr || listener == nullptr)
        return;
    {
        const std::lock_guard guard(lock);
        undescribed.push_back(listener);
        anyUndescribed = true;
        // The wrapper installs its controller on the host's message thread, as the host connects it.
        if (hesko::vst3::isController != nullptr && hesko::vst3::isController(*listener))
        {
            controllers.push_back(listener);
            hostThread = std::this_thread::get_id();
        }
    }
}

void Vst3HostLink::removeListener(juce::AudioProcessorListener* listener)
{
    std::unique_lock told(telling, std::defer_lock);
    [[maybe_unused]] const bool waited = told.try_lock_for(std::chrono::seconds(2));
    {
        const std::lock_guard guard(lock);
        std::erase(undescribed, listener);
        anyUndescribed = !undescribed.empty();
        std::erase(controllers, listener);
    }
    AudioProcessor::removeListener(listener);
}

void Vst3HostLink::describeProgramList()
{
    if (!anyUndescribed)
        return;
    const std::lock_guard guard(lock);
    std::erase_if(undescribed, [](juce::AudioProcessorListener* listener)
                  { return hesko::vst3::programListMarker(*listener); });
    anyUndescribed = !undescribed.empty();
}

void Vst3HostLink::handleAsyncUpdate()
{
    if (!valuesChanged.exchange(false))
        return;
    refreshControllers();
    // Each controller tells the host it answers to (a host may hand its handler over after connecting,
    // which the wrapper passes on to the processor only at the connection). The calls are made outside
    // the lock: the host may wait in them for its own thread, which may meanwhile call into the plug-in.
    const std::lock_guard told(telling);
    std::vector<juce::AudioProcessorListener*> toTell;
    Steinberg::FUnknown* heldHandler = nullptr;
    {
        const std::lock_guard guard(lock);
        if (hesko::vst3::tellValuesChanged != nullptr)
            toTell = controllers;
        if (toTell.empty() && handler != nullptr)
        {
            heldHandler = handler;
            heldHandler->addRef();
        }
    }
    for (auto* controller : toTell)
        hesko::vst3::tellValuesChanged(*controller);
    if (heldHandler == nullptr)
        return;
    // The wrapper hands over the host's IComponentHandler itself, seen as its base.
    static_cast<Steinberg::Vst::IComponentHandler*>(heldHandler)
        ->restartComponent(Steinberg::Vst::kParamValuesChanged);
    heldHandler->release();
}
