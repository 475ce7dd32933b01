// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/ControlProfile.h"
#include "dsp/Controls.h"
#include "state/ParameterIds.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace hesko::parameters
{
// What a parameter's plain value is, and so how hosts show it and people type it.
enum class Kind : unsigned char
{
    amount,   // a knob of the network on its 0-10 dial: "6.25"
    decibels, // a trim: "+4.5 dB", "−3.0 dB"
    percent,  // "70 %"
    choice,   // a switch: its position, shown by its label (with the unit below)
    toggle,   // "On", "Off"
};

// The unit a switch's labels are in.
enum class LabelUnit : unsigned char
{
    none,
    hertz,
    kilohertz,
};

// Which EQ setting a control belongs to: the first (Stereo's, the left's, the mid's), the second (the
// right's in Dual, the side's in Mid/Side), or neither.
enum class Setting : unsigned char
{
    none,
    first,
    second,
};

// Everything the plug-in, its hosts, its files and its tools know of one parameter.
struct Parameter
{
    std::string_view id;      // what hosts and saved states key on: never changes
    std::string_view name;    // as hosts list it
    std::string_view readout; // what the panel's read-out puts before the value ("Boost 6.25")
    Kind kind = Kind::amount;
    float minimum = 0.0f, maximum = 10.0f; // plain values; a choice's positions are 0 to count - 1
    float step = 0.01f;                    // the smallest change a host can make (1 for choices)
    float defaultValue = 0.0f;
    std::span<const std::string_view> labels{}; // a choice's, in position order
    LabelUnit labelUnit = LabelUnit::none;
    int sinceVersion = 1;               // the state version that introduced it
    Setting setting = Setting::none;
    std::string_view startsAs{};        // an older state without it takes this parameter's value
    bool automatable = true;            // whether hosts may automate it
    bool setByPrograms = false;         // whether a factory program sets it
};

namespace detail
{
template <typename E, std::size_t N>
constexpr std::array<std::string_view, N> labelsOf(const std::array<control_profile::Choice<E>, N>& table)
{
    std::array<std::string_view, N> labels{};
    for (std::size_t i = 0; i < N; ++i)
        labels[i] = table[i].label;
    return labels;
}
inline constexpr auto lowFrequencyLabels = labelsOf(control_profile::lowFrequencies);
inline constexpr auto highBoostFrequencyLabels = labelsOf(control_profile::highBoostFrequencies);
inline constexpr auto highAttenFrequencyLabels = labelsOf(control_profile::highAttenFrequencies);
inline constexpr auto qualityLabels = labelsOf(control_profile::qualities);
inline constexpr auto stereoModeLabels = labelsOf(control_profile::stereoModes);

template <std::size_t N>
constexpr Parameter choice(std::string_view id, std::string_view name, const std::array<std::string_view, N>& labels,
                           int defaultPosition, LabelUnit unit = LabelUnit::none)
{
    return {id,   name, {}, Kind::choice, 0.0f, static_cast<float>(N - 1), 1.0f, static_cast<float>(defaultPosition),
            labels, unit};
}
constexpr Parameter amount(std::string_view id, std::string_view name, std::string_view readout,
                           float defaultValue = 0.0f)
{
    return {id, name, readout, Kind::amount, 0.0f, 10.0f, 0.01f, defaultValue};
}
constexpr Parameter toggle(std::string_view id, std::string_view name, std::string_view readout, bool on)
{
    return {id, name, readout, Kind::toggle, 0.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f};
}
// One control of the first EQ setting, set by factory programs.
constexpr Parameter first(Parameter p)
{
    p.setting = Setting::first;
    p.setByPrograms = true;
    return p;
}
// The second setting's counterpart of a first-setting control: its own ID, " 2" after the name,
// appended in state version 4 and starting, in an older state, as the first setting's control.
constexpr Parameter second(Parameter p, std::string_view id, std::string_view name)
{
    p.startsAs = p.id;
    p.id = id;
    p.name = name;
    p.sinceVersion = 4;
    p.setting = Setting::second;
    return p;
}
constexpr Parameter since(int version, Parameter p)
{
    p.sinceVersion = version;
    return p;
}
} // namespace detail

// The host parameters, in the order hosts list them (new ones are appended; an ID never changes).
// Everything else derives from these rows: the host's parameter layout, the mapping to the DSP, the
// texts hosts show and take, what a saved state must hold, the fuzzer's ranges, the LV2 ports and
// both tools' value parsing.
inline constexpr auto table = []
{
    namespace ids = parameter_ids;
    using dsp::control_defaults::Controls;
    using namespace detail;
    const Parameter lowFrequency = first(choice(ids::lowFrequency, "Low Frequency", lowFrequencyLabels,
                                                Controls::lowFrequencyDefaultChoice, LabelUnit::hertz));
    const Parameter lowBoost = first(amount(ids::lowBoost, "Low Boost", "Boost"));
    const Parameter lowAtten = first(amount(ids::lowAtten, "Low Attenuation", "Atten"));
    const Parameter highBoostFrequency =
        first(choice(ids::highBoostFrequency, "High Boost Frequency", highBoostFrequencyLabels,
                     Controls::highBoostFrequencyDefaultChoice, LabelUnit::kilohertz));
    const Parameter highBoost = first(amount(ids::highBoost, "High Boost", "Boost"));
    const Parameter highBandwidth =
        first(amount(ids::highBandwidth, "High Bandwidth", "Bandwidth", Controls::bandwidthDefault));
    const Parameter highAttenFrequency =
        first(choice(ids::highAttenFrequency, "High Attenuation Frequency", highAttenFrequencyLabels,
                     Controls::highAttenFrequencyDefaultChoice, LabelUnit::kilohertz));
    const Parameter highAtten = first(amount(ids::highAtten, "High Attenuation", "Atten"));
    const Parameter eqIn = first(toggle(ids::eqIn, "EQ In", "EQ In", Controls::eqInDefault));
    Parameter outputGain{ids::outputGain, "Output Trim",        "Output",
                         Kind::decibels,  -12.0f,               12.0f,
                         0.01f,           Controls::outputTrimDefaultDb};
    Parameter quality = since(2, choice(ids::quality, "Quality", qualityLabels, Controls::qualityDefaultChoice));
    quality.readout = "Quality";
    // A change of Quality changes the latency, which hosts cannot follow while playing.
    quality.automatable = false;
    Parameter stereoMode =
        since(4, choice(ids::stereoMode, "Stereo Mode", stereoModeLabels, Controls::stereoModeDefaultChoice));
    stereoMode.readout = "Stereo Mode";
    Parameter levelMatch = since(5, Parameter{ids::levelMatch, "Level Match", "Level Match", Kind::decibels, -12.0f,
                                              12.0f, 0.01f, 0.0f});
    levelMatch.setByPrograms = true;
    return std::array<Parameter, 26>{
        lowFrequency,
        lowBoost,
        lowAtten,
        highBoostFrequency,
        highBoost,
        highBandwidth,
        highAttenFrequency,
        highAtten,
        eqIn,
        toggle(ids::analogNoise, "Analog Noise", "Analog Noise", Controls::analogNoiseDefault),
        outputGain,
        quality,
        since(2, Parameter{ids::inputGain, "Input", "Input", Kind::decibels, Controls::inputTrimMinimumDb,
                           Controls::inputTrimMaximumDb, 0.01f, Controls::inputTrimDefaultDb}),
        stereoMode,
        second(lowFrequency, ids::lowFrequency2, "Low Frequency 2"),
        second(lowBoost, ids::lowBoost2, "Low Boost 2"),
        second(lowAtten, ids::lowAtten2, "Low Attenuation 2"),
        second(highBoostFrequency, ids::highBoostFrequency2, "High Boost Frequency 2"),
        second(highBoost, ids::highBoost2, "High Boost 2"),
        second(highBandwidth, ids::highBandwidth2, "High Bandwidth 2"),
        second(highAttenFrequency, ids::highAttenFrequency2, "High Attenuation Frequency 2"),
        second(highAtten, ids::highAtten2, "High Attenuation 2"),
        second(eqIn, ids::eqIn2, "EQ In 2"),
        since(4, toggle(ids::autoGain, "Auto Gain", "Auto Gain", Controls::autoGainDefault)),
        since(4, Parameter{ids::mix, "Mix", "Mix", Kind::percent, 0.0f, 100.0f, 0.01f, Controls::mixDefaultPercent}),
        levelMatch,
    };
}();

inline constexpr std::size_t count = table.size();

// Where `id` sits in host order; `count` when it is none of ours.
constexpr std::size_t indexOf(std::string_view id) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].id == id)
            return i;
    return count;
}

// The row of `id`, or nullptr.
constexpr const Parameter* find(std::string_view id) noexcept
{
    const auto index = indexOf(id);
    return index < count ? &table[index] : nullptr;
}

// The row with `id`, for IDs known when compiling (a typo fails the build).
consteval const Parameter& row(std::string_view id)
{
    const auto index = indexOf(id);
    if (index == count)
        throw "no such parameter";
    return table[index];
}

// The IDs of one EQ setting, in the setting's own order.
constexpr std::array<std::string_view, 9> settingIds(Setting which)
{
    std::array<std::string_view, 9> ids{};
    std::size_t n = 0;
    for (const auto& p : table)
        if (p.setting == which && n < ids.size())
            ids[n++] = p.id;
    return ids;
}

// Every row's ID distinct, each setting nine controls, each second-setting control after its first.
constexpr bool wellFormed()
{
    for (std::size_t i = 0; i < count; ++i)
    {
        for (std::size_t j = i + 1; j < count; ++j)
            if (table[i].id == table[j].id)
                return false;
        if (table[i].kind == Kind::choice && table[i].maximum + 1.0f != static_cast<float>(table[i].labels.size()))
            return false;
        if (!(table[i].defaultValue >= table[i].minimum && table[i].defaultValue <= table[i].maximum))
            return false;
        if (!table[i].startsAs.empty() && indexOf(table[i].startsAs) >= i)
            return false;
    }
    std::size_t firsts = 0, seconds = 0;
    for (const auto& p : table)
    {
        firsts += p.setting == Setting::first ? 1 : 0;
        seconds += p.setting == Setting::second ? 1 : 0;
    }
    return firsts == 9 && seconds == 9;
}
static_assert(wellFormed());

} // namespace hesko::parameters

namespace hesko::parameter_ids
{
// Every ID in host order, and each EQ setting's in the setting's order.
inline constexpr auto all = []
{
    std::array<const char*, parameters::count> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameters::table[i].id.data();
    return ids;
}();
namespace detail
{
constexpr std::array<const char*, 9> settingOf(parameters::Setting which)
{
    std::array<const char*, 9> ids{};
    const auto views = parameters::settingIds(which);
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = views[i].data();
    return ids;
}
} // namespace detail
inline constexpr auto firstSetting = detail::settingOf(parameters::Setting::first);
inline constexpr auto secondSetting = detail::settingOf(parameters::Setting::second);

// The first setting's control for a second-setting ID; any other ID as it is.
inline const char* firstSettingIdOf(const char* id) noexcept
{
    for (std::size_t i = 0; i < secondSetting.size(); ++i)
        if (std::string_view(id) == secondSetting[i])
            return firstSetting[i];
    return id;
}

// The other setting's counterpart of an EQ control (the second's for a first's and back), or nullptr.
inline const char* counterpartOf(const char* id) noexcept
{
    for (std::size_t i = 0; i < firstSetting.size(); ++i)
    {
        if (std::string_view(id) == firstSetting[i])
            return secondSetting[i];
        if (std::string_view(id) == secondSetting[i])
            return firstSetting[i];
    }
    return nullptr;
}
} // namespace hesko::parameter_ids
