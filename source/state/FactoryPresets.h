// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterMapping.h"
#include "state/ParameterTable.h"

#include <array>
#include <span>
#include <string_view>

namespace hesko::presets
{

// One control a factory preset sets: its row and its plain value (a switch's position).
struct PresetValue
{
    const parameters::Parameter* row = nullptr;
    float plain = 0.0f;
};

// A factory preset: controls of one EQ setting and its level match, named for what it does in a mix;
// both EQ settings take it, and every control a program sets that it leaves out is at its default. The
// output trim, Input, Quality, Analog Noise, Stereo Mode, Auto Gain and Mix stay as they are.
struct FactoryPreset
{
    const char* name;
    const char* intent; // one line: what it is for
    // The controls it sets, one value per row at most; the unused places hold no row.
    std::array<PresetValue, parameters::count> values{};

    // The plain value it gives `row`: its own, else the row's default.
    constexpr float valueOf(const parameters::Parameter& row) const noexcept
    {
        for (const auto& value : values)
            if (value.row != nullptr && value.row->id == row.id)
                return value.plain;
        return row.defaultValue;
    }
};

// The host's program list: program 0 is "Default" (every control at its default), then these.
std::span<const FactoryPreset> factoryPresets() noexcept;
// The program list whole: program 0 "Default", then the factory presets; `index` within the count.
int programCount() noexcept;
const FactoryPreset& program(int index) noexcept;
// "Default" or a factory preset's name, exactly as the program list has it.
bool isFactoryName(const char* name) noexcept;
template <typename Text> bool isFactoryName(const Text& name) noexcept
{
    return isFactoryName(name.toRawUTF8());
}

// Whether a program sets the control `parameterId`: the EQ controls of both settings and the level
// match; the output trim, Input, Quality, Analog Noise, Stereo Mode, Auto Gain and Mix stay as the
// user has them.
bool programSets(const char* parameterId) noexcept;
// Whether two settings agree in every control a program sets.
bool sameProgramControls(const PlainParameterValues& a, const PlainParameterValues& b) noexcept;
// The host-ordered plain values of `current` with program `index`'s controls set: 0 is Default, every
// control a program sets at its default; then the factory presets in order.
PlainParameterValues programValues(int index, const PlainParameterValues& current) noexcept;

// The host-ordered plain values of `current` with the preset's controls set, in both settings.
PlainParameterValues applyPreset(const FactoryPreset& preset, PlainParameterValues current) noexcept;

// Every control at its default, in host order.
PlainParameterValues defaultValues() noexcept;

// Where a parameter sits in host order (the size of the order if it is none of ours).
std::size_t indexOf(const char* parameterId) noexcept;

} // namespace hesko::presets
