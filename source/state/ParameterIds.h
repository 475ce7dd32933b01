// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

namespace hesko::parameter_ids
{

// The host parameters' IDs by name. Saved states key on these: never rename. Their order, ranges and
// everything else are the parameter table's.
inline constexpr const char* lowFrequency = "lowFrequency";
inline constexpr const char* lowBoost = "lowBoost";
inline constexpr const char* lowAtten = "lowAtten";
inline constexpr const char* highBoostFrequency = "highBoostFrequency";
inline constexpr const char* highBoost = "highBoost";
inline constexpr const char* highBandwidth = "highBandwidth";
inline constexpr const char* highAttenFrequency = "highAttenFrequency";
inline constexpr const char* highAtten = "highAtten";
inline constexpr const char* eqIn = "eqIn";
inline constexpr const char* analogNoise = "analogNoise";
inline constexpr const char* outputGain = "outputGain";
// Appended in state version 2.
inline constexpr const char* quality = "quality";
inline constexpr const char* inputGain = "inputGain";

// Appended in state version 4: the stereo mode, the second setting (the right channel in Dual, the
// side in Mid/Side), the loudness-matched listening and the dry/wet blend.
inline constexpr const char* stereoMode = "stereoMode";
inline constexpr const char* lowFrequency2 = "lowFrequency2";
inline constexpr const char* lowBoost2 = "lowBoost2";
inline constexpr const char* lowAtten2 = "lowAtten2";
inline constexpr const char* highBoostFrequency2 = "highBoostFrequency2";
inline constexpr const char* highBoost2 = "highBoost2";
inline constexpr const char* highBandwidth2 = "highBandwidth2";
inline constexpr const char* highAttenFrequency2 = "highAttenFrequency2";
inline constexpr const char* highAtten2 = "highAtten2";
inline constexpr const char* eqIn2 = "eqIn2";
inline constexpr const char* autoGain = "autoGain";
inline constexpr const char* mix = "mix";
// Appended in state version 5: a factory program's level match, heard while Auto Gain is off (with
// Auto Gain on, Auto Gain matches the level), apart from the user's own output trim.
inline constexpr const char* levelMatch = "levelMatch";

} // namespace hesko::parameter_ids
