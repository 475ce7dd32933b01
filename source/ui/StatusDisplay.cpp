// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/StatusDisplay.h"

namespace hesko::status
{
// The fixed status text for each compile error code.
const char* errorTextFor(dsp::circuit::CircuitCompileError error)
{
    using E = dsp::circuit::CircuitCompileError;
    switch (error)
    {
    case E::none:
        return "No circuit compiler error";
    case E::invalidParameters:
        return "Invalid circuit parameters";
    case E::capacityExceeded:
        return "Circuit compiler capacity exceeded";
    case E::singularMatrix:
        return "Circuit matrix is singular";
    case E::unexpected:
        return "Unexpected circuit compiler failure";
    }
    // Reached only for a value that matches none of the listed codes, such as an integer cast to
    // the enum.
    return "Unknown circuit compiler failure";
}

namespace
{
std::string refusalText(const StateRefusalReading& r)
{
    if (r.refusal == state::Refusal::newerVersion)
        return "Saved by a newer version of Amberslope (state version " + std::to_string(r.statedVersion) +
               "; this version reads up to " + std::to_string(state::currentStateVersion) +
               "); nothing was changed";
    return "The saved state could not be read; nothing was changed";
}

// Adds a refused state restore to a report that decideCircuitStatus has already filled. It must
// run after that call, because it reads report.shown to leave a circuit failure on the line.
void reportStateRefusal(StatusReport& report, LogMemory& memory, const StateRefusalReading& r)
{
    if (r.refusal == state::Refusal::none)
        return;
    // The count grows with each refusal, so each one is logged once, even while a circuit failure
    // hides it. Example: with 3 logged, another reading of 3 writes nothing, and 4 writes a line.
    if (r.count != memory.lastLoggedStateRefusalCount)
    {
        report.stateLogLine = "Amberslope state: " + refusalText(r);
        memory.lastLoggedStateRefusalCount = r.count;
    }
    if (report.shown)
        return; // a circuit failure has the line
    report.shown = true;
    report.headline = r.refusal == state::Refusal::newerVersion
                          ? "STATE NOT LOADED - SAVED BY A NEWER VERSION"
                          : "STATE NOT LOADED - UNREADABLE";
    report.errorText = refusalText(r);
}
} // namespace

namespace
{
StatusReport decideCircuitStatus(bool dspBypassed, const dsp::circuit::CircuitHealth& health,
                                 LogMemory& memory)
{
    using E = dsp::circuit::CircuitCompileError;
    StatusReport report;
    // The newest request failed while an older circuit still runs.
    const bool updateFailed = health.lastError != E::none &&
                              health.appliedSequence != health.requestedSequence &&
                              health.failedSequence > health.appliedSequence;
    // Example: applied 4, requested 6, failed 5 shows the line. Failed 3 does not, because a later
    // request has since been applied.
    report.shown = dspBypassed || updateFailed;
    if (!report.shown)
    {
        // Reset while all is well, so a later bypass is logged again even if its failed sequence
        // equals the last one logged.
        memory.lastLoggedBypass = false;
        return report;
    }

    // A bypass with no error code means the circuit never started, so it is reported as an
    // initialization failure and not as a compile error.
    report.errorText = dspBypassed && health.lastError == E::none ? "Passive circuit initialization failed"
                                                                  : errorTextFor(health.lastError);
    report.headline = dspBypassed ? "DSP BYPASSED - REOPEN OR RELOAD THE PLUG-IN"
                                  : "DSP UPDATE FAILED - PREVIOUS SETTINGS ACTIVE";

    // Each distinct failed sequence, or change of bypass, is logged once. Example: after sequence
    // 5 is logged, the next tick with 5 and the same bypass leaves logLine empty while the line
    // stays shown.
    if (health.failedSequence != memory.lastLoggedFailedSequence || dspBypassed != memory.lastLoggedBypass)
    {
        report.logLine = "Amberslope circuit compiler: " + report.errorText +
                         "; requested sequence=" + std::to_string(health.requestedSequence) +
                         ", applied sequence=" + std::to_string(health.appliedSequence) +
                         ", failed sequence=" + std::to_string(health.failedSequence) +
                         (dspBypassed ? "; audio is safely bypassed" : "; previous circuit remains active");
        memory.lastLoggedFailedSequence = health.failedSequence;
        memory.lastLoggedBypass = dspBypassed;
    }
    return report;
}

} // namespace

StatusReport decideStatus(bool dspBypassed, const dsp::circuit::CircuitHealth& health, LogMemory& memory,
                          const StateRefusalReading& stateRefusal)
{
    // Circuit status comes first, so a state refusal only fills the line when no circuit failure
    // has.
    auto report = decideCircuitStatus(dspBypassed, health, memory);
    reportStateRefusal(report, memory, stateRefusal);
    return report;
}

} // namespace hesko::status
