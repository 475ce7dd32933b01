// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "WakeSignal.h"
#include "dsp/Realtime.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace hesko::dsp::circuit
{

class AutomatedPassiveEq;

// One background thread that, each time it is woken, asks every registered instance to service its
// pending compilation, in registration order, holding its registry's mutex for the whole pass. It
// sleeps until woken: by an instance's request (the audio thread, through a semaphore post that never
// blocks), by a compiled circuit's slot coming free, by a registration or by shutdown. A prepared
// instance that requests nothing costs no wake-ups at all.
//
// A template over the instance type (anything with `void serviceCompilation() noexcept`) so that its
// threading can be tested with instrumented instances; the plug-in uses PassiveCompilationWorker.
template <typename Instance> class BasicCompilationWorker
{
public:
    static constexpr const char* threadName = "amberslope-comp";

    // Throws std::system_error "thread constructor failed" when the platform cannot start the thread.
    BasicCompilationWorker()
    {
        try
        {
            thread = std::thread([this] { loop(); });
        }
        catch (const std::system_error& e)
        {
            throw std::system_error(e.code(), "thread constructor failed");
        }
#if defined(__linux__)
        // Named before anyone can look, so that profilers and tests can find it.
        pthread_setname_np(thread.native_handle(), threadName);
#endif
    }

    // Joins the thread; waits for a pass in progress to finish.
    ~BasicCompilationWorker()
    {
        running.store(false);
        signal.post();
        if (thread.joinable())
            thread.join();
    }

    BasicCompilationWorker(const BasicCompilationWorker&) = delete;
    BasicCompilationWorker& operator=(const BasicCompilationWorker&) = delete;

    // Preparing thread. A registration wakes the thread for a first pass.
    void registerInstance(Instance* instance)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            instances.push_back(instance);
        }
        signal.post();
    }

    // Preparing or destroying thread. Removes every entry for the instance; returns only after a pass in
    // progress has finished, so the worker never touches the instance again.
    void unregisterInstance(Instance* instance)
    {
        std::lock_guard<std::mutex> lock(mutex);
        instances.erase(std::remove(instances.begin(), instances.end(), instance), instances.end());
    }

    // Any thread, the audio thread among them: one more pass soon. Never blocks.
    void wake() noexcept HESKO_NONBLOCKING
    {
        signal.post();
    }

    // Tests: runs `work` while no pass can run.
    template <typename Work> void runExclusive(Work&& work)
    {
        std::lock_guard<std::mutex> lock(mutex);
        work();
    }

    // Any thread: diagnostics for tests and tools.
    std::uint64_t getWakeCount() const noexcept
    {
        return wakeCount.load(std::memory_order_relaxed);
    }
    std::uint64_t getPassCount() const noexcept
    {
        return passCount.load(std::memory_order_relaxed);
    }
    std::thread::id getThreadId() const noexcept
    {
        return thread.get_id();
    }

private:
    void loop()
    {
        for (;;)
        {
            signal.wait();
            wakeCount.fetch_add(1, std::memory_order_relaxed);
            if (!running.load())
                break;
            std::lock_guard<std::mutex> lock(mutex);
            if (instances.empty())
                continue;
            for (auto* instance : instances)
                instance->serviceCompilation();
            passCount.fetch_add(1, std::memory_order_relaxed);
        }
    }

    std::mutex mutex;
    WakeSignal signal;
    std::vector<Instance*> instances; // guarded by mutex, registration order
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> wakeCount{0};
    std::atomic<std::uint64_t> passCount{0};
    std::thread thread; // last: starts once everything above exists
};

// The one compilation thread of the process, shared by every prepared plug-in instance.
class PassiveCompilationWorker : public BasicCompilationWorker<AutomatedPassiveEq>
{
public:
    // The worker while anyone holds it: the first holder starts its thread, the last one to let go
    // joins it, on that holder's thread (a release or a destruction, never the audio thread). Never a
    // static's destructor at module unload: a Windows host unloads a plug-in holding the loader lock,
    // which a thread needs to end, so a join there would never return. If the thread cannot start, the
    // error propagates and the next call tries again. Any thread.
    static std::shared_ptr<PassiveCompilationWorker> acquire();
};

} // namespace hesko::dsp::circuit
