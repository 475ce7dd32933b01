// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "RealtimePassiveEq.h"

namespace hesko::dsp::circuit
{
// How much louder (K-weighted, ITU-R BS.1770) pink noise comes out of `compiled` than out of the flat
// setting of the same switches at the same rate, in dB, from both exact responses: what Auto Gain
// takes off. Compiles the flat twin; not for the audio thread. Throws what a compilation throws.
double loudnessChangeDb(const RealtimePassiveEq& compiled);

// The flat twin of a setting: the same switches and bandwidth, every amount at zero.
ProgramEqParameters flatTwin(ProgramEqParameters parameters) noexcept;
} // namespace hesko::dsp::circuit
