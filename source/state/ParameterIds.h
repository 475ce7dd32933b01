// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterTable.h"

namespace hesko::parameter_ids
{

// Each row's ID under the row's name, as the C string JUCE's and the formats' calls take. Only the row
// writes it; a new row needs no line here unless code asks for its ID by name.
inline constexpr const char* lowFrequency = parameters::lowFrequency.id.data();
inline constexpr const char* lowBoost = parameters::lowBoost.id.data();
inline constexpr const char* lowAtten = parameters::lowAtten.id.data();
inline constexpr const char* highBoostFrequency = parameters::highBoostFrequency.id.data();
inline constexpr const char* highBoost = parameters::highBoost.id.data();
inline constexpr const char* highBandwidth = parameters::highBandwidth.id.data();
inline constexpr const char* highAttenFrequency = parameters::highAttenFrequency.id.data();
inline constexpr const char* highAtten = parameters::highAtten.id.data();
inline constexpr const char* eqIn = parameters::eqIn.id.data();
inline constexpr const char* analogNoise = parameters::analogNoise.id.data();
inline constexpr const char* outputGain = parameters::outputGain.id.data();
inline constexpr const char* quality = parameters::quality.id.data();
inline constexpr const char* inputGain = parameters::inputGain.id.data();
inline constexpr const char* stereoMode = parameters::stereoMode.id.data();
inline constexpr const char* lowFrequency2 = parameters::lowFrequency2.id.data();
inline constexpr const char* lowBoost2 = parameters::lowBoost2.id.data();
inline constexpr const char* lowAtten2 = parameters::lowAtten2.id.data();
inline constexpr const char* highBoostFrequency2 = parameters::highBoostFrequency2.id.data();
inline constexpr const char* highBoost2 = parameters::highBoost2.id.data();
inline constexpr const char* highBandwidth2 = parameters::highBandwidth2.id.data();
inline constexpr const char* highAttenFrequency2 = parameters::highAttenFrequency2.id.data();
inline constexpr const char* highAtten2 = parameters::highAtten2.id.data();
inline constexpr const char* eqIn2 = parameters::eqIn2.id.data();
inline constexpr const char* autoGain = parameters::autoGain.id.data();
inline constexpr const char* mix = parameters::mix.id.data();
inline constexpr const char* levelMatch = parameters::levelMatch.id.data();

} // namespace hesko::parameter_ids
