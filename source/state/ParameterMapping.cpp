// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/ParameterMapping.h"

#include "dsp/ControlProfile.h"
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

// The choice index truncated toward zero, compared as unsigned so that a negative one falls back too.
template <typename Table> auto choose(const Table& table, float plain, int fallback) noexcept
{
    // Values a 32-bit integer cannot hold (and NaN) are out of every table.
    const bool representable = plain > -2147483648.0f && plain < 2147483648.0f;
    const auto index = static_cast<std::uint32_t>(representable ? static_cast<std::int32_t>(plain) : -1);
    return table[index < table.size() ? index : static_cast<std::uint32_t>(fallback)].value;
}

// Where each control's plain value sits in a block's reading.
template <std::size_t N>
constexpr std::array<std::size_t, N> positionsOf(const std::array<const char*, N>& ids)
{
    std::array<std::size_t, N> positions{};
    for (std::size_t i = 0; i < N; ++i)
        positions[i] = parameters::indexOf(ids[i]);
    return positions;
}
constexpr auto firstSetting = positionsOf(parameter_ids::firstSetting);
constexpr auto secondSetting = positionsOf(parameter_ids::secondSetting);
// A control's place in its setting's own order, worked out when compiling.
consteval std::size_t slotOf(const char* firstSettingId)
{
    for (std::size_t i = 0; i < parameter_ids::firstSetting.size(); ++i)
        if (std::string_view(parameter_ids::firstSetting[i]) == firstSettingId)
            return i;
    return parameter_ids::firstSetting.size();
}
// A switch's default position: where a damaged plain value falls back to.
consteval int defaultPosition(const char* id)
{
    return static_cast<int>(parameters::row(id).defaultValue);
}
consteval std::size_t at(const char* id)
{
    return parameters::indexOf(id);
}

// One setting's controls, at `positions` (in the setting's own order).
dsp::ProgramEqParameters
mapSetting(const PlainParameterValues& plain,
           const std::array<std::size_t, parameters::settingSize>& positions) noexcept
{
    namespace profile = control_profile;
    namespace ids = parameter_ids;
    const auto value = [&](std::size_t slot) { return plain[positions[slot]]; };
    dsp::ProgramEqParameters eq;
    eq.lowFrequency =
        choose(profile::lowFrequencies, value(slotOf(ids::lowFrequency)), defaultPosition(ids::lowFrequency));
    eq.lowBoost = value(slotOf(ids::lowBoost));
    eq.lowAtten = value(slotOf(ids::lowAtten));
    eq.highBoostFrequency = choose(profile::highBoostFrequencies, value(slotOf(ids::highBoostFrequency)),
                                   defaultPosition(ids::highBoostFrequency));
    eq.highBoost = value(slotOf(ids::highBoost));
    eq.highBandwidth = value(slotOf(ids::highBandwidth));
    eq.highAttenFrequency = choose(profile::highAttenFrequencies, value(slotOf(ids::highAttenFrequency)),
                                   defaultPosition(ids::highAttenFrequency));
    eq.highAtten = value(slotOf(ids::highAtten));
    if (value(slotOf(ids::eqIn)) < 0.5f)
        eq.lowBoost = eq.lowAtten = eq.highBoost = eq.highAtten = 0.0f; // the network stays in, flat
    return eq;
}
} // namespace

DspSettings mapParameters(const PlainParameterValues& plain) noexcept
{
    namespace profile = control_profile;
    namespace ids = parameter_ids;
    DspSettings settings;
    settings.equalizer = mapSetting(plain, firstSetting);
    settings.secondEqualizer = mapSetting(plain, secondSetting);
    settings.analogNoise = plain[at(ids::analogNoise)] >= 0.5f;
    settings.autoGain = plain[at(ids::autoGain)] >= 0.5f;
    // A program's level match is heard while Auto Gain is off; with it on, Auto Gain matches the level
    // and the user's trim alone stays.
    const float levelMatch = settings.autoGain ? 0.0f : plain[at(ids::levelMatch)];
    settings.outputGain = decibelsToGain(plain[at(ids::outputGain)] + levelMatch);
    settings.quality = choose(profile::qualities, plain[at(ids::quality)], defaultPosition(ids::quality));
    settings.inputGain = decibelsToGain(plain[at(ids::inputGain)]);
    settings.stereoMode =
        choose(profile::stereoModes, plain[at(ids::stereoMode)], defaultPosition(ids::stereoMode));
    // A damaged value (NaN) plays fully processed, as every earlier version did.
    const float percent = plain[at(ids::mix)];
    settings.mix = std::isnan(percent) ? 1.0 : std::clamp(static_cast<double>(percent), 0.0, 100.0) / 100.0;
    return settings;
}

double decibelsToGain(float decibels) noexcept
{
    const double d = static_cast<double>(decibels);
    return d > -100.0 ? std::pow(10.0, d / 20.0) : 0.0;
}

bool approximatelySameGain(double a, double b) noexcept HESKO_NONBLOCKING
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a == b;
    const double difference = std::abs(a - b);
    return difference <= std::numeric_limits<double>::min() ||
           difference <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

} // namespace hesko
