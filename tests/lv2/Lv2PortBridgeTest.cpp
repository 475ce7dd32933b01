// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "lv2/Lv2PortBridge.h"
#include "state/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace hesko::lv2;

PortValues defaults()
{
    PortValues values{};
    for (std::size_t p = 0; p < values.size(); ++p)
        values[p] = static_cast<float>(p % 3);
    return values;
}

struct Ports
{
    PortValues values = defaults();
    PortPointers pointers() const
    {
        PortPointers result{};
        for (std::size_t p = 0; p < values.size(); ++p)
            result[p] = &values[p];
        return result;
    }
};

std::map<std::size_t, float> collected(PortIntake& intake, const PortPointers& ports,
                                       const HeldValues& held = {})
{
    PortChanges changes;
    const auto count = intake.collect(ports, held, changes);
    std::map<std::size_t, float> result;
    for (std::size_t c = 0; c < count; ++c)
        result[changes[c].parameter] = changes[c].value;
    return result;
}

// The plug-in reporting every value of `values`, as it does after a restore.
void reportAll(HeldValues& held, const PortValues& values)
{
    for (std::size_t p = 0; p < values.size(); ++p)
        held.reportedByPlugin(p, values[p]);
}

TEST(Lv2PortIntake, PortsAtTheirDefaultsChangeNothingAtTheFirstRun)
{
    PortIntake intake(defaults());
    Ports ports;
    EXPECT_TRUE(collected(intake, ports.pointers()).empty());
}

// A host that restores no state but sets ports before the plug-in runs (a command line, a host that saves
// only port values) is heard.
TEST(Lv2PortIntake, APortSetBeforeTheFirstRunGoesIn)
{
    PortIntake intake(defaults());
    Ports ports;
    ports.values[4] = 7.5f;
    EXPECT_EQ(collected(intake, ports.pointers()), (std::map<std::size_t, float>{{4, 7.5f}}));
}

TEST(Lv2PortIntake, EachChangeGoesInOnceItIsHandedOver)
{
    PortIntake intake(defaults());
    HeldValues held;
    reportAll(held, defaults());
    Ports ports;
    EXPECT_TRUE(collected(intake, ports.pointers(), held).empty());
    intake.settle();
    ports.values[2] = -3.5f;
    ports.values[12] = 1e-3f;
    EXPECT_EQ(collected(intake, ports.pointers(), held),
              (std::map<std::size_t, float>{{2, -3.5f}, {12, 1e-3f}}));
    // Not handed over (no room this run): still pending at the next.
    EXPECT_EQ(collected(intake, ports.pointers(), held).size(), 2u);
    intake.settle();
    EXPECT_TRUE(collected(intake, ports.pointers(), held).empty());
    ports.values[2] = -3.25f;
    EXPECT_EQ(collected(intake, ports.pointers(), held), (std::map<std::size_t, float>{{2, -3.25f}}));
}

// A port that now holds what the plug-in holds (the UI wrote the plug-in's value to the host's control,
// the host set it to what the plug-in already has) changes nothing: not even the last bit.
TEST(Lv2PortIntake, AValueThePlugInHoldsAlreadyIsNoChange)
{
    PortIntake intake(defaults());
    HeldValues held;
    reportAll(held, defaults());
    Ports ports;
    EXPECT_TRUE(collected(intake, ports.pointers(), held).empty());
    intake.settle();
    held.reportedByPlugin(10, -3.2f); // the editor's knob
    ports.values[10] = -3.1999998f;   // the host's control, told through the UI
    ports.values[11] = 1.0f;          // and one the host changed itself
    EXPECT_EQ(collected(intake, ports.pointers(), held), (std::map<std::size_t, float>{{11, 1.0f}}));
}

// A restored state wins over the ports it came with (a session's, a preset's, an older session's
// defaults), and the host's changes after it go in, however soon.
TEST(Lv2PortIntake, PortsThatComeWithARestoredStateLeaveItAsItIs)
{
    PortIntake intake(defaults());
    HeldValues held;
    reportAll(held, defaults());
    Ports ports;
    EXPECT_TRUE(collected(intake, ports.pointers(), held).empty());
    intake.settle();

    // A preset: its program's values restored, its ports set to the same, and right after, before the
    // plug-in runs again, the host changes a control of its own.
    intake.stateRestored();
    PortValues restored = defaults();
    restored[0] = 3.0f;
    restored[10] = -1.8f;
    ports.values[0] = 3.0f;
    ports.values[10] = -1.8f;
    ports.values[7] = 4.0f;
    EXPECT_TRUE(collected(intake, ports.pointers(), held).empty()) << "the plug-in reports what it restored";
    intake.settle();
    reportAll(held, restored);
    EXPECT_EQ(collected(intake, ports.pointers(), held), (std::map<std::size_t, float>{{7, 4.0f}}));
    intake.settle();
    EXPECT_TRUE(collected(intake, ports.pointers(), held).empty());
}

TEST(Lv2PortIntake, AnOlderSessionsStateStaysWithThePortsAtTheirDefaults)
{
    // Opened: the state restored before the first run, the ports at their defaults (the session has no
    // values for them).
    PortIntake intake(defaults());
    HeldValues held;
    intake.stateRestored();
    Ports ports;
    EXPECT_TRUE(collected(intake, ports.pointers(), held).empty());
    intake.settle();
    PortValues restored = defaults();
    for (auto& value : restored)
        value += 1.0f;
    reportAll(held, restored);
    EXPECT_TRUE(collected(intake, ports.pointers(), held).empty());
    intake.settle();
    // The first control the user turns goes in, and only that one.
    ports.values[3] = 6.0f;
    EXPECT_EQ(collected(intake, ports.pointers(), held), (std::map<std::size_t, float>{{3, 6.0f}}));
}

TEST(Lv2PortIntake, UnconnectedPortsAndNonNumbersAreNoChange)
{
    PortIntake intake(defaults());
    Ports ports;
    ports.values[1] = std::nanf("");
    ports.values[3] = INFINITY;
    auto pointers = ports.pointers();
    ports.values[6] = 4.0f;
    pointers[6] = nullptr;
    EXPECT_TRUE(collected(intake, pointers).empty());
    intake.settle();
    // Numbers again, and connected: changes from the defaults.
    ports.values[1] = 0.5f;
    ports.values[3] = 2.0f;
    EXPECT_EQ(collected(intake, ports.pointers()),
              (std::map<std::size_t, float>{{1, 0.5f}, {3, 2.0f}, {6, 4.0f}}));
}

std::vector<std::pair<std::size_t, float>> reported(PortReporter& reporter, const HeldValues& held)
{
    std::vector<std::pair<std::size_t, float>> writes;
    reporter.report(held, [&](std::size_t p, float v) { writes.emplace_back(p, v); });
    return writes;
}

TEST(Lv2PortReporter, TheFirstReportTellsTheHostEveryValueItsPortsDoNotHold)
{
    HeldValues held;
    PortReporter reporter;
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        reporter.hostHolds(p, 0.0f);
    held.reportedByPlugin(3, 2.0f);
    held.reportedByPlugin(4, 0.0f); // the host's port holds that already
    held.takenFromHost(5, 6.0f);    // a value the host has not shown (a port set before)
    reporter.hostHolds(5, 6.0f);
    held.reportedByPlugin(7, 1.0f + 1e-7f); // the host's value, through the normalised form and back
    reporter.hostHolds(7, 1.0f);
    EXPECT_EQ(reported(reporter, held), (std::vector<std::pair<std::size_t, float>>{{3, 2.0f}}));
    EXPECT_TRUE(reported(reporter, held).empty()) << "nothing new";
}

TEST(Lv2PortReporter, ThenEachOfThePlugInsOwnReportsButNotWhatItTookFromTheHost)
{
    HeldValues held;
    PortReporter reporter;
    EXPECT_TRUE(reported(reporter, held).empty()) << "nothing known yet";
    held.reportedByPlugin(0, 3.0f); // the editor's knob
    EXPECT_EQ(reported(reporter, held), (std::vector<std::pair<std::size_t, float>>{{0, 3.0f}}));

    reporter.hostHolds(1, 4.0f); // the host's own control
    held.takenFromHost(1, 4.0f);
    EXPECT_TRUE(reported(reporter, held).empty());

    held.reportedByPlugin(1, 2.0f); // the preset menu
    held.reportedByPlugin(2, 5.0f);
    EXPECT_EQ(reported(reporter, held), (std::vector<std::pair<std::size_t, float>>{{1, 2.0f}, {2, 5.0f}}));
    held.reportedByPlugin(2, 5.0f); // reported again, the host holds it
    EXPECT_TRUE(reported(reporter, held).empty());
}

// A URID map as hosts keep one.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature{this,
                         [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                         {
                             auto& ids = static_cast<UridMap*>(handle)->ids;
                             return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
                         }};
};

TEST(Lv2PatchSets, PortChangesGoInFrontOfTheHostsEventsAndReadBack)
{
    UridMap map;
    const PatchUrids urids(map.feature, "https://example.org/eq");
    EXPECT_EQ(urids.parameterOf(urids.parameters[11]), 11u);
    EXPECT_EQ(map.ids.count(std::string("https://example.org/eq:") + hesko::parameter_ids::quality), 1u);

    // The host's input: one 4-byte event at frame 10.
    std::vector<std::uint64_t> input(8, 0);
    auto* hostSequence = reinterpret_cast<LV2_Atom_Sequence*>(input.data());
    hostSequence->atom.type = urids.sequence;
    hostSequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + 8;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(hostSequence + 1);
    event->time.frames = 10;
    event->body.size = 4;
    event->body.type = map.feature.map(map.feature.handle, LV2_ATOM__Int);
    const std::int32_t payload = 1234;
    std::memcpy(event + 1, &payload, sizeof payload);

    const PortChange changes[] = {{2, -3.5f}, {8, 1.0f}};
    std::vector<std::uint64_t> out(64, 0);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(out.data());
    ASSERT_TRUE(
        prependPatchSets(hostSequence, changes, 2, urids, sequence, out.size() * sizeof(std::uint64_t)));
    EXPECT_EQ(sequence->atom.size,
              sizeof(LV2_Atom_Sequence_Body) + 2 * patchSetEventSize + sizeof(LV2_Atom_Event) + 8);

    const auto* first = reinterpret_cast<const LV2_Atom_Event*>(sequence + 1);
    EXPECT_EQ(first->time.frames, 0);
    const auto* last = reinterpret_cast<const LV2_Atom_Event*>(
        reinterpret_cast<const std::uint8_t*>(sequence + 1) + 2 * patchSetEventSize);
    EXPECT_EQ(last->time.frames, 10) << "the host's event after ours, as it was";
    std::int32_t copied = 0;
    std::memcpy(&copied, last + 1, sizeof copied);
    EXPECT_EQ(copied, payload);

    // Read back as the plug-in's output would be: ours taken out, the other event kept.
    std::vector<std::pair<std::size_t, float>> read;
    takePatchSets(sequence, urids, [&](std::size_t p, float v) { read.emplace_back(p, v); });
    EXPECT_EQ(read, (std::vector<std::pair<std::size_t, float>>{{2, -3.5f}, {8, 1.0f}}));
    ASSERT_EQ(sequence->atom.size, sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + 8);
    const auto* kept = reinterpret_cast<const LV2_Atom_Event*>(sequence + 1);
    EXPECT_EQ(kept->time.frames, 10);
    std::memcpy(&copied, kept + 1, sizeof copied);
    EXPECT_EQ(copied, payload);

    // No room: refused, never written past the end.
    EXPECT_FALSE(prependPatchSets(hostSequence, changes, 2, urids, sequence,
                                  sizeof(LV2_Atom_Sequence) + 2 * patchSetEventSize));
    // No input from the host: ours alone.
    ASSERT_TRUE(prependPatchSets(nullptr, changes, 1, urids, sequence, out.size() * sizeof(std::uint64_t)));
    read.clear();
    takePatchSets(sequence, urids, [&](std::size_t p, float v) { read.emplace_back(p, v); });
    EXPECT_EQ(read, (std::vector<std::pair<std::size_t, float>>{{2, -3.5f}}));
    EXPECT_EQ(sequence->atom.size, sizeof(LV2_Atom_Sequence_Body));
}

TEST(Lv2PatchSets, OnlyOurParametersWithAFloatAreTakenOut)
{
    UridMap map;
    const PatchUrids urids(map.feature, "https://example.org/eq");
    PatchUrids other = urids;
    other.parameters[0] = map.feature.map(map.feature.handle, "https://example.org/eq:somethingElse");
    const PortChange change{0, 2.0f};
    std::vector<std::uint64_t> out(32, 0);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(out.data());
    ASSERT_TRUE(prependPatchSets(nullptr, &change, 1, other, sequence, out.size() * sizeof(std::uint64_t)));
    const auto whole = sequence->atom.size;
    int calls = 0;
    takePatchSets(sequence, urids, [&](std::size_t, float) { ++calls; });
    EXPECT_EQ(calls, 0) << "a property that is none of ours";
    EXPECT_EQ(sequence->atom.size, whole) << "stays in the output";

    ASSERT_TRUE(prependPatchSets(nullptr, &change, 1, urids, sequence, out.size() * sizeof(std::uint64_t)));
    PatchUrids notFloat = urids;
    notFloat.floatType = map.feature.map(map.feature.handle, LV2_ATOM__Double);
    takePatchSets(sequence, notFloat, [&](std::size_t, float) { ++calls; });
    EXPECT_EQ(calls, 0) << "a value of another type";
    EXPECT_EQ(sequence->atom.size, whole);
    // A sequence cut short is read no further than it goes, and left as it is.
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + patchSetEventSize - 8;
    takePatchSets(sequence, urids, [&](std::size_t, float) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(sequence->atom.size, sizeof(LV2_Atom_Sequence_Body) + patchSetEventSize - 8);
}

// What the plug-in wrote reaches the host as far as the host gives room, a whole event at a time.
TEST(Lv2PatchSets, TheOutputReachesTheHostAsFarAsItHasRoom)
{
    UridMap map;
    const PatchUrids urids(map.feature, "https://example.org/eq");
    const PortChange changes[] = {{1, 2.0f}, {3, 4.0f}};
    std::vector<std::uint64_t> written(64, 0);
    auto* plugins = reinterpret_cast<LV2_Atom_Sequence*>(written.data());
    ASSERT_TRUE(
        prependPatchSets(nullptr, changes, 2, urids, plugins, written.size() * sizeof(std::uint64_t)));

    const auto deliveredWithRoom = [&](std::uint32_t room)
    {
        std::vector<std::uint64_t> host(64, 0xABABABABABABABABull);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(host.data());
        sequence->atom.size = room;
        deliverSequence(*plugins, sequence);
        std::vector<std::pair<std::size_t, float>> read;
        if (sequence->atom.type == urids.sequence)
            takePatchSets(sequence, urids, [&](std::size_t p, float v) { read.emplace_back(p, v); });
        return std::pair{sequence->atom.type == urids.sequence, read};
    };
    const auto all =
        deliveredWithRoom(static_cast<std::uint32_t>(sizeof(LV2_Atom_Sequence_Body) + 2 * patchSetEventSize));
    EXPECT_TRUE(all.first);
    EXPECT_EQ(all.second, (std::vector<std::pair<std::size_t, float>>{{1, 2.0f}, {3, 4.0f}}));
    const auto one = deliveredWithRoom(
        static_cast<std::uint32_t>(sizeof(LV2_Atom_Sequence_Body) + 2 * patchSetEventSize - 8));
    EXPECT_EQ(one.second, (std::vector<std::pair<std::size_t, float>>{{1, 2.0f}}));
    const auto none = deliveredWithRoom(sizeof(LV2_Atom_Sequence_Body));
    EXPECT_TRUE(none.first) << "an empty sequence";
    EXPECT_TRUE(none.second.empty());
    EXPECT_FALSE(deliveredWithRoom(4).first) << "no room even for that: left alone";
    deliverSequence(*plugins, nullptr);
}

// A sequence of Int events, each carrying its own frame, as a host writes one.
struct Events
{
    std::vector<std::uint64_t> storage = std::vector<std::uint64_t>(256, 0);
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }

    Events(const PatchUrids& urids, LV2_URID intType, const std::vector<std::int64_t>& frames,
           LV2_URID unit = 0)
    {
        auto* s = sequence();
        s->atom.type = urids.sequence;
        s->atom.size = sizeof(LV2_Atom_Sequence_Body);
        s->body.unit = unit;
        for (const auto frame : frames)
        {
            auto* at = reinterpret_cast<std::uint8_t*>(storage.data()) + sizeof(LV2_Atom) + s->atom.size;
            LV2_Atom_Event event{};
            event.time.frames = frame;
            event.body.size = 4;
            event.body.type = intType;
            const auto payload = static_cast<std::int32_t>(frame);
            std::memcpy(at, &event, sizeof event);
            std::memcpy(at + sizeof event, &payload, sizeof payload);
            s->atom.size += sizeof(LV2_Atom_Event) + 8;
        }
    }
};

// Each event of a sequence as (time, the frame it carries).
std::vector<std::pair<std::int64_t, std::int32_t>> eventsOf(const LV2_Atom_Sequence* sequence)
{
    std::vector<std::pair<std::int64_t, std::int32_t>> result;
    const auto* body = reinterpret_cast<const std::uint8_t*>(&sequence->body);
    for (std::size_t at = sizeof(LV2_Atom_Sequence_Body); at + sizeof(LV2_Atom_Event) <= sequence->atom.size;)
    {
        LV2_Atom_Event event;
        std::memcpy(&event, body + at, sizeof event);
        std::int32_t payload = 0;
        std::memcpy(&payload, body + at + sizeof event, sizeof payload);
        result.emplace_back(event.time.frames, payload);
        at += (sizeof event + event.body.size + 7u) & ~std::size_t{7};
    }
    return result;
}

// A run played in pieces: each piece gets the events of its frames, timed from its start, and every
// event reaches one piece, even one the host timed outside the run.
TEST(Lv2RunPieces, EachPieceGetsTheEventsOfItsFramesTimedFromItsStart)
{
    UridMap map;
    const PatchUrids urids(map.feature, "https://example.org/eq");
    const auto intType = map.feature.map(map.feature.handle, LV2_ATOM__Int);
    Events host(urids, intType, {0, 5, 1023, 1024, 3000, 5000});
    using Got = std::vector<std::pair<std::int64_t, std::int32_t>>;
    struct Piece
    {
        std::uint32_t start, end;
        bool last;
        Got expected;
    };
    const Piece pieces[] = {{0, 1024, false, {{0, 0}, {5, 5}, {1023, 1023}}},
                            {1024, 2048, false, {{0, 1024}}},
                            {2048, 3072, false, {{952, 3000}}},
                            {3072, 4000, true, {{1928, 5000}}}}; // after the run's end: still delivered
    std::vector<std::uint64_t> out(256, 0);
    auto* slice = reinterpret_cast<LV2_Atom_Sequence*>(out.data());
    for (const auto& piece : pieces)
    {
        SCOPED_TRACE(piece.start);
        sliceSequence(host.sequence(), piece.start, piece.end, piece.last, urids, slice,
                      out.size() * sizeof(std::uint64_t));
        EXPECT_EQ(slice->atom.type, urids.sequence);
        EXPECT_EQ(eventsOf(slice), piece.expected);
    }

    // No input: every piece an empty sequence, which JUCE reads as no events.
    sliceSequence(nullptr, 1024, 2048, false, urids, slice, out.size() * sizeof(std::uint64_t));
    EXPECT_EQ(slice->atom.type, urids.sequence);
    EXPECT_TRUE(eventsOf(slice).empty());
    // Too little room: as many whole events as fit.
    sliceSequence(host.sequence(), 0, 1024, false, urids, slice,
                  sizeof(LV2_Atom_Sequence) + 2 * (sizeof(LV2_Atom_Event) + 8));
    EXPECT_EQ(eventsOf(slice), (Got{{0, 0}, {5, 5}}));
    // Timed in beats: all of it to the first piece, none to the others.
    Events beats(urids, intType, {0, 3000}, urids.beatTime);
    sliceSequence(beats.sequence(), 0, 1024, false, urids, slice, out.size() * sizeof(std::uint64_t));
    EXPECT_EQ(eventsOf(slice).size(), 2u);
    sliceSequence(beats.sequence(), 1024, 2048, true, urids, slice, out.size() * sizeof(std::uint64_t));
    EXPECT_TRUE(eventsOf(slice).empty());
}

// What the plug-in says in each piece reaches the host in one sequence, timed within the whole run, as far
// as the host gives room.
TEST(Lv2RunPieces, ThePiecesOutputsReachTheHostInOrder)
{
    UridMap map;
    const PatchUrids urids(map.feature, "https://example.org/eq");
    const auto intType = map.feature.map(map.feature.handle, LV2_ATOM__Int);
    Events first(urids, intType, {0, 10}), second(urids, intType, {3});
    using Got = std::vector<std::pair<std::int64_t, std::int32_t>>;

    std::vector<std::uint64_t> storage(64, 0xCDCDCDCDCDCDCDCDull);
    auto* host = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
    host->atom.size =
        static_cast<std::uint32_t>(sizeof(LV2_Atom_Sequence_Body) + 3 * (sizeof(LV2_Atom_Event) + 8));
    const auto room = beginSequence(host, urids.sequence);
    EXPECT_EQ(room, host->atom.size + 3 * (sizeof(LV2_Atom_Event) + 8));
    EXPECT_TRUE(eventsOf(host).empty()) << "an empty sequence before the first piece";
    appendSequence(*first.sequence(), host, room, 0);
    appendSequence(*second.sequence(), host, room, 1024);
    EXPECT_EQ(eventsOf(host), (Got{{0, 0}, {10, 10}, {1027, 3}}));
    appendSequence(*second.sequence(), host, room, 2048);
    EXPECT_EQ(eventsOf(host).size(), 3u) << "no room for a fourth";

    // A host that gives no buffer, or none with room for a sequence, is left alone.
    EXPECT_EQ(beginSequence(nullptr, urids.sequence), 0u);
    appendSequence(*first.sequence(), nullptr, 0, 0);
    host->atom.size = 4;
    host->atom.type = 0;
    EXPECT_EQ(beginSequence(host, urids.sequence), 0u);
    EXPECT_EQ(host->atom.type, 0u);
}
} // namespace
