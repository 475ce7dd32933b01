// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/circuit/AutomatedPassiveEq.h"
#include "dsp/circuit/PassiveCompilationWorker.h"

#include <system_error>

#include <chrono>
#include <thread>

namespace hesko::dsp::circuit
{
// Reads what the health record summarises: the circuits and sequences themselves.
struct AutomatedEqInspector
{
    static const RealtimePassiveEq& active(const AutomatedPassiveEq& eq)
    {
        return eq.circuits[eq.activeIndex];
    }
    static const RealtimePassiveEq& incoming(const AutomatedPassiveEq& eq)
    {
        return eq.circuits[eq.incomingIndex];
    }
    static std::uint64_t incomingSequence(const AutomatedPassiveEq& eq) { return eq.incomingSequence; }
    static std::uint64_t queued(const AutomatedPassiveEq& eq) { return eq.compiledQueue.size(); }
    // The publication's sequence lock: its raw counter, a write, a read.
    static std::uint64_t publishedSequence(const AutomatedPassiveEq& eq)
    {
        return eq.publishedSequence.load(std::memory_order_acquire);
    }
    static void publish(AutomatedPassiveEq& eq, const ProgramEqParameters& parameters)
    {
        eq.publishParameters(parameters);
    }
    static bool tryRead(const AutomatedPassiveEq& eq, ProgramEqParameters& out, std::uint64_t& sequence)
    {
        return eq.tryReadPublishedParameters(out, sequence);
    }
};
} // namespace hesko::dsp::circuit

namespace hesko::test
{
// A compilation worker whose thread refuses to start while `refused()` holds, as a platform that
// cannot start a thread refuses; otherwise the process-wide worker. Give it to a processor (or an EQ)
// that a test makes fail.
struct RefusableWorker
{
    static bool& refused()
    {
        static bool flag = false;
        return flag;
    }
    static dsp::circuit::PassiveCompilationWorker& access()
    {
        if (refused())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread constructor failed");
        // Held for the process: tests that name the worker this way share one.
        static const auto held = dsp::circuit::PassiveCompilationWorker::acquire();
        return *held;
    }
    // Refused while it lives.
    struct Refusal
    {
        Refusal() { refused() = true; }
        ~Refusal() { refused() = false; }
        Refusal(const Refusal&) = delete;
        Refusal& operator=(const Refusal&) = delete;
    };
};

// Polls until `done` holds or the time runs out; the time-out only bounds a failing test.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
} // namespace hesko::test
