// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/FactoryPresets.h"

#include "dsp/ControlProfile.h"
#include "dsp/Controls.h"
#include "state/ParameterTable.h"

#include <cstring>

namespace hesko::presets
{
namespace
{
using dsp::HighAttenFrequency;
using dsp::HighBoostFrequency;
using dsp::LowFrequency;

// Measured on the network's own curves (the figures are in the README). Each level match takes back the
// loudness the curve adds or removes (K-weighted, on pink noise), so browsing presets compares tone, not
// level: every preset plays within a decibel of Default. Half-decibel steps: a match is then exactly
// what the parameter stores.
constexpr std::array<FactoryPreset, 16> table{{
    {"Kick: deep lift", "more weight under the kick; level-matched, the rest sits a little lower",
     LowFrequency::hz60, 5.0f, 0.0f, HighBoostFrequency::khz4, 3.0f, 3.0f, HighAttenFrequency::khz20, 0.0f,
     -3.0f},
    {"Kick: lows up, box down",
     "boost and cut together: the lows up, the boxy 500 Hz to 1 kHz down, some beater", LowFrequency::hz60,
     5.0f, 4.0f, HighBoostFrequency::khz4, 4.0f, 3.0f, HighAttenFrequency::khz20, 0.0f, -2.0f},
    {"Bass: deeper, less honk", "the fundamentals lifted, the honky region around 1 kHz thinned",
     LowFrequency::hz100, 3.0f, 5.0f, HighBoostFrequency::khz3, 2.0f, 4.0f, HighAttenFrequency::khz20, 0.0f,
     -0.5f},
    {"Bass: round and warm", "deep low end, a softer top", LowFrequency::hz30, 4.0f, 0.0f,
     HighBoostFrequency::khz8, 0.0f, 5.0f, HighAttenFrequency::khz5, 3.0f, -1.0f},
    {"Snare: crack", "a lift around 5 kHz where the stick lands, the body as it was", LowFrequency::hz100,
     0.0f, 0.0f, HighBoostFrequency::khz5, 5.0f, 3.0f, HighAttenFrequency::khz20, 0.0f, -2.0f},
    {"Toms: full and soft", "more body, the ringing top softened", LowFrequency::hz60, 4.0f, 2.0f,
     HighBoostFrequency::khz8, 0.0f, 5.0f, HighAttenFrequency::khz10, 2.0f, -1.0f},
    {"Vocal: air", "a broad, gentle lift of the very top", LowFrequency::hz30, 0.0f, 0.0f,
     HighBoostFrequency::khz12, 6.0f, 8.0f, HighAttenFrequency::khz20, 0.0f, -2.0f},
    {"Vocal: presence", "words forward in a busy mix", LowFrequency::hz100, 0.0f, 1.0f,
     HighBoostFrequency::khz5, 4.0f, 5.0f, HighAttenFrequency::khz20, 0.0f, 0.5f},
    {"Vocal: tame harshness", "the top octaves gently down, nothing else", LowFrequency::hz60, 0.0f, 0.0f,
     HighBoostFrequency::khz8, 0.0f, 5.0f, HighAttenFrequency::khz10, 4.0f, 1.0f},
    {"Acoustic guitar: sparkle", "string detail up, the boom of the body down", LowFrequency::hz100, 0.0f,
     2.0f, HighBoostFrequency::khz10, 4.0f, 6.0f, HighAttenFrequency::khz20, 0.0f, 0.5f},
    {"Electric guitar: bite", "upper mids forward, the low end cleared for the bass", LowFrequency::hz100,
     0.0f, 1.5f, HighBoostFrequency::khz3, 7.0f, 4.0f, HighAttenFrequency::khz20, 0.0f, -1.5f},
    {"Piano: open the top", "a wide, soft lift of the upper range", LowFrequency::hz60, 0.0f, 0.0f,
     HighBoostFrequency::khz8, 4.5f, 7.0f, HighAttenFrequency::khz20, 0.0f, -1.0f},
    {"Drum bus: weight and snap", "low end and stick definition together", LowFrequency::hz60, 1.5f, 0.0f,
     HighBoostFrequency::khz5, 6.0f, 5.0f, HighAttenFrequency::khz20, 0.0f, -3.0f},
    {"Bus: gentle polish", "a little low end and a little air", LowFrequency::hz30, 1.0f, 0.0f,
     HighBoostFrequency::khz12, 3.5f, 8.0f, HighAttenFrequency::khz20, 0.0f, -1.5f},
    {"Master: lift both ends", "the softest smile: deepest lows and highest highs", LowFrequency::hz20, 2.0f,
     0.0f, HighBoostFrequency::khz16, 5.0f, 9.0f, HighAttenFrequency::khz20, 0.0f, -1.5f},
    {"Pad: darker and warmer", "highs rolled off, low mids lifted", LowFrequency::hz100, 2.0f, 0.0f,
     HighBoostFrequency::khz8, 0.0f, 5.0f, HighAttenFrequency::khz5, 4.0f, -1.0f},
}};

template <typename E, std::size_t N>
float choiceIndex(const std::array<control_profile::Choice<E>, N>& choices, E value) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
        if (choices[i].value == value)
            return static_cast<float>(i);
    return 0.0f;
}
} // namespace

const std::array<FactoryPreset, 16>& factoryPresets()
{
    return table;
}

bool isFactoryName(const char* name) noexcept
{
    if (std::strcmp(name, "Default") == 0)
        return true;
    for (const auto& preset : table)
        if (std::strcmp(name, preset.name) == 0)
            return true;
    return false;
}

std::size_t indexOf(const char* parameterId) noexcept
{
    return parameters::indexOf(parameterId);
}

PlainParameterValues defaultValues() noexcept
{
    PlainParameterValues values{};
    for (std::size_t i = 0; i < parameters::count; ++i)
        values[i] = parameters::table[i].defaultValue;
    return values;
}

bool programSets(const char* parameterId) noexcept
{
    const auto* row = parameters::find(parameterId);
    return row != nullptr && row->setByPrograms;
}

bool sameProgramControls(const PlainParameterValues& a, const PlainParameterValues& b) noexcept
{
    for (std::size_t i = 0; i < parameter_ids::all.size(); ++i)
        if (programSets(parameter_ids::all[i]) && a[i] != b[i])
            return false;
    return true;
}

PlainParameterValues programValues(int index, const PlainParameterValues& current) noexcept
{
    if (index > 0 && static_cast<std::size_t>(index) <= table.size())
    {
        return applyPreset(table[static_cast<std::size_t>(index - 1)], current);
    }
    auto values = current;
    const auto defaults = defaultValues();
    for (std::size_t i = 0; i < parameter_ids::all.size(); ++i)
        if (programSets(parameter_ids::all[i]))
            values[i] = defaults[i];
    return values;
}

PlainParameterValues applyPreset(const FactoryPreset& preset, PlainParameterValues values) noexcept
{
    namespace ids = parameter_ids;
    namespace profile = control_profile;
    const auto set = [&values](const char* id, float value) { values[indexOf(id)] = value; };
    set(ids::lowFrequency, choiceIndex(profile::lowFrequencies, preset.lowFrequency));
    set(ids::lowBoost, preset.lowBoost);
    set(ids::lowAtten, preset.lowAtten);
    set(ids::highBoostFrequency, choiceIndex(profile::highBoostFrequencies, preset.highBoostFrequency));
    set(ids::highBoost, preset.highBoost);
    set(ids::highBandwidth, preset.highBandwidth);
    set(ids::highAttenFrequency, choiceIndex(profile::highAttenFrequencies, preset.highAttenFrequency));
    set(ids::highAtten, preset.highAtten);
    set(ids::eqIn, 1.0f);
    set(ids::levelMatch, preset.levelMatch);
    // A program is one EQ setting: both settings take it.
    for (std::size_t i = 0; i < ids::secondSetting.size(); ++i)
        set(ids::secondSetting[i], values[indexOf(ids::firstSetting[i])]);
    return values;
}

} // namespace hesko::presets
