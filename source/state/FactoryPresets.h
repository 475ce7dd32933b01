// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/ProgramEqParameters.h"
#include "state/ParameterMapping.h"

#include <array>

namespace hesko::presets
{

// A factory preset: a whole setting of the EQ controls (switches, amounts, bandwidth, EQ In on) and its
// level match, named for what it does in a mix; both EQ settings take it. The output trim, Input,
// Quality, Analog Noise, Stereo Mode, Auto Gain and Mix stay as they are.
struct FactoryPreset
{
    const char* name;
    const char* intent; // one line: what it is for
    dsp::LowFrequency lowFrequency;
    float lowBoost, lowAtten;
    dsp::HighBoostFrequency highBoostFrequency;
    float highBoost, highBandwidth;
    dsp::HighAttenFrequency highAttenFrequency;
    float highAtten;
    float levelMatch; // dB: takes the preset's loudness back to Default's
};

// The host's program list: program 0 is "Default" (every control at its default), then these.
const std::array<FactoryPreset, 16>& factoryPresets();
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

// The host-ordered plain values of `current` with the preset's controls set (EQ In on).
PlainParameterValues applyPreset(const FactoryPreset& preset, PlainParameterValues current) noexcept;

// Every control at its default, in host order.
PlainParameterValues defaultValues() noexcept;

// Where a parameter sits in host order (the size of the order if it is none of ours).
std::size_t indexOf(const char* parameterId) noexcept;

} // namespace hesko::presets
