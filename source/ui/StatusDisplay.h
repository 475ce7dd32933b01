// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/circuit/CircuitHealth.h"
#include "state/StateValidation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace hesko::status
{

// What the status line shows for one reading of the processor, and the error-log line to write if any.
struct StatusReport
{
    bool shown = false;
    std::string headline;                    // the visible text
    std::string errorText;                   // the accessible description
    std::optional<std::string> logLine;      // without its newline
    std::optional<std::string> stateLogLine; // a refused state restore, likewise
};

// The processor's record of refused state restores: why the newest one changed nothing (none once a
// later one succeeded), the version it stated, and how many were refused so far.
struct StateRefusalReading
{
    state::Refusal refusal = state::Refusal::none;
    std::int64_t statedVersion = 0;
    std::uint64_t count = 0;
};

// What was logged last, so that each failure is written once.
struct LogMemory
{
    std::uint64_t lastLoggedFailedSequence = 0;
    bool lastLoggedBypass = false;
    std::uint64_t lastLoggedStateRefusalCount = 0;
};

// Message thread: the decision of one 200 ms tick; updates `memory` when it logs or hides.
// A refused state is shown while no circuit failure is, and logged once.
StatusReport decideStatus(bool dspBypassed, const dsp::circuit::CircuitHealth& health, LogMemory& memory,
                          const StateRefusalReading& stateRefusal = {});

// The fixed text for an error code ("Unknown circuit compiler failure" above the known codes).
const char* errorTextFor(dsp::circuit::CircuitCompileError error);

} // namespace hesko::status
