// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/Vst3HostNotice.h"

// The host interface's declarations only (the VST3 SDK as JUCE ships it): its identifiers are defined
// in the VST3 wrapper, which alone hands a handler over.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#include <pluginterfaces/vst/ivsteditcontroller.h>
#pragma GCC diagnostic pop

Vst3HostNotice::~Vst3HostNotice()
{
    cancelPendingUpdate();
    setHandler(nullptr);
}

void Vst3HostNotice::setHandler(Steinberg::FUnknown* newHandler)
{
    const std::lock_guard guard(lock);
    if (newHandler != nullptr)
        newHandler->addRef();
    if (handler != nullptr)
        handler->release();
    handler = newHandler;
}

void Vst3HostNotice::handleAsyncUpdate()
{
    const std::lock_guard guard(lock);
    // The wrapper hands over the host's IComponentHandler itself, seen as its base.
    if (auto* host = static_cast<Steinberg::Vst::IComponentHandler*>(handler))
        host->restartComponent(Steinberg::Vst::kParamValuesChanged);
}
