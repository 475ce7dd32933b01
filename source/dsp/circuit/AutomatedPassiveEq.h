// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/Realtime.h"

#include "CircuitHealth.h"
#include "RealtimePassiveEq.h"
#include "dsp/ProgramEqParameters.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace hesko::dsp::circuit
{
template <typename Instance> class BasicCompilationWorker;
class PassiveCompilationWorker;
// Where an EQ finds its compilation worker: the process-wide one unless told otherwise (a test double
// that refuses to start, for one).
using WorkerAccess = PassiveCompilationWorker& (*)();

namespace publication_detail
{
// One read of a sequence lock over eight 32-bit words: at most three attempts, giving up at once when
// a writer is active (odd counter). A template over the counter so that tests can script its values.
template <typename Counter, typename Words>
bool tryRead(const Counter& counter, const Words& words, std::array<std::uint32_t, 8>& out,
             std::uint64_t& sequence) noexcept
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const std::uint64_t before = counter.load(std::memory_order_acquire);
        if (before % 2 != 0)
            return false;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (counter.load(std::memory_order_relaxed) == before)
        {
            sequence = before;
            return true;
        }
    }
    return false;
}
} // namespace publication_detail

// Why a compilation failed, by the first of invalid argument, out of range, length error, runtime
// error that the exception is (derived types map to their first matching base); anything else is
// `unexpected`.
CircuitCompileError classifyCompileFailure(std::exception_ptr failure) noexcept;

// What an EQ's switch replay records of its input: the samples' precision (single where the input is
// single anyway, so nothing is lost) and the channels (one for an EQ that only ever runs a channel).
struct ReplayInput
{
    bool singlePrecision = false;
    bool mono = false;
};

// The passive EQ as the host automates it. The audio thread publishes each new parameter record
// through a sequence lock; the process-wide worker compiles it off the audio thread and hands the
// circuit back through a two-slot lock-free queue; at the start of a block the audio thread takes the
// newest circuit, gives it the running state and cross-fades to it over 5 ms. Offline, each block
// compiles the newest request synchronously instead, so renders do not depend on thread timing.
//
// The audio thread never allocates, locks or compiles in real-time processing.
class AutomatedPassiveEq
{
public:
    // A compiled circuit on its way to the audio thread; copied whole, never allocates.
    struct CompiledCircuit
    {
        RealtimePassiveEq equalizer;
        std::uint64_t sequence = 0;
    };

    // Two slots, one producer (under the compile mutex), one consumer (the audio thread).
    class CompiledQueue
    {
    public:
        bool tryPush(const CompiledCircuit& circuit) noexcept HESKO_NONBLOCKING;
        bool tryPop(CompiledCircuit& out) noexcept HESKO_NONBLOCKING;
        // Every circuit waiting, the newest kept in `out`; false when none was.
        bool tryPopNewest(CompiledCircuit& out) noexcept HESKO_NONBLOCKING
        {
            bool received = false;
            while (tryPop(out))
                received = true;
            return received;
        }
        // Only while no other thread can use the queue.
        void clear() noexcept;
        std::uint64_t size() const noexcept HESKO_NONBLOCKING
        {
            return writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire);
        }

    private:
        friend struct CompiledQueueInspector; // tests: which slot holds what
        std::array<CompiledCircuit, 2> slots{};
        std::atomic<std::uint64_t> writeIndex{0};
        std::atomic<std::uint64_t> readIndex{0};
    };

    explicit AutomatedPassiveEq(WorkerAccess access = nullptr) noexcept;
    ~AutomatedPassiveEq();
    AutomatedPassiveEq(const AutomatedPassiveEq&) = delete;
    AutomatedPassiveEq& operator=(const AutomatedPassiveEq&) = delete;

    // Preparing thread, audio stopped. Compiles the requested circuit, or the safe default one when it
    // fails, and registers with the worker. Throws std::runtime_error when neither compiles (and a
    // std::system_error when the worker's thread cannot start).
    void prepare(double sampleRate, const ProgramEqParameters& parameters, ReplayInput record = {});
    // Preparing thread, audio stopped; also the destructor. Never throws.
    void release() noexcept;
    // Preparing thread, audio stopped: ends a fade at once and clears both circuits' signal state.
    void reset() noexcept;

    // Audio thread, after a pause in which this EQ played nothing: from rest on the newest circuit
    // compiled for it (offline, the newest request compiled now), with no fade, as if just prepared.
    void resumeFromRest(bool nonRealtime);
    // The same without compiling: never locks.
    void resumeFromRestOnNewest() noexcept HESKO_NONBLOCKING;
    // Audio thread, offline rendering only: the newest request compiled now, on this thread, under this
    // EQ's own compile mutex (never one shared with other instances), and offered like a circuit the
    // worker compiled. Takes no lock at all when the newest request is the one in use.
    void compileNewestNow();

    // Audio thread, every block in which this EQ plays nothing (the other Quality's path, the second
    // setting in Stereo): takes every circuit compiled for it and keeps the newest as the one it would
    // play, ending any fade at once (nothing is heard). Without it the queue would fill with the two
    // oldest circuits and a path or setting taking over would start on a stale one.
    void keepNewestWhileSilent() noexcept HESKO_NONBLOCKING;

    // Audio thread: whether the circuit that plays (or is kept while silent) is the one for the newest
    // request, or that request failed to compile (then the one there is all there will be).
    bool isOnNewestRequest() const noexcept HESKO_NONBLOCKING
    {
        const auto requested = publishedSequence.load(std::memory_order_relaxed);
        return !prepared || appliedSequence.load(std::memory_order_relaxed) == requested ||
               failedSequence.load(std::memory_order_relaxed) == requested;
    }

    // Audio thread: publishes the record when prepared and different from the last request.
    void requestParameters(const ProgramEqParameters& parameters) noexcept HESKO_NONBLOCKING;
    // Audio thread, once per block before any sample. Offline it compiles the newest request first
    // (compileNewestNow); then it may start a cross-fade.
    void beginBlock(bool nonRealtime);
    // The hand-off alone: may start a cross-fade to the newest circuit offered; never locks.
    void takeNewest() noexcept HESKO_NONBLOCKING;

    // Audio thread, per sample: the active circuit, cross-faded into the incoming one while a
    // transition runs.
    float processSample(float input) noexcept HESKO_NONBLOCKING
    {
        return static_cast<float>(processSample(static_cast<double>(input)));
    }
    double processSample(double input) noexcept HESKO_NONBLOCKING;
    std::pair<double, double> processStereoSample(float left, float right) noexcept HESKO_NONBLOCKING
    {
        return processStereoSample(static_cast<double>(left), static_cast<double>(right));
    }
    std::pair<double, double> processStereoSample(double left, double right) noexcept HESKO_NONBLOCKING;

    // Any thread (the editor's timer): lock-free readings; not one atomic snapshot.
    CircuitHealth getCircuitHealth() const noexcept;
    std::uint64_t getCompletedCompilationCount() const noexcept
    {
        return completedCompilationCount.load(std::memory_order_relaxed);
    }
    std::uint64_t getCompilationFailureCount() const noexcept
    {
        return compilationFailureCount.load(std::memory_order_relaxed);
    }
    // Audio thread: the loudness change (pink noise, K-weighted, against the flat setting, in dB) of the
    // circuit heard now: the incoming one from the moment its fade starts.
    double getHeardLoudnessChangeDb() const noexcept HESKO_NONBLOCKING
    {
        const bool incomingHeard = transitioning && !catchingUp;
        return circuits[incomingHeard ? incomingIndex : activeIndex].getLoudnessChangeDb();
    }
    // Audio thread.
    bool isTransitioning() const noexcept HESKO_NONBLOCKING { return transitioning; }
    std::uint64_t getTransitionLength() const noexcept { return transitionLength; }

    // The input a switch change replays into its new circuit, and how fast: catching up takes
    // replaySeconds / (replaySpeed - 1), 30 ms, before the 5 ms fade.
    static constexpr double replaySeconds = 0.06;
    static constexpr std::uint64_t replaySpeed = 3;
    // Audio thread: the incoming circuit of a switch change is still catching up, unheard.
    bool isCatchingUp() const noexcept { return catchingUp; }
    std::uint64_t getReplayLength() const noexcept { return replayLength; }
    bool isPrepared() const noexcept { return prepared; }

private:
    friend struct AutomatedEqInspector; // tests: the circuits and sequences behind the health record
    // The process-wide worker, or the one this EQ was given; throws when its thread cannot start.
    PassiveCompilationWorker& worker();
    WorkerAccess workerAccess = nullptr;
    template <typename> friend class BasicCompilationWorker; // calls serviceCompilation

    // Worker thread, under the worker's mutex; takes the compile mutex. Never throws.
    void serviceCompilation() noexcept;
    // Audio thread: the newest circuit offered, if any; a slot coming free wakes the worker when it has
    // a circuit waiting for one.
    bool popNewest(CompiledCircuit& out) noexcept HESKO_NONBLOCKING;

    // Compiling side. Compiles into `target` with its loudness change; on failure records it and returns
    // false. Never throws.
    bool tryPrepareCircuit(RealtimePassiveEq& target, const ProgramEqParameters& parameters,
                           std::uint64_t sequence) noexcept;
    void recordCompilationFailure(CircuitCompileError error, std::uint64_t sequence) noexcept;
    // Audio thread, offline only, under the compile mutex.
    void serviceLatestSynchronously() noexcept;
    // Audio thread.
    void startTransitionIfReady() noexcept HESKO_NONBLOCKING;

    // The publication: a sequence lock over one record. One writer (the audio thread, or the
    // preparing thread) and one reader (under the compile mutex) at a time; neither ever waits.
    void publishParameters(const ProgramEqParameters& parameters) noexcept HESKO_NONBLOCKING;
    bool tryReadPublishedParameters(ProgramEqParameters& out, std::uint64_t& sequence) const noexcept;
    static bool sameParameters(const ProgramEqParameters& a,
                               const ProgramEqParameters& b) noexcept HESKO_NONBLOCKING
    {
        return dsp::sameParameters(a, b);
    }

    void endTransition() noexcept HESKO_NONBLOCKING;
    void recordInput(double left, double right) noexcept HESKO_NONBLOCKING;
    // Preparing thread, audio stopped: no recorded input, nothing to catch up.
    void forgetInput() noexcept;
    // Audio thread: the active circuit's state before the frame about to be recorded.
    void takeCheckpoint() noexcept HESKO_NONBLOCKING;
    // Runs the incoming circuit of a switch change over up to `replaySpeed` recorded frames.
    void catchUp(bool stereo) noexcept HESKO_NONBLOCKING;

    std::atomic<std::uint64_t> publishedSequence{0};
    std::array<std::atomic<std::uint32_t>, 8> publishedParameters{};
    CompiledQueue compiledQueue;
    std::array<RealtimePassiveEq, 2> circuits{};
    ProgramEqParameters lastRequestedParameters{};
    std::atomic<std::uint64_t> completedCompilationCount{0};
    std::atomic<std::uint64_t> compilationFailureCount{0};
    std::atomic<std::uint64_t> appliedSequence{0};
    std::atomic<std::uint64_t> failedSequence{0};
    std::atomic<CircuitCompileError> lastError{CircuitCompileError::none};

    // The worker this EQ is registered with (set while prepared), woken from the audio thread.
    PassiveCompilationWorker* registeredWorker = nullptr;
    // The shared worker, held from prepare to release (none when `workerAccess` names one).
    std::shared_ptr<PassiveCompilationWorker> heldWorker;
    // Set by the worker when a compiled circuit waits for a free slot; the audio thread wakes it when it
    // frees one.
    std::atomic<bool> slotWanted{false};
    // The compiling side's: the worker's pass, or an offline block's compile on the audio thread.
    std::mutex compileMutex;

    // Compiling side: under the compile mutex, or while not registered.
    std::uint64_t servicedSequence = 0;
    std::uint64_t pendingSequence = 0;
    bool pendingReady = false;
    RealtimePassiveEq compileScratch;
    // The flat setting's loudness for the switches last compiled, the reference of every change.
    RealtimePassiveEq flatScratch;
    ProgramEqParameters flatParameters{};
    double flatSampleRate = 0.0;
    double flatLoudnessDb = 0.0;

    // Audio thread (or the preparing thread while audio is stopped); the compiling side reads the rate.
    double sampleRate = 48000.0;
    std::uint64_t transitionLength = 1;
    std::uint64_t transitionPosition = 0;
    std::uint64_t receivedSequence = 0;
    std::uint64_t incomingSequence = 0;
    std::uint64_t activeIndex = 0;
    std::uint64_t incomingIndex = 1;
    bool transitioning = false;
    bool prepared = false;

    // A switch swaps capacitors and inductors, so the running history currents no longer describe the
    // signal in the new circuit, and its slowest modes (some 9 ms at 20 Hz full boost) would ring out
    // the difference for tens of milliseconds. Instead the new circuit goes back up to `replayLength`
    // frames: it takes the running circuit's state checkpointed there (the parts of the network the
    // switch left alone are then already right) and replays the input recorded since, `replaySpeed`
    // frames per frame played, unheard, until it has caught up with the live input; then it fades in.
    // Sized when prepared: the whole replay at the prepared rate, whatever it is; frame by frame, one
    // or two channels, in one of the two (the other empty).
    std::vector<double> history = std::vector<double>(2);
    std::vector<float> historySingle;
    std::size_t historyChannels = 2;
    std::size_t historyFrames = 1;
    std::size_t historyIndex = 0;     // the slot the next frame goes to
    std::uint64_t historyWritten = 0; // frames recorded since prepare or reset
    std::uint64_t replayLength = 0;   // frames, from the rate
    std::size_t replayIndex = 0;      // the slot of the next frame the incoming circuit runs
    std::uint64_t replayBehind = 0;   // recorded frames it has still to run
    bool catchingUp = false;
    struct Checkpoint
    {
        RealtimeLinearCircuit::LaneStates states{};
        std::uint64_t frame = 0; // the first frame recorded after the state was taken
        bool taken = false;
    };
    static constexpr std::size_t checkpointCount =
        9; // one per eighth of the replay, and the one being replaced
    std::array<Checkpoint, checkpointCount> checkpoints{};
    std::size_t nextCheckpoint = 0;
    std::uint64_t checkpointInterval = 1; // frames
    std::uint64_t framesToCheckpoint = 0; // until the next
};

inline void AutomatedPassiveEq::recordInput(double left, double right) noexcept HESKO_NONBLOCKING
{
    if (framesToCheckpoint-- == 0)
        takeCheckpoint();
    const std::size_t at = historyIndex * historyChannels;
    if (!historySingle.empty())
    {
        historySingle[at] = static_cast<float>(left);
        if (historyChannels == 2)
            historySingle[at + 1] = static_cast<float>(right);
    }
    else
    {
        history[at] = left;
        if (historyChannels == 2)
            history[at + 1] = right;
    }
    if (++historyIndex == historyFrames)
        historyIndex = 0;
    ++historyWritten;
    replayBehind += catchingUp ? 1 : 0;
}

inline double AutomatedPassiveEq::processSample(double input) noexcept HESKO_NONBLOCKING
{
    recordInput(input, 0.0);
    const double a = circuits[activeIndex].processSample(input);
    if (!transitioning)
        return a;
    if (catchingUp)
    {
        catchUp(false);
        return a;
    }
    const double b = circuits[incomingIndex].processSample(input);
    const double weight = static_cast<double>(transitionPosition) / static_cast<double>(transitionLength);
    const double mixed = a + (b - a) * weight;
    if (++transitionPosition == transitionLength)
        endTransition();
    return mixed;
}

inline std::pair<double, double>
AutomatedPassiveEq::processStereoSample(double left, double right) noexcept HESKO_NONBLOCKING
{
    recordInput(left, right);
    const auto a = circuits[activeIndex].processStereoSample(left, right);
    if (!transitioning)
        return a;
    if (catchingUp)
    {
        catchUp(true);
        return a;
    }
    const auto b = circuits[incomingIndex].processStereoSample(left, right);
    const double weight = static_cast<double>(transitionPosition) / static_cast<double>(transitionLength);
    const std::pair<double, double> mixed{a.first + (b.first - a.first) * weight,
                                          a.second + (b.second - a.second) * weight};
    if (++transitionPosition == transitionLength)
        endTransition();
    return mixed;
}

} // namespace hesko::dsp::circuit
