// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/ProgramEqParameters.h"
#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/RealtimePassiveEq.h"

#include <cmath>
#include <string>

namespace hesko::test
{

// Shared test helpers for the passive equaliser tests. record builds a parameter record from its
// eight values in positional order, and preparedEq returns an equaliser that is already prepared
// for a given rate. networkDb reads the exact gain of the compiled circuit in decibels, and
// describe turns a record into a short label for failure traces.
inline dsp::ProgramEqParameters record(dsp::LowFrequency lf, float lowBoost, float lowAtten,
                                       dsp::HighBoostFrequency hbf, float highBoost, float bandwidth,
                                       dsp::HighAttenFrequency haf, float highAtten)
{
    return {lf, lowBoost, lowAtten, hbf, highBoost, bandwidth, haf, highAtten};
}

// Returns the equaliser by value, so each call gives an independent instance. The default record
// is one of the settings the flat-settings test treats as flat.
inline dsp::circuit::RealtimePassiveEq preparedEq(double rate, const dsp::ProgramEqParameters& p = {})
{
    dsp::circuit::RealtimePassiveEq eq;
    eq.prepare(rate, p);
    return eq;
}

// The network's own gain (before the insertion-gain make-up) at `frequency`, in dB.
inline double networkDb(const dsp::circuit::RealtimePassiveEq& eq, double frequency)
{
    // frequencyResponse gives a complex gain, and only its magnitude is kept, so a gain of 0.1
    // reads as -20 dB. A zero response would give negative infinity.
    return 20.0 * std::log10(std::abs(dsp::circuit::frequencyResponse(eq.getCircuit(), frequency)));
}

// Enum positions print as their integer values and the floats print through std::to_string with
// six decimals, so a boost of 10 shows as lb10.000000.
inline std::string describe(const dsp::ProgramEqParameters& p)
{
    return "lf" + std::to_string(static_cast<int>(p.lowFrequency)) + " lb" + std::to_string(p.lowBoost) +
           " la" + std::to_string(p.lowAtten) + " hbf" +
           std::to_string(static_cast<int>(p.highBoostFrequency)) + " hb" + std::to_string(p.highBoost) +
           " bw" + std::to_string(p.highBandwidth) + " haf" +
           std::to_string(static_cast<int>(p.highAttenFrequency)) + " ha" + std::to_string(p.highAtten);
}

} // namespace hesko::test
