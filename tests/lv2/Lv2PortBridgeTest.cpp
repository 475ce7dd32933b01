// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "lv2/Lv2PortBridge.h"
#include "state/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// A host's input sequence, written event by event as a host writes one.
struct HostSequence
{
    std::vector<std::uint64_t> storage = std::vector<std::uint64_t>(128, 0);
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }

    explicit HostSequence(const PatchUrids& urids)
    {
        sequence()->atom.type = urids.sequence;
        sequence()->atom.size = sizeof(LV2_Atom_Sequence_Body);
    }

    // An event of `type` with `body` (padded to eight bytes in the sequence).
    void add(LV2_URID type, const std::vector<std::uint8_t>& body)
    {
        auto* s = sequence();
        auto* at = reinterpret_cast<std::uint8_t*>(storage.data()) + sizeof(LV2_Atom) + s->atom.size;
        LV2_Atom_Event event{};
        event.body.size = static_cast<std::uint32_t>(body.size());
        event.body.type = type;
        std::memcpy(at, &event, sizeof event);
        std::memcpy(at + sizeof event, body.data(), body.size());
        s->atom.size += static_cast<std::uint32_t>(sizeof event + ((body.size() + 7u) & ~std::size_t{7}));
    }

    // A patch:Set object naming `property`, with a value of `valueType` (four bytes).
    void addPatchSet(const PatchUrids& urids, LV2_URID property, LV2_URID valueType, float value,
                     LV2_URID otype = 0)
    {
        std::vector<std::uint8_t> body;
        const auto put = [&body](const auto& item)
        {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&item);
            body.insert(body.end(), bytes, bytes + sizeof item);
        };
        put(LV2_Atom_Object_Body{0, otype != 0 ? otype : urids.patchSet});
        put(LV2_Atom_Property_Body{urids.patchProperty, 0, {4, urids.urid}});
        put(property);
        put(std::uint32_t{0});
        put(LV2_Atom_Property_Body{urids.patchValue, 0, {4, valueType}});
        put(value);
        put(std::uint32_t{0});
        add(urids.object, body);
    }
};

// A host may still send patch messages for the parameters, as it could when they were properties: each
// one of ours with a float value is read, in order; anything else is passed over.
TEST(Lv2PatchSets, TheHostsPatchSetsOfOurParametersAreRead)
{
    UridMap map;
    const PatchUrids urids(map.feature, "https://example.org/eq");
    EXPECT_EQ(urids.parameterOf(urids.parameters[11]), 11u);
    EXPECT_EQ(map.ids.count(std::string("https://example.org/eq:") + hesko::parameter_ids::quality), 1u);
    const auto intType = map.feature.map(map.feature.handle, LV2_ATOM__Int);
    const auto doubleType = map.feature.map(map.feature.handle, LV2_ATOM__Double);
    const auto other = map.feature.map(map.feature.handle, "https://example.org/eq:somethingElse");
    const auto patchGet = map.feature.map(map.feature.handle, "http://lv2plug.in/ns/ext/patch#Get");

    HostSequence host(urids);
    host.add(intType, {1, 2, 3, 4});
    host.addPatchSet(urids, urids.parameters[2], urids.floatType, -3.5f);
    host.addPatchSet(urids, other, urids.floatType, 7.0f);                         // none of ours
    host.addPatchSet(urids, urids.parameters[4], doubleType, 1.0f);                // not a float
    host.addPatchSet(urids, urids.parameters[5], urids.floatType, 1.0f, patchGet); // not a Set
    host.addPatchSet(urids, urids.parameters[8], urids.floatType, 1.0f);
    const auto whole = host.sequence()->atom.size;

    using Read = std::vector<std::pair<std::size_t, float>>;
    const auto read = [&urids](const LV2_Atom_Sequence* sequence)
    {
        Read result;
        readPatchSets(sequence, urids, [&](std::size_t p, float v) { result.emplace_back(p, v); });
        return result;
    };
    EXPECT_EQ(read(host.sequence()), (Read{{2, -3.5f}, {8, 1.0f}}));
    EXPECT_EQ(host.sequence()->atom.size, whole) << "the input is read, not changed";

    // Cut short inside the last event: read no further than it goes.
    host.sequence()->atom.size = whole - 8;
    EXPECT_EQ(read(host.sequence()), (Read{{2, -3.5f}}));
    EXPECT_TRUE(read(nullptr).empty());
    host.sequence()->atom.type = intType;
    EXPECT_TRUE(read(host.sequence()).empty()) << "no sequence";
}

// The output: an empty sequence wherever the host gives room for one, and a state change told when
// there is room for it too, never written past the room.
TEST(Lv2PatchSets, TheOutputTellsAStateChangeAsFarAsItHasRoom)
{
    UridMap map;
    const PatchUrids urids(map.feature, "https://example.org/eq");
    constexpr std::size_t changed = sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Object_Body);
    struct Case
    {
        std::uint32_t room;
        bool sequence, told;
    };
    for (const auto& c : {Case{sizeof(LV2_Atom_Sequence_Body) + changed, true, true},
                          Case{sizeof(LV2_Atom_Sequence_Body) + changed - 8, true, false},
                          Case{sizeof(LV2_Atom_Sequence_Body), true, false}, Case{4, false, false}})
    {
        SCOPED_TRACE(c.room);
        std::vector<std::uint64_t> storage(16, 0xCDCDCDCDCDCDCDCDull);
        auto* host = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
        host->atom.size = c.room;
        const auto room = beginSequence(host, urids.sequence);
        EXPECT_EQ(room, c.sequence ? c.room : 0u);
        EXPECT_EQ(host->atom.type == urids.sequence, c.sequence);
        EXPECT_EQ(appendStateChanged(c.sequence ? host : nullptr, room, urids), c.told);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(storage.data());
        for (std::size_t at = sizeof(LV2_Atom) + c.room; at < storage.size() * 8; ++at)
            ASSERT_EQ(bytes[at], 0xCD) << "written past the room, at " << at;
        if (!c.told)
            continue;
        ASSERT_EQ(host->atom.size, sizeof(LV2_Atom_Sequence_Body) + changed);
        LV2_Atom_Event event;
        std::memcpy(&event, host + 1, sizeof event);
        EXPECT_EQ(event.time.frames, 0);
        EXPECT_EQ(event.body.type, urids.object);
        LV2_Atom_Object_Body object;
        std::memcpy(&object, reinterpret_cast<const std::uint8_t*>(host + 1) + sizeof event, sizeof object);
        EXPECT_EQ(object.otype, urids.stateChanged);
    }
}
} // namespace
