// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ProgramEqParameters.h"

#include <array>

namespace hesko::control_profile
{

// One switch position and its panel label (the number only; whoever shows it adds the unit).
template <typename E> struct Choice
{
    E value;
    const char* label;
};

// Low band in hertz.
inline constexpr std::array<Choice<dsp::LowFrequency>, 4> lowFrequencies{{
    {dsp::LowFrequency::hz20, "20"},
    {dsp::LowFrequency::hz30, "30"},
    {dsp::LowFrequency::hz60, "60"},
    {dsp::LowFrequency::hz100, "100"},
}};

// High boost in kilohertz.
inline constexpr std::array<Choice<dsp::HighBoostFrequency>, 7> highBoostFrequencies{{
    {dsp::HighBoostFrequency::khz3, "3"},
    {dsp::HighBoostFrequency::khz4, "4"},
    {dsp::HighBoostFrequency::khz5, "5"},
    {dsp::HighBoostFrequency::khz8, "8"},
    {dsp::HighBoostFrequency::khz10, "10"},
    {dsp::HighBoostFrequency::khz12, "12"},
    {dsp::HighBoostFrequency::khz16, "16"},
}};

// High attenuation in kilohertz.
inline constexpr std::array<Choice<dsp::HighAttenFrequency>, 3> highAttenFrequencies{{
    {dsp::HighAttenFrequency::khz5, "5"},
    {dsp::HighAttenFrequency::khz10, "10"},
    {dsp::HighAttenFrequency::khz20, "20"},
}};

// How the signal is over-sampled: Standard as ever, High cleaner when driven hard (and dearer), Auto
// Standard while playing live and High when the host renders offline, always at High's latency so
// that nothing moves when the host switches between the two.
enum class Quality : int
{
    standard = 0,
    high = 1,
    automatic = 2,
};
inline constexpr std::array<Choice<Quality>, 3> qualities{{
    {Quality::standard, "Standard"},
    {Quality::high, "High"},
    {Quality::automatic, "Auto"},
}};

// The two over-samplings there are; Auto plays one or the other.
inline constexpr std::array<Quality, 2> oversamplings{Quality::standard, Quality::high};

// How the two channels meet the two settings: both through the first (Stereo), left through the first
// and right through the second (Dual), or mid through the first and side through the second (Mid/Side).
enum class StereoMode : int
{
    stereo = 0,
    dual = 1,
    midSide = 2,
};
inline constexpr std::array<Choice<StereoMode>, 3> stereoModes{{
    {StereoMode::stereo, "Stereo"},
    {StereoMode::dual, "Dual"},
    {StereoMode::midSide, "Mid/Side"},
}};

} // namespace hesko::control_profile
