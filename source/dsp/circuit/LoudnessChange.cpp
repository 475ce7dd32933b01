// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "LoudnessChange.h"

#include "FrequencyResponse.h"

namespace hesko::dsp::circuit
{
ProgramEqParameters flatTwin(ProgramEqParameters parameters) noexcept
{
    parameters.lowBoost = parameters.lowAtten = parameters.highBoost = parameters.highAtten = 0.0f;
    return parameters;
}

double loudnessChangeDb(const RealtimePassiveEq& compiled)
{
    RealtimePassiveEq flat;
    flat.prepare(compiled.getSampleRate(), flatTwin(compiled.getParameters()));
    return pinkNoiseLoudnessChangeDb(compiled.getCircuit()) - pinkNoiseLoudnessChangeDb(flat.getCircuit());
}
} // namespace hesko::dsp::circuit
