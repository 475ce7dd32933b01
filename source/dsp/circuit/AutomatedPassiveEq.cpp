// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "AutomatedPassiveEq.h"
#include "dsp/Realtime.h"

#include "FrequencyResponse.h"
#include "LoudnessChange.h"
#include "PassiveCompilationWorker.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace hesko::dsp::circuit
{

std::shared_ptr<PassiveCompilationWorker> PassiveCompilationWorker::acquire()
{
    // Never a join at unload: by then the pointer can only be expired, and its destruction drops a count.
    static std::mutex guard;
    static std::weak_ptr<PassiveCompilationWorker> current;
    const std::lock_guard<std::mutex> lock(guard);
    if (auto running = current.lock())
        return running;
    auto started = std::make_shared<PassiveCompilationWorker>();
    current = started;
    return started;
}

AutomatedPassiveEq::AutomatedPassiveEq(WorkerAccess access) noexcept : workerAccess(access) {}

PassiveCompilationWorker& AutomatedPassiveEq::worker()
{
    if (workerAccess != nullptr)
        return workerAccess();
    if (heldWorker == nullptr)
        heldWorker = PassiveCompilationWorker::acquire();
    return *heldWorker;
}

CircuitCompileError classifyCompileFailure(std::exception_ptr failure) noexcept
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const std::invalid_argument&)
    {
        return CircuitCompileError::invalidParameters;
    }
    catch (const std::out_of_range&)
    {
        return CircuitCompileError::invalidParameters;
    }
    catch (const std::length_error&)
    {
        return CircuitCompileError::capacityExceeded;
    }
    catch (const std::runtime_error&)
    {
        return CircuitCompileError::singularMatrix;
    }
    catch (...)
    {
        return CircuitCompileError::unexpected;
    }
}

// --- the compiled-circuit queue -----------------------------------------------------------------------

bool AutomatedPassiveEq::CompiledQueue::tryPush(const CompiledCircuit& circuit) noexcept HESKO_NONBLOCKING
{
    const auto w = writeIndex.load(std::memory_order_relaxed);
    const auto r = readIndex.load(std::memory_order_acquire); // the consumer is done with that slot
    if (w - r >= 2)
        return false;
    slots[w % 2] = circuit;
    writeIndex.store(w + 1, std::memory_order_release); // publishes the slot's contents
    return true;
}

bool AutomatedPassiveEq::CompiledQueue::tryPop(CompiledCircuit& out) noexcept HESKO_NONBLOCKING
{
    const auto r = readIndex.load(std::memory_order_relaxed);
    const auto w = writeIndex.load(std::memory_order_acquire); // sees the producer's slot contents
    if (r == w)
        return false;
    out = slots[r % 2];
    readIndex.store(r + 1, std::memory_order_release); // hands the slot back
    return true;
}

void AutomatedPassiveEq::CompiledQueue::clear() noexcept
{
    writeIndex.store(0, std::memory_order_relaxed);
    readIndex.store(0, std::memory_order_relaxed);
}

// --- the publication ----------------------------------------------------------------------------------

namespace
{
std::array<std::uint32_t, 8> wordsOf(const ProgramEqParameters& p) noexcept HESKO_NONBLOCKING
{
    return std::bit_cast<std::array<std::uint32_t, 8>>(p);
}
} // namespace

void AutomatedPassiveEq::publishParameters(const ProgramEqParameters& parameters) noexcept HESKO_NONBLOCKING
{
    publishedSequence.fetch_add(1, std::memory_order_relaxed); // odd: a write is under way
    // Keeps the word stores below from becoming visible before the odd count.
    std::atomic_thread_fence(std::memory_order_release);
    const auto words = wordsOf(parameters);
    for (std::size_t i = 0; i < words.size(); ++i)
        publishedParameters[i].store(words[i], std::memory_order_relaxed);
    publishedSequence.fetch_add(1, std::memory_order_release); // even: the new sequence number
}

bool AutomatedPassiveEq::tryReadPublishedParameters(ProgramEqParameters& out,
                                                    std::uint64_t& sequence) const noexcept
{
    std::array<std::uint32_t, 8> words{};
    if (!publication_detail::tryRead(publishedSequence, publishedParameters, words, sequence))
        return false;
    out = std::bit_cast<ProgramEqParameters>(words);
    return true;
}

// --- life cycle -------------------------------------------------------------------------------------

AutomatedPassiveEq::~AutomatedPassiveEq()
{
    release();
}

void AutomatedPassiveEq::prepare(double rate, const ProgramEqParameters& parameters, ReplayInput record)
{
    release();
    sampleRate = rate >= 8000.0 ? rate : 8000.0;
    transitionLength =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(0.005 * sampleRate)));
    // 60 ms at any rate a host can run (and a bounded history at absurd ones).
    constexpr double longestReplay = 262144.0;
    const double replayFrames = std::min(replaySeconds * sampleRate, longestReplay);
    replayLength = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(replayFrames)));
    // One slot more than the replay: the frame being recorded never overwrites the oldest one replayed.
    historyFrames = static_cast<std::size_t>(replayLength) + 1;
    historyChannels = record.mono ? 1 : 2;
    // The unused form gives its memory back.
    std::vector<double>().swap(history);
    std::vector<float>().swap(historySingle);
    if (record.singlePrecision)
        historySingle.assign(historyFrames * historyChannels, 0.0f);
    else
        history.assign(historyFrames * historyChannels, 0.0);
    checkpointInterval = std::max<std::uint64_t>(1, replayLength / (checkpointCount - 1));

    activeIndex = 0;
    incomingIndex = 1;
    transitionPosition = 0;
    transitioning = false;
    forgetInput();
    compiledQueue.clear();

    lastRequestedParameters = parameters;
    publishParameters(parameters);
    const auto sequence = publishedSequence.load(std::memory_order_relaxed);

    servicedSequence = sequence;
    pendingSequence = sequence;
    pendingReady = false;
    failedSequence.store(0, std::memory_order_relaxed);
    lastError.store(CircuitCompileError::none, std::memory_order_relaxed);

    auto& active = circuits[activeIndex];
    if (tryPrepareCircuit(active, parameters, sequence))
    {
        appliedSequence.store(sequence, std::memory_order_relaxed);
    }
    else
    {
        // The safe set: the panel's defaults, flat.
        if (!tryPrepareCircuit(active, ProgramEqParameters{}, sequence))
            throw std::runtime_error("Could not compile either the requested or safe passive circuit");
        appliedSequence.store(0, std::memory_order_relaxed);
    }

    circuits[incomingIndex] = active;
    receivedSequence = incomingSequence = appliedSequence.load(std::memory_order_relaxed);
    // Prepared only once registered: if the worker cannot start, release() has nothing to undo.
    auto& registered = worker();
    registered.registerInstance(this);
    registeredWorker = &registered;
    slotWanted.store(false);
    prepared = true;
}

void AutomatedPassiveEq::release() noexcept
{
    if (prepared)
        registeredWorker->unregisterInstance(this);
    // Let go of the shared worker: the last instance to do so joins its thread, here.
    registeredWorker = nullptr;
    heldWorker.reset();
    compiledQueue.clear();
    pendingReady = false;
    transitioning = false;
    prepared = false;
}

void AutomatedPassiveEq::forgetInput() noexcept
{
    historyIndex = 0;
    historyWritten = 0;
    replayIndex = 0;
    replayBehind = 0;
    catchingUp = false;
    for (auto& checkpoint : checkpoints)
        checkpoint.taken = false;
    nextCheckpoint = 0;
    framesToCheckpoint = 0;
}

void AutomatedPassiveEq::takeCheckpoint() noexcept HESKO_NONBLOCKING
{
    auto& checkpoint = checkpoints[nextCheckpoint];
    checkpoint.states = circuits[activeIndex].getLaneStates();
    checkpoint.frame = historyWritten;
    checkpoint.taken = true;
    if (++nextCheckpoint == checkpointCount)
        nextCheckpoint = 0;
    framesToCheckpoint = checkpointInterval - 1;
}

void AutomatedPassiveEq::reset() noexcept
{
    if (transitioning)
    {
        std::swap(activeIndex, incomingIndex);
        appliedSequence.store(incomingSequence, std::memory_order_relaxed);
    }
    circuits[0].reset();
    circuits[1].reset();
    transitionPosition = 0;
    transitioning = false;
    forgetInput();
}

void AutomatedPassiveEq::resumeFromRest(bool nonRealtime)
{
    if (nonRealtime)
        compileNewestNow();
    resumeFromRestOnNewest();
}

void AutomatedPassiveEq::compileNewestNow()
{
    // The publication's writer is this thread, so the count is even and current here.
    if (!prepared || publishedSequence.load(std::memory_order_relaxed) == receivedSequence)
        return;
    const std::lock_guard<std::mutex> lock(compileMutex);
    serviceLatestSynchronously();
}

bool AutomatedPassiveEq::popNewest(CompiledCircuit& out) noexcept HESKO_NONBLOCKING
{
    if (!compiledQueue.tryPopNewest(out))
        return false;
    // Against the worker's flag-then-check: either it sees the slot free or this sees its flag.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (slotWanted.load(std::memory_order_relaxed) && slotWanted.exchange(false) &&
        registeredWorker != nullptr)
        registeredWorker->wake();
    return true;
}

void AutomatedPassiveEq::resumeFromRestOnNewest() noexcept HESKO_NONBLOCKING
{
    if (!prepared)
        return;
    CompiledCircuit newest;
    if (popNewest(newest))
    {
        transitioning = false;
        circuits[activeIndex] = newest.equalizer;
        receivedSequence = incomingSequence = newest.sequence;
        appliedSequence.store(newest.sequence, std::memory_order_relaxed);
    }
    reset();
}

// --- requests and compilation -----------------------------------------------------------------------

void AutomatedPassiveEq::requestParameters(const ProgramEqParameters& parameters) noexcept HESKO_NONBLOCKING
{
    if (!prepared || sameParameters(parameters, lastRequestedParameters))
        return;
    lastRequestedParameters = parameters;
    publishParameters(parameters);
    registeredWorker->wake();
}

bool AutomatedPassiveEq::tryPrepareCircuit(RealtimePassiveEq& target, const ProgramEqParameters& parameters,
                                           std::uint64_t sequence) noexcept
{
    try
    {
        target.prepare(sampleRate, parameters);
        // The same switches with every amount at zero: the EQ's own loss cancels out of the change.
        // (loudnessChangeDb without compiling the flat twin again while the switches stay.)
        const auto flat = flatTwin(parameters);
        if (flatSampleRate != sampleRate || !sameParameters(flat, flatParameters))
        {
            flatScratch.prepare(sampleRate, flat);
            flatLoudnessDb = pinkNoiseLoudnessChangeDb(flatScratch.getCircuit());
            flatParameters = flat;
            flatSampleRate = sampleRate;
        }
        target.setLoudnessChangeDb(pinkNoiseLoudnessChangeDb(target.getCircuit()) - flatLoudnessDb);
        return true;
    }
    catch (...)
    {
        recordCompilationFailure(classifyCompileFailure(std::current_exception()), sequence);
        return false;
    }
}

void AutomatedPassiveEq::recordCompilationFailure(CircuitCompileError error, std::uint64_t sequence) noexcept
{
    lastError.store(error, std::memory_order_relaxed);
    failedSequence.store(sequence, std::memory_order_relaxed);
    compilationFailureCount.fetch_add(1, std::memory_order_relaxed);
}

void AutomatedPassiveEq::serviceCompilation() noexcept
{
    const std::lock_guard<std::mutex> lock(compileMutex);
    ProgramEqParameters parameters;
    std::uint64_t sequence = 0;
    if (!tryReadPublishedParameters(parameters, sequence))
        return;

    const bool nothingNew = sequence == servicedSequence && !pendingReady;
    if (nothingNew)
        return;
    const bool handOverPending =
        pendingReady && (sequence == servicedSequence || sequence == pendingSequence);
    if (!handOverPending)
    {
        // Overwrites a pending circuit for an older set, which a newer one has made obsolete.
        if (!tryPrepareCircuit(compileScratch, parameters, sequence))
        {
            servicedSequence = sequence; // a failed set waits for a newer one
            pendingReady = false;
            return;
        }
        pendingSequence = sequence;
        pendingReady = true;
    }

    if (compiledQueue.size() >= 2)
    {
        // Offered again on the pass the audio thread's next take wakes. The flag first, then the check
        // again: a take in between either shows here or sees the flag.
        slotWanted.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (compiledQueue.size() >= 2)
            return;
    }
    compiledQueue.tryPush({compileScratch, pendingSequence});
    servicedSequence = pendingSequence;
    pendingReady = false;
    completedCompilationCount.fetch_add(1, std::memory_order_relaxed);
}

void AutomatedPassiveEq::serviceLatestSynchronously() noexcept
{
    ProgramEqParameters parameters;
    std::uint64_t sequence = 0;
    if (!tryReadPublishedParameters(parameters, sequence))
        return;
    if (sequence == receivedSequence || sequence == servicedSequence)
        return; // in use, queued, or already failed

    CompiledCircuit local;
    if (!tryPrepareCircuit(local.equalizer, parameters, sequence))
    {
        servicedSequence = sequence;
        pendingReady = false;
        return;
    }
    // Older circuits the audio thread has not taken yet are obsolete now.
    compiledQueue.clear();
    pendingReady = false;
    servicedSequence = sequence;
    local.sequence = sequence;
    compiledQueue.tryPush(local);
    completedCompilationCount.fetch_add(1, std::memory_order_relaxed);
}

// --- the audio thread's hand-off ----------------------------------------------------------------------

void AutomatedPassiveEq::beginBlock(bool nonRealtime)
{
    if (nonRealtime)
        compileNewestNow();
    takeNewest();
}

void AutomatedPassiveEq::takeNewest() noexcept HESKO_NONBLOCKING
{
    if (!prepared)
        return; // nothing to hand over, and no worker to start from the audio thread
    if (!transitioning)
        startTransitionIfReady();
}

void AutomatedPassiveEq::keepNewestWhileSilent() noexcept HESKO_NONBLOCKING
{
    if (!prepared)
        return;
    if (transitioning)
    {
        // A fade that nobody hears ends where it was going.
        catchingUp = false;
        replayBehind = 0;
        endTransition();
    }
    CompiledCircuit newest;
    if (!popNewest(newest))
        return;
    circuits[activeIndex] = newest.equalizer;
    receivedSequence = incomingSequence = newest.sequence;
    appliedSequence.store(newest.sequence, std::memory_order_relaxed);
}

void AutomatedPassiveEq::startTransitionIfReady() noexcept HESKO_NONBLOCKING
{
    CompiledCircuit newest;
    if (!popNewest(newest))
        return;

    auto& incoming = circuits[incomingIndex];
    incoming = newest.equalizer;
    receivedSequence = incomingSequence = newest.sequence;
    transitionPosition = 0;
    transitioning = true;

    // A pot moves resistors only: the running history currents keep their meaning and carry over.
    const auto& active = circuits[activeIndex];
    if (incoming.canContinueStateOf(active))
    {
        incoming.copyStateFrom(active);
        return;
    }
    // A switch (or another layout): the new circuit goes back to the oldest checkpoint within the
    // replay and hears the input since; with none (just prepared or reset), from rest.
    const bool sameLayout = incoming.getCircuit().hasCompatibleStateLayout(active.getCircuit());
    const auto reach = std::min<std::uint64_t>(historyWritten, replayLength);
    const Checkpoint* start = nullptr;
    for (const auto& checkpoint : checkpoints)
        if (sameLayout && checkpoint.taken && historyWritten - checkpoint.frame <= reach &&
            (start == nullptr || checkpoint.frame < start->frame))
            start = &checkpoint;
    incoming.reset();
    if (start != nullptr)
        incoming.setLaneStates(start->states);
    const auto frames = start != nullptr ? historyWritten - start->frame : reach;
    replayIndex = (historyIndex + historyFrames - static_cast<std::size_t>(frames)) % historyFrames;
    replayBehind = frames;
    catchingUp = true;
}

void AutomatedPassiveEq::catchUp(bool stereo) noexcept HESKO_NONBLOCKING
{
    auto& incoming = circuits[incomingIndex];
    for (std::uint64_t k = 0; k < replaySpeed && replayBehind > 0; ++k, --replayBehind)
    {
        const std::size_t at = replayIndex * historyChannels;
        const bool single = !historySingle.empty();
        const double left = single ? static_cast<double>(historySingle[at]) : history[at];
        if (stereo && historyChannels == 2)
            incoming.processStereoSample(left, single ? static_cast<double>(historySingle[at + 1])
                                                      : history[at + 1]);
        else
            incoming.processSample(left);
        if (++replayIndex == historyFrames)
            replayIndex = 0;
    }
    // Caught up with the frame just played: the fade starts with the next one.
    catchingUp = replayBehind > 0;
}

void AutomatedPassiveEq::endTransition() noexcept HESKO_NONBLOCKING
{
    std::swap(activeIndex, incomingIndex);
    appliedSequence.store(incomingSequence, std::memory_order_relaxed);
    transitionPosition = 0;
    transitioning = false;
}

CircuitHealth AutomatedPassiveEq::getCircuitHealth() const noexcept
{
    CircuitHealth health;
    health.requestedSequence = publishedSequence.load(std::memory_order_relaxed) & ~std::uint64_t{1};
    health.appliedSequence = appliedSequence.load(std::memory_order_relaxed);
    health.failedSequence = failedSequence.load(std::memory_order_relaxed);
    health.lastError = lastError.load(std::memory_order_relaxed);
    return health;
}

} // namespace hesko::dsp::circuit
