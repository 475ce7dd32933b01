// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "WakeSignal.h"

#include <chrono>
#include <thread>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__APPLE__)
#include <dispatch/dispatch.h>
#else
#include <cerrno>
#include <semaphore.h>
#endif

namespace hesko::dsp::circuit
{

#if defined(_WIN32)
// Windows: a kernel semaphore counting from 0 up to 0x7fffffff; a failed creation leaves a null
// handle, which usable reports.
struct WakeSignal::Native
{
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr);
    bool usable() const noexcept { return semaphore != nullptr; }
    void post() noexcept { ReleaseSemaphore(semaphore, 1, nullptr); }
    void wait() noexcept
    {
        WaitForSingleObject(semaphore, INFINITE);
        // After the blocking wait takes one count, this zero-timeout loop drains the rest, so
        // three posts made before the wake-up give one return, not three.
        while (WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0)
        {
        }
    }
    ~Native()
    {
        if (semaphore != nullptr)
            CloseHandle(semaphore);
    }
};
#elif defined(__APPLE__)
// macOS: a dispatch semaphore, with the same wait-then-drain pattern; a null result from creation
// makes it unusable.
struct WakeSignal::Native
{
    dispatch_semaphore_t semaphore = dispatch_semaphore_create(0);
    bool usable() const noexcept { return semaphore != nullptr; }
    void post() noexcept { dispatch_semaphore_signal(semaphore); }
    void wait() noexcept
    {
        dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER);
        // A zero result means a count was taken, so the loop stops once the count is empty.
        while (dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW) == 0)
        {
        }
    }
    ~Native()
    {
        if (semaphore != nullptr)
            dispatch_release(semaphore);
    }
};
#else
struct WakeSignal::Native
{
    sem_t semaphore{};
    // The sem_init result is kept: post and wait act only on an initialised semaphore, and the
    // destructor destroys only that.
    bool initialised = sem_init(&semaphore, 0, 0) == 0;
    bool usable() const noexcept { return initialised; }
    void post() noexcept { sem_post(&semaphore); }
    void wait() noexcept
    {
        // A wait interrupted by a signal fails with EINTR and is retried; any other failure falls
        // through to the drain without having slept.
        while (sem_wait(&semaphore) != 0 && errno == EINTR)
        {
        }
        while (sem_trywait(&semaphore) == 0)
        {
        }
    }
    ~Native()
    {
        if (initialised)
            sem_destroy(&semaphore);
    }
};
#endif

WakeSignal::WakeSignal() : native(std::make_unique<Native>()) {}

WakeSignal::~WakeSignal() = default;

// A semaphore post takes no lock and never waits: the one system call it may make wakes the sleeping
// thread. The compiler cannot see into the system's function, so its effect analysis is told here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
void WakeSignal::post() noexcept HESKO_NONBLOCKING
{
    // With no usable semaphore a post does nothing; the waiter's periodic wake-up stands in for
    // it.
    if (native->usable())
        native->post();
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void WakeSignal::wait() noexcept
{
    if (native->usable())
        native->wait();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace hesko::dsp::circuit
