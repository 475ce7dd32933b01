// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/ControlProfile.h"
#include "dsp/ProgramEqParameters.h"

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
    int sinceVersion = 1; // the state version that introduced it
    Setting setting = Setting::none;
    std::string_view startsAs{}; // an older state without it takes this parameter's value
    bool automatable = true;     // whether hosts may automate it
    bool setByPrograms = false;  // whether a factory program sets it
    bool onPanel = true;         // whether the panel has a control for it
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
// A switch's labels, kept for as long as the rows that point at them.
template <const auto& table> inline constexpr auto labels = labelsOf(table);

// The network's controls start where the DSP's default record stands, the panel's flat position: the
// rows read their defaults from it rather than say them again.
inline constexpr dsp::ProgramEqParameters flat{};

// A switch of the control profile's `table`, its labels the table's and its default the position of
// `defaultValue` on it.
template <const auto& table>
constexpr Parameter choice(std::string_view id, std::string_view name, decltype(table[0].value) defaultValue,
                           LabelUnit unit = LabelUnit::none)
{
    Parameter p{id, name, {}, Kind::choice, 0.0f, static_cast<float>(table.size() - 1), 1.0f};
    p.labels = labels<table>;
    p.labelUnit = unit;
    for (std::size_t position = 0; position < table.size(); ++position)
        if (table[position].value == defaultValue)
        {
            p.defaultValue = static_cast<float>(position);
            return p;
        }
    throw "not a position of the switch";
}
constexpr Parameter amount(std::string_view id, std::string_view name, std::string_view readout,
                           float defaultValue)
{
    return {id, name, readout, Kind::amount, 0.0f, 10.0f, 0.01f, defaultValue};
}
constexpr Parameter decibels(std::string_view id, std::string_view name, std::string_view readout,
                             float minimum, float maximum)
{
    return {id, name, readout, Kind::decibels, minimum, maximum, 0.01f, 0.0f};
}
constexpr Parameter toggle(std::string_view id, std::string_view name, bool on)
{
    return {id, name, name, Kind::toggle, 0.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f};
}
// A switch whose read-out names it: "Quality High".
constexpr Parameter named(Parameter p)
{
    p.readout = p.name;
    return p;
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

// The host parameters, one row each: the only place a parameter's ID, names, range, default, unit and
// labels are written. Code that means one parameter names its row.
inline constexpr Parameter lowFrequency = detail::first(detail::choice<control_profile::lowFrequencies>(
    "lowFrequency", "Low Frequency", detail::flat.lowFrequency, LabelUnit::hertz));
inline constexpr Parameter lowBoost =
    detail::first(detail::amount("lowBoost", "Low Boost", "Boost", detail::flat.lowBoost));
inline constexpr Parameter lowAtten =
    detail::first(detail::amount("lowAtten", "Low Attenuation", "Atten", detail::flat.lowAtten));
inline constexpr Parameter highBoostFrequency =
    detail::first(detail::choice<control_profile::highBoostFrequencies>(
        "highBoostFrequency", "High Boost Frequency", detail::flat.highBoostFrequency, LabelUnit::kilohertz));
inline constexpr Parameter highBoost =
    detail::first(detail::amount("highBoost", "High Boost", "Boost", detail::flat.highBoost));
inline constexpr Parameter highBandwidth =
    detail::first(detail::amount("highBandwidth", "High Bandwidth", "Bandwidth", detail::flat.highBandwidth));
inline constexpr Parameter highAttenFrequency =
    detail::first(detail::choice<control_profile::highAttenFrequencies>(
        "highAttenFrequency", "High Attenuation Frequency", detail::flat.highAttenFrequency,
        LabelUnit::kilohertz));
inline constexpr Parameter highAtten =
    detail::first(detail::amount("highAtten", "High Attenuation", "Atten", detail::flat.highAtten));
inline constexpr Parameter eqIn = detail::first(detail::toggle("eqIn", "EQ In", true));
inline constexpr Parameter analogNoise = detail::toggle("analogNoise", "Analog Noise", false);
inline constexpr Parameter outputGain =
    detail::decibels("outputGain", "Output Trim", "Output", -12.0f, 12.0f);
// A change of Quality changes the latency, which hosts cannot follow while playing: not automatable.
inline constexpr Parameter quality = []
{
    auto p = detail::since(2, detail::named(detail::choice<control_profile::qualities>(
                                  "quality", "Quality", control_profile::Quality::standard)));
    p.automatable = false;
    return p;
}();
inline constexpr Parameter inputGain =
    detail::since(2, detail::decibels("inputGain", "Input", "Input", -24.0f, 12.0f));
inline constexpr Parameter stereoMode =
    detail::since(4, detail::named(detail::choice<control_profile::stereoModes>(
                         "stereoMode", "Stereo Mode", control_profile::StereoMode::stereo)));
inline constexpr Parameter lowFrequency2 = detail::second(lowFrequency, "lowFrequency2", "Low Frequency 2");
inline constexpr Parameter lowBoost2 = detail::second(lowBoost, "lowBoost2", "Low Boost 2");
inline constexpr Parameter lowAtten2 = detail::second(lowAtten, "lowAtten2", "Low Attenuation 2");
inline constexpr Parameter highBoostFrequency2 =
    detail::second(highBoostFrequency, "highBoostFrequency2", "High Boost Frequency 2");
inline constexpr Parameter highBoost2 = detail::second(highBoost, "highBoost2", "High Boost 2");
inline constexpr Parameter highBandwidth2 =
    detail::second(highBandwidth, "highBandwidth2", "High Bandwidth 2");
inline constexpr Parameter highAttenFrequency2 =
    detail::second(highAttenFrequency, "highAttenFrequency2", "High Attenuation Frequency 2");
inline constexpr Parameter highAtten2 = detail::second(highAtten, "highAtten2", "High Attenuation 2");
inline constexpr Parameter eqIn2 = detail::second(eqIn, "eqIn2", "EQ In 2");
inline constexpr Parameter autoGain = detail::since(4, detail::toggle("autoGain", "Auto Gain", false));
inline constexpr Parameter mix =
    detail::since(4, Parameter{"mix", "Mix", "Mix", Kind::percent, 0.0f, 100.0f, 0.01f, 100.0f});
// A factory program's level match, heard while Auto Gain is off (with Auto Gain on, Auto Gain matches
// the level), apart from the user's own output trim; a program's, so the panel has no control for it.
inline constexpr Parameter levelMatch = []
{
    auto p = detail::since(5, detail::decibels("levelMatch", "Level Match", "Level Match", -12.0f, 12.0f));
    p.setByPrograms = true;
    p.onPanel = false;
    return p;
}();

// The rows in the order hosts list them (new ones are appended; an ID never changes), as copies of the
// named rows: rows compare by ID, not by address. Everything else derives from these: the host's
// parameter layout, the mapping to the DSP, the texts hosts show and take, what a saved state must hold,
// the factory programs, the fuzzer's ranges, the CLAP's parameters, the LV2 ports, the panel's controls
// and both tools' value parsing.
inline constexpr std::array table{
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
    mix,
    levelMatch,
};

inline constexpr std::size_t count = table.size();

// The groups hosts show the parameters in (VST3 units, CLAP modules): each a run of the table from its
// first row to the next group's, so that grouping moves no parameter (a host's order and every format's
// index stay). A parameter appended later joins the last group unless a new group starts at it.
struct Group
{
    std::string_view id;       // never changes: hosts may key on it
    std::string_view name;     // as hosts show it
    std::string_view firstRow; // the id of the row it starts at
};
inline constexpr std::array groups{
    Group{"low", "Low", "lowFrequency"},     Group{"high", "High", "highBoostFrequency"},
    Group{"amplifier", "Amplifier", "eqIn"}, Group{"global", "Global", "quality"},
    Group{"stereo", "Stereo", "stereoMode"}, Group{"output", "Output", "autoGain"},
};

// Whether a host's modulator may move it on top of its value (CLAP's modulation): the continuous
// controls of the panel (the network's amounts and bandwidths, the trims, Mix), not the switches and
// not a program's level match.
constexpr bool isModulatable(const Parameter& p) noexcept
{
    return p.onPanel && (p.kind == Kind::amount || p.kind == Kind::decibels || p.kind == Kind::percent);
}

// Where `id` sits in host order; `count` when it is none of ours.
constexpr std::size_t indexOf(std::string_view id) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].id == id)
            return i;
    return count;
}

// The group the row at `index` is in (see `groups`).
constexpr const Group& groupOf(std::size_t index) noexcept
{
    std::size_t found = 0;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (indexOf(groups[g].firstRow) <= index)
            found = g;
    return groups[found];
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

// How many controls an EQ setting has.
inline constexpr std::size_t settingSize = []
{
    std::size_t n = 0;
    for (const auto& p : table)
        n += p.setting == Setting::first ? 1 : 0;
    return n;
}();

// The IDs of one EQ setting, in the setting's own order.
constexpr std::array<std::string_view, settingSize> settingIds(Setting which)
{
    std::array<std::string_view, settingSize> ids{};
    std::size_t n = 0;
    for (const auto& p : table)
        if (p.setting == which && n < ids.size())
            ids[n++] = p.id;
    return ids;
}

namespace detail
{
// A letter, or after the first a digit too: what an LV2 port's symbol, an XML attribute and a command
// line's ID=VALUE all carry as it is.
constexpr bool isIdCharacter(char c, bool leading)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!leading && c >= '0' && c <= '9');
}
} // namespace detail

// Every row's ID distinct and each a name a port or a document can carry; every default within its
// range and every choice with a label per position; rows appended in the order of the versions that
// brought them; the second setting's controls each the counterpart of the first's in the same place.
constexpr bool wellFormed()
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& p = table[i];
        for (std::size_t j = i + 1; j < count; ++j)
            if (p.id == table[j].id)
                return false;
        if (p.id.empty() || p.name.empty() || p.minimum >= p.maximum)
            return false;
        for (std::size_t c = 0; c < p.id.size(); ++c)
            if (!detail::isIdCharacter(p.id[c], c == 0))
                return false;
        if (p.kind == Kind::choice && p.maximum + 1.0f != static_cast<float>(p.labels.size()))
            return false;
        if (!(p.defaultValue >= p.minimum && p.defaultValue <= p.maximum))
            return false;
        if (i > 0 && p.sinceVersion < table[i - 1].sinceVersion)
            return false;
        if (!p.startsAs.empty() && indexOf(p.startsAs) >= i)
            return false;
    }
    const auto firsts = settingIds(Setting::first);
    const auto seconds = settingIds(Setting::second);
    for (std::size_t i = 0; i < settingSize; ++i)
        if (seconds[i].empty() || find(seconds[i])->startsAs != firsts[i])
            return false;
    // The groups start at the first row and follow the table's order, each at a row of its own.
    if (groups.empty() || indexOf(groups[0].firstRow) != 0)
        return false;
    for (std::size_t g = 1; g < groups.size(); ++g)
        if (indexOf(groups[g].firstRow) >= count ||
            indexOf(groups[g].firstRow) <= indexOf(groups[g - 1].firstRow))
            return false;
    return settingSize > 0;
}
static_assert(wellFormed());

} // namespace hesko::parameters

namespace hesko::parameter_ids
{
// Every ID in host order, and each EQ setting's in the setting's order, as C strings.
inline constexpr auto all = []
{
    std::array<const char*, parameters::count> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameters::table[i].id.data();
    return ids;
}();
namespace detail
{
constexpr std::array<const char*, parameters::settingSize> settingOf(parameters::Setting which)
{
    std::array<const char*, parameters::settingSize> ids{};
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
