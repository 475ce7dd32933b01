// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/FactoryPresets.h"

#include <cstring>
#include <initializer_list>

namespace hesko::presets
{
namespace
{
namespace p = parameters;

// A switch at the position its label names ("60", "12"): a label the switch lacks fails the build.
consteval PresetValue at(const p::Parameter& row, std::string_view label)
{
    // The position is the label's index in the row's label list, so a label third in the list
    // gives a plain value of 2.0f.
    for (std::size_t i = 0; i < row.labels.size(); ++i)
        if (row.labels[i] == label)
            return {&row, static_cast<float>(i)};
    // A throw in a consteval call makes the call fail to be a constant expression, so a misspelled
    // label stops compilation instead of reaching a host.
    throw "no such position";
}

// A knob or a trim at `plain`: a value outside its range fails the build.
consteval PresetValue at(const p::Parameter& row, float plain)
{
    // A choice row is refused here, so a switch can only be named by its label through the
    // overload above. The bounds are inclusive, so a value exactly at the row's minimum or maximum
    // is allowed.
    if (row.kind == p::Kind::choice || plain < row.minimum || plain > row.maximum)
        throw "no such value";
    return {&row, plain};
}

// A preset sets controls of the first EQ setting that programs set (the second takes them), each once.
consteval FactoryPreset preset(const char* name, const char* intent,
                               std::initializer_list<PresetValue> values)
{
    // The values array starts with every slot holding a null row, and n counts the slots filled so
    // far.
    FactoryPreset made{name, intent};
    std::size_t n = 0;
    for (const auto& value : values)
    {
        // This rejects rows that programs leave alone, such as the output trim, and rows of the
        // second setting. applyPreset fills the second setting from the first, so a second-setting
        // value here would never be read.
        if (!value.row->setByPrograms || value.row->setting == p::Setting::second)
            throw "not a control a program sets";
        // A linear scan over the filled slots finds a row that is already present. Two values for
        // one row would leave valueOf returning only the first one.
        for (std::size_t i = 0; i < n; ++i)
            if (made.values[i].row == value.row)
                throw "a control set twice";
        made.values[n++] = value;
    }
    // Slots after n keep their null rows, and valueOf skips those rows.
    return made;
}

// Measured on the network's own curves (the figures are in the README). Each level match takes back the
// loudness the curve adds or removes (K-weighted, on pink noise), so browsing presets compares tone, not
// level: every preset plays within a decibel of Default. Half-decibel steps: a match is then exactly
// what the parameter stores.
constexpr auto table = std::to_array<FactoryPreset>({
    preset("Kick: deep lift", "more weight under the kick; level-matched, the rest sits a little lower",
           {at(p::lowFrequency, "60"), at(p::lowBoost, 5.0f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "4"), at(p::highBoost, 3.0f), at(p::highBandwidth, 3.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -3.0f)}),
    preset("Kick: lows up, box down",
           "boost and cut together: the lows up, the boxy 500 Hz to 1 kHz down, some beater",
           {at(p::lowFrequency, "60"), at(p::lowBoost, 5.0f), at(p::lowAtten, 4.0f),
            at(p::highBoostFrequency, "4"), at(p::highBoost, 4.0f), at(p::highBandwidth, 3.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -2.0f)}),
    preset("Bass: deeper, less honk", "the fundamentals lifted, the honky region around 1 kHz thinned",
           {at(p::lowFrequency, "100"), at(p::lowBoost, 3.0f), at(p::lowAtten, 5.0f),
            at(p::highBoostFrequency, "3"), at(p::highBoost, 2.0f), at(p::highBandwidth, 4.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -0.5f)}),
    preset("Bass: round and warm", "deep low end, a softer top",
           {at(p::lowFrequency, "30"), at(p::lowBoost, 4.0f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "8"), at(p::highBoost, 0.0f), at(p::highBandwidth, 5.0f),
            at(p::highAttenFrequency, "5"), at(p::highAtten, 3.0f), at(p::levelMatch, -1.0f)}),
    preset("Snare: crack", "a lift around 5 kHz where the stick lands, the body as it was",
           {at(p::lowFrequency, "100"), at(p::lowBoost, 0.0f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "5"), at(p::highBoost, 5.0f), at(p::highBandwidth, 3.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -2.0f)}),
    preset("Toms: full and soft", "more body, the ringing top softened",
           {at(p::lowFrequency, "60"), at(p::lowBoost, 4.0f), at(p::lowAtten, 2.0f),
            at(p::highBoostFrequency, "8"), at(p::highBoost, 0.0f), at(p::highBandwidth, 5.0f),
            at(p::highAttenFrequency, "10"), at(p::highAtten, 2.0f), at(p::levelMatch, -1.0f)}),
    preset("Vocal: air", "a broad, gentle lift of the very top",
           {at(p::lowFrequency, "30"), at(p::lowBoost, 0.0f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "12"), at(p::highBoost, 6.0f), at(p::highBandwidth, 8.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -2.0f)}),
    preset("Vocal: presence", "words forward in a busy mix",
           {at(p::lowFrequency, "100"), at(p::lowBoost, 0.0f), at(p::lowAtten, 1.0f),
            at(p::highBoostFrequency, "5"), at(p::highBoost, 4.0f), at(p::highBandwidth, 5.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, 0.5f)}),
    preset("Vocal: tame harshness", "the top octaves gently down, nothing else",
           {at(p::lowFrequency, "60"), at(p::lowBoost, 0.0f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "8"), at(p::highBoost, 0.0f), at(p::highBandwidth, 5.0f),
            at(p::highAttenFrequency, "10"), at(p::highAtten, 4.0f), at(p::levelMatch, 1.0f)}),
    preset("Acoustic guitar: sparkle", "string detail up, the boom of the body down",
           {at(p::lowFrequency, "100"), at(p::lowBoost, 0.0f), at(p::lowAtten, 2.0f),
            at(p::highBoostFrequency, "10"), at(p::highBoost, 4.0f), at(p::highBandwidth, 6.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, 0.5f)}),
    preset("Electric guitar: bite", "upper mids forward, the low end cleared for the bass",
           {at(p::lowFrequency, "100"), at(p::lowBoost, 0.0f), at(p::lowAtten, 1.5f),
            at(p::highBoostFrequency, "3"), at(p::highBoost, 7.0f), at(p::highBandwidth, 4.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -1.5f)}),
    preset("Piano: open the top", "a wide, soft lift of the upper range",
           {at(p::lowFrequency, "60"), at(p::lowBoost, 0.0f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "8"), at(p::highBoost, 4.5f), at(p::highBandwidth, 7.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -1.0f)}),
    preset("Drum bus: weight and snap", "low end and stick definition together",
           {at(p::lowFrequency, "60"), at(p::lowBoost, 1.5f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "5"), at(p::highBoost, 6.0f), at(p::highBandwidth, 5.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -3.0f)}),
    preset("Bus: gentle polish", "a little low end and a little air",
           {at(p::lowFrequency, "30"), at(p::lowBoost, 1.0f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "12"), at(p::highBoost, 3.5f), at(p::highBandwidth, 8.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -1.5f)}),
    preset("Master: lift both ends", "the softest smile: deepest lows and highest highs",
           {at(p::lowFrequency, "20"), at(p::lowBoost, 2.0f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "16"), at(p::highBoost, 5.0f), at(p::highBandwidth, 9.0f),
            at(p::highAttenFrequency, "20"), at(p::highAtten, 0.0f), at(p::levelMatch, -1.5f)}),
    preset("Pad: darker and warmer", "highs rolled off, low mids lifted",
           {at(p::lowFrequency, "100"), at(p::lowBoost, 2.0f), at(p::lowAtten, 0.0f),
            at(p::highBoostFrequency, "8"), at(p::highBoost, 0.0f), at(p::highBandwidth, 5.0f),
            at(p::highAttenFrequency, "5"), at(p::highAtten, 4.0f), at(p::levelMatch, -1.0f)}),
});

// Program 0: every control a program sets at its default.
constexpr FactoryPreset defaultProgram{"Default", "every control at its default"};
} // namespace

std::span<const FactoryPreset> factoryPresets() noexcept
{
    // The span covers only the factory presets; the Default program is not in it.
    return table;
}

int programCount() noexcept
{
    // The extra one is Default at index 0. With the sixteen presets in the table, the count is 17
    // and the valid indices run from 0 to 16.
    return 1 + static_cast<int>(table.size());
}

const FactoryPreset& program(int index) noexcept
{
    // Index 0, and any negative index, gives Default; index k gives table[k - 1]. There is no
    // upper check here, so callers must keep the index below programCount().
    return index <= 0 ? defaultProgram : table[static_cast<std::size_t>(index - 1)];
}

bool isFactoryName(const char* name) noexcept
{
    // The comparison is exact and case-sensitive on a null-terminated string, matching names the
    // way the program list shows them.
    if (std::strcmp(name, defaultProgram.name) == 0)
        return true;
    for (const auto& preset : table)
        if (std::strcmp(name, preset.name) == 0)
            return true;
    return false;
}

std::size_t indexOf(const char* parameterId) noexcept
{
    // Unknown IDs give the size of the host order, so callers must check the result against that
    // size before indexing.
    return parameters::indexOf(parameterId);
}

PlainParameterValues defaultValues() noexcept
{
    PlainParameterValues values{};
    // Slot i takes row i's default, so the array follows the table's order, which is host order.
    for (std::size_t i = 0; i < parameters::count; ++i)
        values[i] = parameters::table[i].defaultValue;
    return values;
}

bool programSets(const char* parameterId) noexcept
{
    const auto* row = parameters::find(parameterId);
    // An ID that is not in the table counts as not set by programs.
    return row != nullptr && row->setByPrograms;
}

bool sameProgramControls(const PlainParameterValues& a, const PlainParameterValues& b) noexcept
{
    // Only rows that programs set are compared, with exact float equality. A difference in the
    // output trim or the mix, for example, still counts as the same program.
    for (std::size_t i = 0; i < parameters::count; ++i)
        if (parameters::table[i].setByPrograms && a[i] != b[i])
            return false;
    return true;
}

PlainParameterValues programValues(int index, const PlainParameterValues& current) noexcept
{
    // An index outside 1 to table.size() falls back to Default. With sixteen presets, index 17 or
    // index -1 both give Default, unlike program(), which does not check the upper end.
    const bool factory = index > 0 && static_cast<std::size_t>(index) <= table.size();
    return applyPreset(factory ? table[static_cast<std::size_t>(index - 1)] : defaultProgram, current);
}

PlainParameterValues applyPreset(const FactoryPreset& preset, PlainParameterValues values) noexcept
{
    // A program is one EQ setting: the second setting's controls take the first's values.
    for (std::size_t i = 0; i < parameters::count; ++i)
        if (const auto& row = parameters::table[i]; row.setByPrograms)
            values[i] = preset.valueOf(*parameters::find(parameter_ids::firstSettingIdOf(row.id.data())));
    // Rows that programs do not set keep the values passed in, because the array arrived by value
    // and only program-set slots were overwritten.
    return values;
}

} // namespace hesko::presets
