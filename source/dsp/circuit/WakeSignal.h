// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"

#include <memory>

namespace hesko::dsp::circuit
{

// A counting semaphore that the audio thread can post to. A post is an atomic increment and, only
// when the thread sleeps on it, a wake-up by the system: no lock and nothing that can block (unlike a
// condition variable's notify, which wants its mutex). One thread waits. POSIX semaphores on Linux,
// the system's own elsewhere; where none can be had, the waiting thread looks every 2 ms instead.
class WakeSignal
{
public:
    // Throws std::bad_alloc when memory cannot be had.
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread, the audio thread among them.
    void post() noexcept HESKO_NONBLOCKING;

    // The waiting thread: sleeps until a post, then takes every post made so far (one wake-up answers
    // them all).
    void wait() noexcept;

private:
    struct Native;
    std::unique_ptr<Native> native;
};

} // namespace hesko::dsp::circuit
