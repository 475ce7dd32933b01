// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

// Tells a VST3 host, from the message thread, that every parameter's value has changed: after a
// program change the host keeps its own copies of the values, which it reads again only when told.
// The wrapper hands over the host's component handler (nothing in other formats, so nothing is said).
class Vst3HostNotice final : private juce::AsyncUpdater
{
public:
    Vst3HostNotice() = default;
    ~Vst3HostNotice() override;
    Vst3HostNotice(const Vst3HostNotice&) = delete;
    Vst3HostNotice& operator=(const Vst3HostNotice&) = delete;

    // Any thread the wrapper calls it on: the host's component handler, or nothing. Held until the next
    // one or the end.
    void setHandler(Steinberg::FUnknown* handler);
    // Any thread: the host is told on the message thread, soon after.
    void everyValueChanged() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override;

    std::mutex lock;
    Steinberg::FUnknown* handler = nullptr;
};
