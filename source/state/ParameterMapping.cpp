// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/ParameterMapping.h"

#include "dsp/ControlProfile.h"
#include "dsp/Controls.h"

#include "state/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace hesko
{
namespace
{
using dsp::control_defaults::Controls;

// The choice index truncated toward zero, compared as unsigned so that a negative one falls back too.
template <typename Table> auto choose(const Table& table, float plain, int fallback) noexcept
{
    // Values a 32-bit integer cannot hold (and NaN) are out of every table.
    const bool representable = plain > -2147483648.0f && plain < 2147483648.0f;
    const auto index = static_cast<std::uint32_t>(representable ? static_cast<std::int32_t>(plain) : -1);
    return table[index < table.size() ? index : static_cast<std::uint32_t>(fallback)].value;
}

enum Index : std::size_t
{
    lowFrequency,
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
    secondSetting, // its nine controls in the first setting's order
    autoGain = secondSetting + 9,
    mix,
};

static_assert(std::string_view(parameter_ids::all[stereoMode]) == parameter_ids::stereoMode &&
              std::string_view(parameter_ids::all[secondSetting]) == parameter_ids::lowFrequency2 &&
              std::string_view(parameter_ids::all[autoGain]) == parameter_ids::autoGain &&
              std::string_view(parameter_ids::all[mix]) == parameter_ids::mix &&
              mix + 1 == parameter_ids::all.size());

// One setting's nine controls from `first` on.
dsp::ProgramEqParameters mapSetting(const PlainParameterValues& plain, std::size_t first) noexcept
{
    namespace profile = control_profile;
    const auto at = [&](std::size_t index) { return plain[first + index - lowFrequency]; };
    dsp::ProgramEqParameters eq;
    eq.lowFrequency = choose(profile::lowFrequencies, at(lowFrequency), Controls::lowFrequencyDefaultChoice);
    eq.lowBoost = at(lowBoost);
    eq.lowAtten = at(lowAtten);
    eq.highBoostFrequency = choose(profile::highBoostFrequencies, at(highBoostFrequency),
                                   Controls::highBoostFrequencyDefaultChoice);
    eq.highBoost = at(highBoost);
    eq.highBandwidth = at(highBandwidth);
    eq.highAttenFrequency = choose(profile::highAttenFrequencies, at(highAttenFrequency),
                                   Controls::highAttenFrequencyDefaultChoice);
    eq.highAtten = at(highAtten);
    if (at(eqIn) < 0.5f)
        eq.lowBoost = eq.lowAtten = eq.highBoost = eq.highAtten = 0.0f; // the network stays in, flat
    return eq;
}
} // namespace

DspSettings mapParameters(const PlainParameterValues& plain) noexcept
{
    namespace profile = control_profile;
    DspSettings settings;
    settings.equalizer = mapSetting(plain, lowFrequency);
    settings.secondEqualizer = mapSetting(plain, secondSetting);
    settings.analogNoise = plain[analogNoise] >= 0.5f;
    settings.outputGain = decibelsToGain(plain[outputGain]);
    settings.quality = choose(profile::qualities, plain[quality], Controls::qualityDefaultChoice);
    settings.inputGain = decibelsToGain(plain[inputGain]);
    settings.stereoMode = choose(profile::stereoModes, plain[stereoMode], Controls::stereoModeDefaultChoice);
    settings.autoGain = plain[autoGain] >= 0.5f;
    // A damaged value (NaN) plays fully processed, as every earlier version did.
    const float percent = plain[mix];
    settings.mix = std::isnan(percent) ? 1.0 : std::clamp(static_cast<double>(percent), 0.0, 100.0) / 100.0;
    return settings;
}

double decibelsToGain(float decibels) noexcept
{
    const double d = static_cast<double>(decibels);
    return d > -100.0 ? std::pow(10.0, d / 20.0) : 0.0;
}

bool approximatelySameGain(double a, double b) noexcept
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a == b;
    const double difference = std::abs(a - b);
    return difference <= std::numeric_limits<double>::min() ||
           difference <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

} // namespace hesko
