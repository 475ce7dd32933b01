// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "AutomationFixtures.h"
#include "PassiveEqFixtures.h"
#include "dsp/circuit/PassiveCompilationWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <ios>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace hesko::dsp::circuit
{
struct CompiledQueueInspector
{
    // Reads a raw slot rather than popping, so a test can see which slot a push wrote to whatever
    // the read position is; the index is not checked here, and the queue shown has two slots, 0
    // and 1.
    static std::uint64_t slotSequence(const AutomatedPassiveEq::CompiledQueue& q, std::size_t slot)
    {
        return q.slots[slot].sequence;
    }
};
} // namespace hesko::dsp::circuit

namespace
{
using namespace hesko::dsp;
using namespace hesko::dsp::circuit;
using hesko::test::eventually;
using hesko::test::record;
using Inspector = AutomatedEqInspector;
using LF = LowFrequency;
using HBF = HighBoostFrequency;
using HAF = HighAttenFrequency;

// Varies only the low boost over a fixed record, so each different float gives a different setting
// and an equal one gives the same setting.
ProgramEqParameters boosted(float lowBoost)
{
    return record(LF::hz60, lowBoost, 0, HBF::khz8, 0, 5, HAF::khz10, 0);
}

// A high boost of 11 lies past the 0 to 10 the stress test draws from, and the tests below expect
// compiling this record to fail with invalidParameters.
ProgramEqParameters invalidRecord()
{
    auto p = ProgramEqParameters{};
    p.highBoost = 11.0f;
    return p;
}

// ---------------------------------------------------------------------------------------------------
// The publication.

TEST(ParameterPublication, SequencesAreEvenAndCountUpByTwoFromTwo)
{
    AutomatedPassiveEq eq;
    // A fresh object has published nothing, so the raw counter starts at 0.
    EXPECT_EQ(Inspector::publishedSequence(eq), 0u);
    Inspector::publish(eq, boosted(1));
    // Each publish moves the counter on by two and leaves it even; the read test below treats an
    // odd counter as a write in progress.
    EXPECT_EQ(Inspector::publishedSequence(eq), 2u);
    Inspector::publish(eq, boosted(2));
    EXPECT_EQ(Inspector::publishedSequence(eq), 4u);

    ProgramEqParameters read;
    std::uint64_t sequence = 0;
    // A read with no writer in the way succeeds at once and reports the counter it read, here 4,
    // together with the newest record.
    ASSERT_TRUE(Inspector::tryRead(eq, read, sequence));
    EXPECT_EQ(sequence, 4u);
    EXPECT_TRUE(sameParameters(read, boosted(2)));
}

// A counter whose loads return scripted values, to drive the read through its attempts.
struct ScriptedCounter
{
    // The values that successive loads return, in order.
    std::vector<std::uint64_t> values;
    mutable std::size_t loads = 0;
    // The index is clamped to the last entry, so a script shorter than the attempts repeats its
    // last value; the count is mutable because the read calls load through a const object.
    std::uint64_t load(std::memory_order) const { return values[std::min(loads++, values.size() - 1)]; }
};

TEST(ParameterPublication, ReadGivesUpAtOnceOnAnOddCounterAndAfterThreeChangedAttempts)
{
    // Stands for a record's storage as eight 32-bit words; only word 1 is set, to check that a
    // successful read copies the words into out.
    std::array<std::atomic<std::uint32_t>, 8> words{};
    words[1].store(0x40a00000u); // 5.0f
    std::array<std::uint32_t, 8> out{};
    std::uint64_t sequence = 99;

    // An odd counter on the first load means a writer is active, so the read fails after that
    // single load.
    ScriptedCounter writing{{3}};
    EXPECT_FALSE(publication_detail::tryRead(writing, words, out, sequence));
    EXPECT_EQ(writing.loads, 1u) << "no further attempt while a writer is active";

    // Each attempt loads the counter before and after copying; the pairs (2,4), (4,6) and (6,8)
    // all differ, so all three attempts fail, using six loads, and the caller's sequence is left
    // as it was.
    ScriptedCounter changing{{2, 4, 4, 6, 6, 8}};
    EXPECT_FALSE(publication_detail::tryRead(changing, words, out, sequence));
    EXPECT_EQ(changing.loads, 6u) << "exactly three attempts";
    EXPECT_EQ(sequence, 99u);

    // The third pair (6,6) matches, so the read succeeds on its last allowed attempt, reports 6
    // and has copied the words.
    ScriptedCounter settlesOnTheThird{{2, 4, 4, 6, 6, 6}};
    EXPECT_TRUE(publication_detail::tryRead(settlesOnTheThird, words, out, sequence));
    EXPECT_EQ(sequence, 6u);
    EXPECT_EQ(out[1], 0x40a00000u);
}

// ---------------------------------------------------------------------------------------------------
// The compiled-circuit queue.

TEST(CompiledQueue, HoldsTwoInPushOrderAndClearRestartsAtSlotZero)
{
    AutomatedPassiveEq::CompiledQueue queue;
    AutomatedPassiveEq::CompiledCircuit c;
    AutomatedPassiveEq::CompiledCircuit out;
    // Popping an empty queue fails and does not block.
    EXPECT_FALSE(queue.tryPop(out));

    c.sequence = 2;
    EXPECT_TRUE(queue.tryPush(c));
    c.sequence = 4;
    EXPECT_TRUE(queue.tryPush(c));
    c.sequence = 6;
    // The queue holds two: a third push is refused rather than overwriting the oldest.
    EXPECT_FALSE(queue.tryPush(c)) << "full";
    EXPECT_EQ(CompiledQueueInspector::slotSequence(queue, 0), 2u) << "a refused push leaves both entries";
    EXPECT_EQ(CompiledQueueInspector::slotSequence(queue, 1), 4u);

    ASSERT_TRUE(queue.tryPop(out));
    EXPECT_EQ(out.sequence, 2u);
    c.sequence = 8;
    // The slot a push takes follows the count of accepted pushes modulo two, and the pops so far
    // leave room for it.
    EXPECT_TRUE(queue.tryPush(c)); // into slot 0, wrapping
    ASSERT_TRUE(queue.tryPop(out));
    EXPECT_EQ(out.sequence, 4u);
    ASSERT_TRUE(queue.tryPop(out));
    EXPECT_EQ(out.sequence, 8u);
    EXPECT_FALSE(queue.tryPop(out));

    c.sequence = 10;
    // Accepted pushes so far are 2, 4 and 8, so this one goes to slot 3 mod 2 = 1.
    queue.tryPush(c); // slot 1 (three pushes so far)
    EXPECT_EQ(CompiledQueueInspector::slotSequence(queue, 1), 10u);
    // Clearing empties the queue and resets the write position, so the next push does not continue
    // from slot 0 of the wrap.
    queue.clear();
    EXPECT_FALSE(queue.tryPop(out));
    c.sequence = 12;
    queue.tryPush(c);
    EXPECT_EQ(CompiledQueueInspector::slotSequence(queue, 0), 12u) << "after clear, slot 0 again";
}

// ---------------------------------------------------------------------------------------------------
// Exception classification.

struct DerivedOutOfRange : std::out_of_range
{
    // A type derived from a standard exception must map as its base does, which shows the
    // classifier matches by catch type, not by exact type.
    DerivedOutOfRange() : std::out_of_range("derived") {}
};
struct DerivedLengthError : std::length_error
{
    DerivedLengthError() : std::length_error("derived") {}
};

// The order of the checks matters: out_of_range and length_error are logic errors, so they must be
// matched before logic errors in general; range_error, system_error and ios_base::failure reach
// singularMatrix as runtime errors; domain_error, logic_error, bad_alloc and a thrown int fall
// through to unexpected.
TEST(CompileFailureMapping, EachExceptionMapsToItsFirstMatchingCode)
{
    const struct
    {
        const char* name;
        std::exception_ptr failure;
        CircuitCompileError code;
    } cases[] = {
        {"invalid_argument", std::make_exception_ptr(std::invalid_argument("x")),
         CircuitCompileError::invalidParameters},
        {"out_of_range", std::make_exception_ptr(std::out_of_range("x")),
         CircuitCompileError::invalidParameters},
        {"derived out_of_range", std::make_exception_ptr(DerivedOutOfRange()),
         CircuitCompileError::invalidParameters},
        {"length_error", std::make_exception_ptr(std::length_error("x")),
         CircuitCompileError::capacityExceeded},
        {"derived length_error", std::make_exception_ptr(DerivedLengthError()),
         CircuitCompileError::capacityExceeded},
        {"runtime_error", std::make_exception_ptr(std::runtime_error("x")),
         CircuitCompileError::singularMatrix},
        {"range_error", std::make_exception_ptr(std::range_error("x")), CircuitCompileError::singularMatrix},
        {"system_error",
         std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error))),
         CircuitCompileError::singularMatrix},
        {"ios failure", std::make_exception_ptr(std::ios_base::failure("x")),
         CircuitCompileError::singularMatrix},
        {"domain_error (another logic error)", std::make_exception_ptr(std::domain_error("x")),
         CircuitCompileError::unexpected},
        {"logic_error", std::make_exception_ptr(std::logic_error("x")), CircuitCompileError::unexpected},
        {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), CircuitCompileError::unexpected},
        {"an int", std::make_exception_ptr(42), CircuitCompileError::unexpected},
    };
    // Each stored exception is handed to the classifier and compared with the code of its row; the
    // row's name labels a failure.
    for (const auto& c : cases)
        EXPECT_EQ(classifyCompileFailure(c.failure), c.code) << c.name;
}

// ---------------------------------------------------------------------------------------------------
// The automated EQ, end to end with the real worker.

class AutomatedEq : public ::testing::Test
{
protected:
    // Prepares with the default record unless a test gives one.
    void prepare(double rate, const ProgramEqParameters& p = {}) { eq.prepare(rate, p); }

    // Requests `p` and waits until the worker has queued its circuit.
    void requestAndWaitForCompile(const ProgramEqParameters& p)
    {
        // The count is read before the request, so a compile that was already counted cannot
        // satisfy the wait.
        const auto before = eq.getCompletedCompilationCount();
        eq.requestParameters(p);
        ASSERT_TRUE(eventually([&] { return eq.getCompletedCompilationCount() > before; }));
    }

    void requestAndWaitForFailure(const ProgramEqParameters& p)
    {
        // As above, the failure count is read before the request so only a new failure ends the
        // wait.
        const auto before = eq.getCompilationFailureCount();
        eq.requestParameters(p);
        ASSERT_TRUE(eventually([&] { return eq.getCompilationFailureCount() > before; }));
    }

    void processUntilSteady()
    {
        // Bounded to 100 blocks of 64 samples, 6400 in all, so a fade that never ends fails the
        // test instead of hanging; a 240-sample fade ends in the fourth block.
        for (int block = 0; block < 100 && eq.isTransitioning(); ++block)
            for (int i = 0; i < 64; ++i)
                eq.processSample(0.1);
    }

    // The object gets its worker through the refusable accessor, so a test can make worker access
    // throw during prepare.
    AutomatedPassiveEq eq{hesko::test::RefusableWorker::access}; // refuses only under a Refusal
};

TEST_F(AutomatedEq, FreshPrepareAppliesTheRequestedSet)
{
    // Prepare publishes sequence 2 and compiles it itself, so applied equals requested without
    // waiting for the worker.
    prepare(48000.0, boosted(3));
    const auto h = eq.getCircuitHealth();
    EXPECT_EQ(Inspector::publishedSequence(eq), 2u);
    EXPECT_EQ(h.requestedSequence, 2u);
    EXPECT_EQ(h.appliedSequence, 2u);
    EXPECT_EQ(h.failedSequence, 0u);
    EXPECT_EQ(h.lastError, CircuitCompileError::none);
    // 240 samples at 48 kHz is a 5 ms fade.
    EXPECT_EQ(eq.getTransitionLength(), 240u);
    EXPECT_TRUE(sameParameters(Inspector::active(eq).getParameters(), boosted(3)));
    EXPECT_TRUE(sameParameters(Inspector::incoming(eq).getParameters(), boosted(3)));
}

TEST_F(AutomatedEq, OnlyChangedRequestsArePublished)
{
    prepare(48000.0, boosted(3));
    // A request equal to the published record is dropped, so the counter stays at 2.
    eq.requestParameters(boosted(3));
    EXPECT_EQ(Inspector::publishedSequence(eq), 2u);
    eq.requestParameters(boosted(3.01f));
    EXPECT_EQ(Inspector::publishedSequence(eq), 4u);
    eq.requestParameters(boosted(3.01f));
    EXPECT_EQ(Inspector::publishedSequence(eq), 4u);
    auto negativeZero = boosted(3.01f);
    // lowAtten was already zero; -0.0f compares equal to 0.0f under float ==, so this request is
    // treated as unchanged.
    negativeZero.lowAtten = -0.0f;
    eq.requestParameters(negativeZero);
    EXPECT_EQ(Inspector::publishedSequence(eq), 4u) << "-0.0 is the same setting";
}

TEST_F(AutomatedEq, RequestsBeforePrepareOrAfterReleaseAreIgnored)
{
    // Before prepare the request is dropped and the counter stays at 0.
    eq.requestParameters(boosted(5));
    EXPECT_EQ(Inspector::publishedSequence(eq), 0u);
    prepare(48000.0);
    EXPECT_EQ(Inspector::publishedSequence(eq), 2u);
    eq.release();
    eq.requestParameters(boosted(5));
    EXPECT_EQ(Inspector::publishedSequence(eq), 2u);

    // Not remembered either: after a new prepare with the defaults, asking for 5 publishes.
    prepare(48000.0);
    // Release does not reset the counter, so the second prepare publishes 4, not 2.
    EXPECT_EQ(Inspector::publishedSequence(eq), 4u) << "preparing again continues the sequence";
    // The dropped request was not kept, so 5 now differs from the defaults published at 4 and
    // takes 6.
    eq.requestParameters(boosted(5));
    EXPECT_EQ(Inspector::publishedSequence(eq), 6u);
}

TEST_F(AutomatedEq, AFailingRecordKeepsTheRunningCircuitAndIsRecorded)
{
    // Prepare applies 2; the invalid request is published as 4 and its failure is recorded against
    // 4.
    prepare(48000.0, boosted(4));
    requestAndWaitForFailure(invalidRecord());
    const auto h = eq.getCircuitHealth();
    EXPECT_EQ(h.requestedSequence, 4u);
    EXPECT_EQ(h.appliedSequence, 2u);
    EXPECT_EQ(h.failedSequence, 4u);
    EXPECT_EQ(h.lastError, CircuitCompileError::invalidParameters);
    EXPECT_EQ(eq.getCompilationFailureCount(), 1u);

    // No compiled circuit for 4 is queued, so the block starts no fade.
    eq.beginBlock(false);
    EXPECT_FALSE(eq.isTransitioning());
    auto reference = hesko::test::preparedEq(48000.0, boosted(4));
    // Neither object has processed a sample, so exact equality shows the running circuit is the
    // one for boosted(4).
    EXPECT_EQ(eq.processSample(0.5), reference.processSample(0.5)) << "the old circuit plays on";

    // A later good set is compiled as usual and overtakes the failure.
    requestAndWaitForCompile(boosted(6));
    eq.beginBlock(false);
    processUntilSteady();
    EXPECT_EQ(eq.getCircuitHealth().appliedSequence, 6u);
    // Sequence 6 applies over the failed 4; the failure count stays 1 because 4 is not compiled
    // again.
    EXPECT_EQ(eq.getCompilationFailureCount(), 1u) << "a failed set is not retried";
}

TEST_F(AutomatedEq, AFailingPrepareRunsTheSafeCircuit)
{
    // The requested record fails, so prepare falls back to the default record: nothing counts as
    // applied (0) and 2 is recorded as failed, yet the object is prepared.
    prepare(48000.0, invalidRecord());
    const auto h = eq.getCircuitHealth();
    EXPECT_TRUE(eq.isPrepared());
    EXPECT_EQ(h.appliedSequence, 0u);
    EXPECT_EQ(h.failedSequence, 2u);
    EXPECT_EQ(h.requestedSequence, 2u);
    EXPECT_EQ(h.lastError, CircuitCompileError::invalidParameters);
    EXPECT_TRUE(sameParameters(Inspector::active(eq).getParameters(), ProgramEqParameters{}));
}

TEST_F(AutomatedEq, WhenEvenTheSafeCircuitFailsPrepareThrowsAndStaysUnprepared)
{
    try
    {
        // An infinite rate makes both the requested and the safe compile fail, which is why two
        // failures are counted and sequence 2 is recorded as failed.
        prepare(std::numeric_limits<double>::infinity(), boosted(1));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Could not compile either the requested or safe passive circuit");
    }
    EXPECT_FALSE(eq.isPrepared());
    EXPECT_EQ(eq.getCompilationFailureCount(), 2u);
    EXPECT_EQ(eq.getCircuitHealth().failedSequence, 2u);
    eq.requestParameters(boosted(2));
    // A failed prepare leaves the counter at 2.
    EXPECT_EQ(Inspector::publishedSequence(eq), 2u) << "an unprepared object ignores requests";
}

// A worker that cannot start (the platform refuses the thread) leaves the object unprepared and
// unregistered: release, a block on the audio thread and a later prepare must not try to start it again
// from where an exception cannot go.
TEST_F(AutomatedEq, AWorkerThatCannotStartLeavesNothingToUndo)
{
    {
        // While this lives, getting the worker throws system_error, so prepare fails before any
        // worker is registered.
        const hesko::test::RefusableWorker::Refusal failing;
        EXPECT_THROW(prepare(48000.0, boosted(1)), std::system_error);
        EXPECT_FALSE(eq.isPrepared());
        // With no worker held, release has nothing to undo.
        eq.release(); // noexcept: would end the process if it touched the worker
        // An offline block on an unprepared object compiles nothing and starts no fade.
        eq.beginBlock(true);
        EXPECT_FALSE(eq.isTransitioning());
        eq.requestParameters(boosted(2));
        EXPECT_EQ(Inspector::publishedSequence(eq), 2u) << "an unprepared object ignores requests";
    }
    // With the refusal gone, a new prepare gets the worker and compiles requests as usual.
    prepare(48000.0, boosted(3));
    EXPECT_TRUE(eq.isPrepared());
    requestAndWaitForCompile(boosted(4));
}

TEST_F(AutomatedEq, AFadeOfLengthLMixesExactlyLSamples)
{
    // At 48 kHz the fade is 240 samples; at 8 kHz and at 4 kHz it is 40 (5 ms and 10 ms).
    for (double rate : {48000.0, 8000.0, 4000.0})
    {
        SCOPED_TRACE(rate);
        prepare(rate, boosted(2));
        const std::uint64_t length = rate >= 48000.0 ? 240 : 40;
        ASSERT_EQ(eq.getTransitionLength(), length);
        // A reference circuit run in lockstep with the object, so outputs can be compared exactly.
        auto oldCircuit = hesko::test::preparedEq(rate, boosted(2));
        const auto input = [](std::uint64_t n) { return std::sin(0.05 * static_cast<double>(n)) + 0.2; };
        std::uint64_t n = 0;
        // Before any new circuit arrives, the object's output must equal the reference for 500
        // samples.
        for (; n < 500; ++n)
            ASSERT_EQ(eq.processSample(input(n)), oldCircuit.processSample(input(n)));

        requestAndWaitForCompile(boosted(9));
        const auto sequence = Inspector::publishedSequence(eq);
        eq.beginBlock(false);
        ASSERT_TRUE(eq.isTransitioning());
        auto newCircuit = hesko::test::preparedEq(rate, boosted(9));
        // The incoming circuit starts from the old circuit's state, which the object must do as
        // well for the outputs to match exactly.
        ASSERT_TRUE(newCircuit.copyStateFrom(oldCircuit));

        for (std::uint64_t i = 0; i < length; ++i, ++n)
        {
            // The applied sequence only moves once the whole fade has been mixed.
            EXPECT_NE(eq.getCircuitHealth().appliedSequence, sequence)
                << "applied moves on the last mixed sample";
            const double a = oldCircuit.processSample(input(n));
            const double b = newCircuit.processSample(input(n));
            // The weight is i/L: the first mixed sample is the old circuit alone and the last has
            // weight (L-1)/L, 239/240 at 48 kHz; after L samples only the new circuit plays.
            const double w = static_cast<double>(i) / static_cast<double>(length);
            // Exact equality requires the object to mix with this same formula, a + (b - a) * w.
            ASSERT_EQ(eq.processSample(input(n)), a + (b - a) * w) << "mixed sample " << i;
        }
        EXPECT_FALSE(eq.isTransitioning());
        EXPECT_EQ(eq.getCircuitHealth().appliedSequence, sequence);
        for (int i = 0; i < 10; ++i, ++n)
            ASSERT_EQ(eq.processSample(input(n)), newCircuit.processSample(input(n)))
                << "the new circuit alone";
        // Released so that the next rate's prepare starts from scratch.
        eq.release();
    }
}

TEST_F(AutomatedEq, StereoFadeSharesOneWeightAndOneStepPerPair)
{
    prepare(48000.0, boosted(1));
    requestAndWaitForCompile(boosted(8));
    eq.beginBlock(false);
    auto a = hesko::test::preparedEq(48000.0, boosted(1));
    auto b = hesko::test::preparedEq(48000.0, boosted(8));
    // All 240 pairs use one weight each; if each channel took its own step, the fade would end
    // after 120 pairs.
    for (std::uint64_t i = 0; i < 240; ++i)
    {
        const double l = 0.3, r = -0.7;
        const auto x = a.processStereoSample(l, r);
        const auto y = b.processStereoSample(l, r);
        const double w = static_cast<double>(i) / 240.0;
        const auto got = eq.processStereoSample(l, r);
        ASSERT_EQ(got.first, x.first + (y.first - x.first) * w);
        ASSERT_EQ(got.second, x.second + (y.second - x.second) * w);
    }
    EXPECT_FALSE(eq.isTransitioning());
}

TEST_F(AutomatedEq, SeveralQueuedCircuitsGiveOneFadeToTheNewest)
{
    prepare(48000.0);
    // Both compiles finish before any block, so two circuits wait in the queue, for sequences 4
    // and 6.
    requestAndWaitForCompile(boosted(2));
    requestAndWaitForCompile(boosted(7));
    EXPECT_EQ(Inspector::queued(eq), 2u);
    // The block drains the whole queue and fades only to the newest, 6, skipping 4.
    eq.beginBlock(false);
    EXPECT_EQ(Inspector::incomingSequence(eq), 6u);
    EXPECT_TRUE(sameParameters(Inspector::incoming(eq).getParameters(), boosted(7)));
    EXPECT_EQ(Inspector::queued(eq), 0u);
    processUntilSteady();
    // The queue was emptied, so once the fade has ended this block finds nothing to start.
    eq.beginBlock(false);
    EXPECT_FALSE(eq.isTransitioning()) << "nothing else was waiting";
    EXPECT_EQ(eq.getCircuitHealth().appliedSequence, 6u);
}

TEST_F(AutomatedEq, ARequestDuringAFadeWaitsForTheNextBlockAfterIt)
{
    prepare(48000.0);
    requestAndWaitForCompile(boosted(2));
    eq.beginBlock(false);
    for (int i = 0; i < 100; ++i)
        eq.processSample(0.2);
    // Compiled while the fade to 4 is 100 samples in.
    requestAndWaitForCompile(boosted(5));
    eq.beginBlock(false);
    // A block mid-fade does not take a newly queued circuit.
    EXPECT_EQ(Inspector::incomingSequence(eq), 4u) << "the running fade goes on";
    // 100 + 140 = 240 samples end the fade to 4.
    for (int i = 0; i < 140; ++i)
        eq.processSample(0.2);
    EXPECT_FALSE(eq.isTransitioning());
    EXPECT_EQ(eq.getCircuitHealth().appliedSequence, 4u);
    // The first block after the fade picks up the waiting circuit for 6.
    eq.beginBlock(false);
    EXPECT_TRUE(eq.isTransitioning());
    EXPECT_EQ(Inspector::incomingSequence(eq), 6u);
}

TEST_F(AutomatedEq, ResetMidFadeMakesTheIncomingCircuitActive)
{
    prepare(48000.0);
    requestAndWaitForCompile(boosted(6));
    eq.beginBlock(false);
    for (int i = 0; i < 50; ++i)
        eq.processSample(1.0);
    // A reset mid-fade ends the fade at once: the incoming circuit for 4 becomes active and its
    // state is cleared.
    eq.reset();
    EXPECT_FALSE(eq.isTransitioning());
    EXPECT_EQ(eq.getCircuitHealth().appliedSequence, 4u);
    auto fromRest = hesko::test::preparedEq(48000.0, boosted(6));
    // Matches a fresh circuit for boosted(6), so the reset also left the state at rest.
    EXPECT_EQ(eq.processSample(0.5), fromRest.processSample(0.5)) << "at rest, new circuit";
}

TEST_F(AutomatedEq, OfflineBlocksApplyARequestInTheSameBlock)
{
    prepare(48000.0);
    eq.requestParameters(boosted(10));
    // An offline block compiles the pending request itself, so the fade to 4 starts in this same
    // block without waiting for the worker.
    eq.beginBlock(true);
    EXPECT_TRUE(eq.isTransitioning());
    EXPECT_EQ(Inspector::incomingSequence(eq), 4u);
    EXPECT_TRUE(sameParameters(Inspector::incoming(eq).getParameters(), boosted(10)));

    // A failing request offline is recorded at once and not retried.
    processUntilSteady();
    eq.requestParameters(invalidRecord());
    eq.beginBlock(true);
    // Sequence 6 fails at once: prepare took 2, boosted(10) took 4 and the invalid record takes 6.
    EXPECT_EQ(eq.getCircuitHealth().failedSequence, 6u);
    EXPECT_FALSE(eq.isTransitioning());
    const auto failures = eq.getCompilationFailureCount();
    eq.beginBlock(true);
    // A second offline block does not compile the failed record again, so the count is unchanged.
    EXPECT_EQ(eq.getCompilationFailureCount(), failures);
}

TEST(AutomatedEqLifetime, DestroyingPreparedObjectsWhileTheWorkerServicesThemIsSafe)
{
    AutomatedPassiveEq survivor;
    survivor.prepare(96000.0, {});
    for (int round = 0; round < 100; ++round)
    {
        // Each doomed object is prepared and flooded with requests so the worker has passes to run
        // on it.
        auto doomed = std::make_unique<AutomatedPassiveEq>();
        doomed->prepare(96000.0, {});
        for (int i = 0; i < 20; ++i)
            doomed->requestParameters(boosted(static_cast<float>(i % 10)));
        // Every third round waits briefly, so destruction sometimes lands during a pass on that
        // object.
        if (round % 3 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(500)); // let a pass start on it
        doomed.reset();
    }
    // Afterwards the shared worker must still compile for the object that stayed prepared.
    const auto before = survivor.getCompletedCompilationCount();
    survivor.requestParameters(boosted(4));
    EXPECT_TRUE(eventually([&] { return survivor.getCompletedCompilationCount() > before; }))
        << "the worker keeps serving the others";
}

// The worker's threads, by name, in this process.
int workerThreadCount()
{
    // Counts the process's threads, read from Linux procfs, whose name equals the worker's thread
    // name.
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == PassiveCompilationWorker::threadName ? 1 : 0;
    }
    return count;
}

// Prepared objects share one worker thread while any is prepared; the last release joins it there (a
// plug-in module can then be unloaded with no thread of its own left: a Windows host unloads holding
// the loader lock, and a thread joined then would never end), and the next prepare starts one again.
TEST(AutomatedEqLifetime, PreparedObjectsShareOneWorkerThreadThatEndsWithTheLastRelease)
{
    // Six objects at 44.1 kHz and 88.2 kHz, all sharing one worker thread.
    std::vector<std::unique_ptr<AutomatedPassiveEq>> eqs;
    for (int i = 0; i < 6; ++i)
    {
        eqs.push_back(std::make_unique<AutomatedPassiveEq>());
        eqs.back()->prepare(44100.0 * (1 + i % 2), {});
    }
    EXPECT_EQ(workerThreadCount(), 1);
    // Destroys five; the last remaining object keeps the worker alive.
    eqs.erase(eqs.begin(), eqs.begin() + 5);
    eqs.back()->release();
    // Release and prepare again on the only prepared object still leave exactly one worker thread.
    eqs.back()->prepare(48000.0, {});
    EXPECT_EQ(workerThreadCount(), 1);
    // A joined thread leaves the process's task list a moment after the join returns.
    const auto threadsSoon = [](int wanted)
    {
        for (int i = 0; i < 500 && workerThreadCount() != wanted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return workerThreadCount();
    };
    // This release is the last, so the worker thread ends and leaves the task list.
    eqs.back()->release();
    EXPECT_EQ(threadsSoon(0), 0);
    // The next prepare starts a thread again.
    eqs.back()->prepare(48000.0, {});
    EXPECT_EQ(workerThreadCount(), 1);
    // Destroying a prepared object also ends the worker when it was the last one.
    eqs.clear();
    EXPECT_EQ(threadsSoon(0), 0);
}
} // namespace
