// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <array>
#include <cstring>

namespace hesko::parameter_ids
{

// Host parameter IDs, in the order the host lists them. Saved states key on these: never rename.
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

inline constexpr std::array<const char*, 25> all{lowFrequency,
                                                 lowBoost,
                                                 lowAtten,
                                                 highBoostFrequency,
                                                 highBoost,
                                                 highBandwidth,
                                                 highAttenFrequency,
                                                 highAtten,
                                                 eqIn,
                                                 analogNoise,
                                                 outputGain,
                                                 quality,
                                                 inputGain,
                                                 stereoMode,
                                                 lowFrequency2,
                                                 lowBoost2,
                                                 lowAtten2,
                                                 highBoostFrequency2,
                                                 highBoost2,
                                                 highBandwidth2,
                                                 highAttenFrequency2,
                                                 highAtten2,
                                                 eqIn2,
                                                 autoGain,
                                                 mix};

// The controls of one EQ setting, and the second setting's counterparts in the same order.
inline constexpr std::array<const char*, 9> firstSetting{lowFrequency,       lowBoost,  lowAtten,
                                                         highBoostFrequency, highBoost, highBandwidth,
                                                         highAttenFrequency, highAtten, eqIn};
inline constexpr std::array<const char*, 9> secondSetting{lowFrequency2,       lowBoost2,  lowAtten2,
                                                          highBoostFrequency2, highBoost2, highBandwidth2,
                                                          highAttenFrequency2, highAtten2, eqIn2};

// The first setting's control for a second-setting ID; any other ID as it is.
inline const char* firstSettingIdOf(const char* id) noexcept
{
    for (std::size_t i = 0; i < secondSetting.size(); ++i)
        if (std::strcmp(id, secondSetting[i]) == 0)
            return firstSetting[i];
    return id;
}

// The other setting's counterpart of an EQ control (the second's for a first's and back), or nullptr.
inline const char* counterpartOf(const char* id) noexcept
{
    for (std::size_t i = 0; i < firstSetting.size(); ++i)
    {
        if (std::strcmp(id, firstSetting[i]) == 0)
            return secondSetting[i];
        if (std::strcmp(id, secondSetting[i]) == 0)
            return firstSetting[i];
    }
    return nullptr;
}

} // namespace hesko::parameter_ids
