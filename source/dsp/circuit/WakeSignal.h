// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"

#include <cerrno>
#include <semaphore.h>

namespace hesko::dsp::circuit
{

// A counting semaphore that the audio thread can post to: a POSIX semaphore's post is an atomic
// increment and, only when a thread sleeps on it, a wake-up by the kernel, with no lock and nothing
// that can block (unlike a condition variable's notify, which wants its mutex). One thread waits.
class WakeSignal
{
public:
    WakeSignal() noexcept { sem_init(&semaphore, 0, 0); }
    ~WakeSignal() { sem_destroy(&semaphore); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread, the audio thread among them.
    void post() noexcept HESKO_NONBLOCKING { sem_post(&semaphore); }

    // The waiting thread: sleeps until a post, then takes every post made so far (one wake-up answers
    // them all).
    void wait() noexcept
    {
        while (sem_wait(&semaphore) != 0 && errno == EINTR)
        {
        }
        while (sem_trywait(&semaphore) == 0)
        {
        }
    }

private:
    sem_t semaphore{};
};

} // namespace hesko::dsp::circuit
