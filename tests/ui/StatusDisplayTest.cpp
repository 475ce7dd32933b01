// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/StatusDisplay.h"

#include <gtest/gtest.h>

namespace
{
using hesko::dsp::circuit::CircuitCompileError;
using hesko::dsp::circuit::CircuitHealth;
using hesko::status::decideStatus;
using hesko::status::LogMemory;

// Bypass headline, chosen whenever the bypassed flag is set, whatever the health says: the
// "bypassed, no error recorded" row gets it with failed sequence 0 and no error code.
constexpr const char* bypassHeadline = "DSP BYPASSED - REOPEN OR RELOAD THE PLUG-IN";
// Update headline, chosen when not bypassed and a failure is shown; its log line ends "previous
// circuit remains active" rather than "audio is safely bypassed".
constexpr const char* updateHeadline = "DSP UPDATE FAILED - PREVIOUS SETTINGS ACTIVE";

TEST(StatusDisplay, DecidesWhatTheLineShowsAndLogs)
{
    const struct
    {
        const char* name;
        bool bypassed;
        // Read in the order requested, applied, failed sequence, error code, as the expected log
        // lines echo them: {12, 10, 12, singularMatrix} logs requested=12, applied=10, failed=12.
        CircuitHealth health;
        bool shown;
        const char* headline;
        const char* errorText;
        const char* logLine; // nullptr: nothing logged
    } cases[] = {
        {"never failed", false, {2, 2, 0, CircuitCompileError::none}, false, "", "", nullptr},
        {"bypassed, no error recorded",
         true,
         {2, 0, 0, CircuitCompileError::none},
         true,
         bypassHeadline,
         "Passive circuit initialization failed",
         "Amberslope circuit compiler: Passive circuit initialization failed; requested sequence=2, applied "
         "sequence=0, failed sequence=0; audio is safely bypassed"},
        {"bypassed with a recorded error",
         true,
         {2, 0, 2, CircuitCompileError::invalidParameters},
         true,
         bypassHeadline,
         "Invalid circuit parameters",
         "Amberslope circuit compiler: Invalid circuit parameters; requested sequence=2, applied sequence=0, "
         "failed "
         "sequence=2; audio is safely bypassed"},
        {"update failed",
         false,
         {12, 10, 12, CircuitCompileError::singularMatrix},
         true,
         updateHeadline,
         "Circuit matrix is singular",
         "Amberslope circuit compiler: Circuit matrix is singular; requested sequence=12, applied "
         "sequence=10, "
         "failed sequence=12; previous circuit remains active"},
        {"capacity",
         false,
         {8, 4, 8, CircuitCompileError::capacityExceeded},
         true,
         updateHeadline,
         "Circuit compiler capacity exceeded",
         nullptr /* checked below */},
        {"unexpected",
         false,
         {8, 4, 6, CircuitCompileError::unexpected},
         true,
         updateHeadline,
         "Unexpected circuit compiler failure",
         nullptr},
        {"code above 4",
         false,
         {8, 4, 6, static_cast<CircuitCompileError>(9)},
         true,
         updateHeadline,
         "Unknown circuit compiler failure",
         nullptr},
        {"failure not newer than applied",
         false,
         {8, 6, 4, CircuitCompileError::singularMatrix},
         false,
         "",
         "",
         nullptr},
        {"applied already equals requested",
         false,
         {8, 8, 10, CircuitCompileError::singularMatrix},
         false,
         "",
         "",
         nullptr},
        {"a failure, but no error code", false, {8, 4, 6, CircuitCompileError::none}, false, "", "", nullptr},
    };
    // Going by the rows, when not bypassed the line shows only if the failed sequence is newer
    // than the applied one, applied still trails requested and an error code is set: {8, 6, 4},
    // {8, 8, 10} and {8, 4, 6, none} each stay hidden.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh memory per row, so each row's call is a first call, the one that would log.
        LogMemory memory;
        const auto report = decideStatus(c.bypassed, c.health, memory);
        EXPECT_EQ(report.shown, c.shown);
        EXPECT_EQ(report.headline, c.headline);
        EXPECT_EQ(report.errorText, c.errorText);
        EXPECT_EQ(report.logLine.has_value(), c.shown) << "a fresh memory logs whatever is shown";
        // A nullptr row skips only the text comparison; the check above still demands a log line
        // for every shown row.
        if (c.logLine != nullptr)
        {
            EXPECT_EQ(report.logLine.value_or(""), c.logLine);
        }
    }
}

TEST(StatusDisplay, EachFailureIsLoggedOnce)
{
    LogMemory memory;
    // Requested 12, applied 10, failed 12 with an error code: shown under the update headline.
    const CircuitHealth failing{12, 10, 12, CircuitCompileError::singularMatrix};
    EXPECT_TRUE(decideStatus(false, failing, memory).logLine);
    // Repeated calls with unchanged health and flag, as a periodic refresh would make, log nothing
    // more.
    for (int tick = 0; tick < 20; ++tick)
        EXPECT_FALSE(decideStatus(false, failing, memory).logLine) << "tick " << tick;

    // A second failure logs a second line while the same headline stays.
    const CircuitHealth again{14, 10, 14, CircuitCompileError::singularMatrix};
    const auto second = decideStatus(false, again, memory);
    EXPECT_EQ(second.headline, updateHeadline);
    EXPECT_TRUE(second.logLine);

    // The bypass flag changing while shown logs again; hiding forgets only the bypass flag.
    EXPECT_TRUE(decideStatus(true, again, memory).logLine);
    // Applied reaching requested (14 and 14) hides the line; the memory keeps failed sequence 14
    // but clears the logged bypass flag.
    EXPECT_FALSE(decideStatus(false, {14, 14, 14, CircuitCompileError::singularMatrix}, memory).shown);
    EXPECT_EQ(memory.lastLoggedFailedSequence, 14u);
    EXPECT_FALSE(memory.lastLoggedBypass);
    EXPECT_FALSE(decideStatus(false, {16, 14, 14, CircuitCompileError::singularMatrix}, memory).shown);
    // Failed sequence 14 is newer than applied 12 again, but it equals the remembered sequence, so
    // no line is logged.
    EXPECT_FALSE(decideStatus(false, {16, 12, 14, CircuitCompileError::singularMatrix}, memory).logLine)
        << "the same failed sequence is not logged again after a hide";
}

TEST(StatusDisplay, TheCodeZeroTextNeverReachesTheScreen)
{
    LogMemory memory;
    // With the bypass flag set and error code none, the screen takes the initialization-failure
    // text rather than the text errorTextFor gives for none.
    const auto bypassed = decideStatus(true, {2, 0, 0, CircuitCompileError::none}, memory);
    EXPECT_NE(bypassed.errorText, "No circuit compiler error");
    EXPECT_EQ(hesko::status::errorTextFor(CircuitCompileError::none),
              std::string("No circuit compiler error"));
}
// A refused state: shown (when no circuit failure has the line) with its own headline, logged once per
// refusal, and gone once a later state loads.
TEST(StatusDisplay, ARefusedStateIsShownAndLoggedOnce)
{
    using hesko::state::Refusal;
    using hesko::status::StateRefusalReading;
    const CircuitHealth healthy{2, 2, 0, CircuitCompileError::none};
    LogMemory memory;

    // The 8 is the saved state's version; the limit of 7 in the expected text is not in the
    // reading. The last field differs between the refusals (1 here, 2 below), and the second
    // refusal logs though the first already did.
    const StateRefusalReading newer{Refusal::newerVersion, 8, 1};
    const auto first = decideStatus(false, healthy, memory, newer);
    EXPECT_TRUE(first.shown);
    EXPECT_EQ(first.headline, "STATE NOT LOADED - SAVED BY A NEWER VERSION");
    EXPECT_EQ(first.errorText,
              "Saved by a newer version of Amberslope (state version 8; this version reads up to 7); "
              "nothing was changed");
    EXPECT_EQ(
        first.stateLogLine.value_or(""),
        "Amberslope state: Saved by a newer version of Amberslope (state version 8; this version reads up "
        "to 7); nothing was changed");
    // The circuit's logLine stays empty when only a refusal is shown; the refusal goes to
    // stateLogLine.
    EXPECT_FALSE(first.logLine) << "no circuit line";
    // The same reading again with the same memory gives no second state line.
    EXPECT_FALSE(decideStatus(false, healthy, memory, newer).stateLogLine) << "once";

    const StateRefusalReading unreadable{Refusal::unreadable, 0, 2};
    const auto second = decideStatus(false, healthy, memory, unreadable);
    EXPECT_EQ(second.headline, "STATE NOT LOADED - UNREADABLE");
    EXPECT_EQ(second.stateLogLine.value_or(""),
              "Amberslope state: The saved state could not be read; nothing was changed");

    // A circuit failure keeps the line; the refusal is still logged.
    LogMemory fresh;
    // With the bypass flag and a recorded error, the circuit headline takes the line, while a
    // fresh memory still gives both a circuit line and a state line.
    const auto both = decideStatus(true, {2, 0, 2, CircuitCompileError::invalidParameters}, fresh, newer);
    EXPECT_EQ(both.headline, bypassHeadline);
    EXPECT_TRUE(both.logLine);
    EXPECT_TRUE(both.stateLogLine);

    // A later state that loads: nothing to show.
    EXPECT_FALSE(decideStatus(false, healthy, memory, {Refusal::none, 0, 2}).shown);
}
} // namespace
