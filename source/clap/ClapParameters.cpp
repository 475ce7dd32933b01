// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "clap/ClapParameters.h"

#include "state/ParameterText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hesko::clap
{
namespace
{
using parameters::Kind;

// Choices and toggles take whole steps only. This flags them CLAP_PARAM_IS_STEPPED and makes
// heldToRange round them.
bool isStepped(const parameters::Parameter& parameter) noexcept
{
    return parameter.kind == Kind::choice || parameter.kind == Kind::toggle;
}

void copyName(std::string_view text, char* out, std::size_t size) noexcept
{
    // Needs a size of at least 1. The callers pass the fixed arrays' own sizes. Example:
    // "Equalizer" with size 5 copies "Equa" and then the terminator.
    const auto length = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}
} // namespace

const parameters::Parameter* parameterOf(clap_id id) noexcept
{
    // An id is its row's index. Any id at or past parameterCount gives nullptr, which every
    // id-taking entry here checks before reading a row.
    return id < parameterCount ? &parameters::table[id] : nullptr;
}

bool describeParameter(std::uint32_t index, clap_param_info_t& info) noexcept
{
    const auto* row = parameterOf(index);
    if (row == nullptr)
        return false;
    info = {};
    info.id = index;
    info.flags = 0;
    if (isStepped(*row))
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (row->automatable)
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (parameters::isModulatable(*row))
        info.flags |= CLAP_PARAM_IS_MODULATABLE;
    info.cookie = nullptr;
    // Cut by bytes to the host's fixed array, always terminated.
    copyName(row->name, info.name, sizeof info.name);
    // The group a host shows it in (the VST3's units, by the same table).
    copyName(parameters::groupOf(index).name, info.module, sizeof info.module);
    info.min_value = row->minimum;
    info.max_value = row->maximum;
    info.default_value = row->defaultValue;
    return true;
}

double heldToRange(const parameters::Parameter& parameter, double value) noexcept
{
    // NaN would pass through std::clamp unchanged, and infinities are no real position, so both
    // give the default instead.
    if (!std::isfinite(value))
        return parameter.defaultValue;
    const double held =
        std::clamp(value, static_cast<double>(parameter.minimum), static_cast<double>(parameter.maximum));
    // Example: a choice ranged 0 to 3 takes 2.6 as 3 and 7 as 3 (clamped first).
    return isStepped(parameter) ? std::round(held) : held;
}

bool writeText(const parameters::Parameter& parameter, double value, char* display,
               std::uint32_t size) noexcept
{
    if (display == nullptr || size == 0)
        return false;
    try
    {
        // The text is formed from the held value, so an out-of-range value shows as the nearest
        // end of the range.
        const auto text = parameters::hostText(parameter, static_cast<float>(heldToRange(parameter, value)));
        // Example: text "aé" is 3 bytes. With size 3, length is 2, but byte 2 continues "é", so
        // length backs up to 1 and only "a" is written.
        auto length = std::min<std::size_t>(text.size(), size - 1);
        // Never half a character: back up over UTF-8 continuation bytes.
        while (length > 0 && length < text.size() &&
               (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
            --length;
        std::memcpy(display, text.data(), length);
        display[length] = '\0';
        // A non-empty text of which not even one character fits (size 1, say) reports false. An
        // empty text reports true.
        return length > 0 || text.empty();
    }
    catch (...)
    {
        // This function is noexcept, so any exception while forming the text becomes false
        // instead.
        return false;
    }
}

std::optional<double> readText(const parameters::Parameter& parameter, const char* display)
{
    if (display == nullptr)
        return std::nullopt;
    const auto parsed = parameters::parseHostText(parameter, display);
    if (!parsed)
        return std::nullopt;
    // Typed values get the same treatment as host values: clamped, and rounded when stepped.
    return heldToRange(parameter, *parsed);
}
namespace
{
// The rows of a page, by their ids, in table order: `wanted` picks them.
template <typename Wanted> std::array<clap_id, CLAP_REMOTE_CONTROLS_COUNT> pageOf(Wanted&& wanted) noexcept
{
    std::array<clap_id, CLAP_REMOTE_CONTROLS_COUNT> ids{};
    // Slots that no row fills stay CLAP_INVALID_ID, which a host shows as an empty knob.
    ids.fill(CLAP_INVALID_ID);
    std::size_t n = 0;
    // Stops once the page is full, so rows past the eighth match are left off.
    for (std::size_t i = 0; i < parameters::count && n < ids.size(); ++i)
        if (wanted(parameters::table[i]))
            ids[n++] = static_cast<clap_id>(i);
    return ids;
}

bool isSettingControl(const parameters::Parameter& row, parameters::Setting setting) noexcept
{
    // Toggles stay off a setting's page even when they belong to that setting.
    return row.setting == setting && row.kind != parameters::Kind::toggle;
}

bool isLevelsControl(const parameters::Parameter& row) noexcept
{
    // Levels takes the panel's automatable rows that neither setting page shows.
    return row.onPanel && row.automatable && !isSettingControl(row, parameters::Setting::first) &&
           !isSettingControl(row, parameters::Setting::second);
}
} // namespace

std::uint32_t remoteControlPageCount() noexcept
{
    // Two setting pages (indexes 0 and 1) and Levels (index 2), matching the branches below.
    return 3;
}

bool describeRemoteControlPage(std::uint32_t index, clap_remote_controls_page_t& page) noexcept
{
    if (index >= remoteControlPageCount())
        return false;
    page = {};
    page.page_id = index;
    page.is_for_preset = false;
    std::array<clap_id, CLAP_REMOTE_CONTROLS_COUNT> ids{};
    if (index < 2)
    {
        // Example: index 1 picks Setting::second and is named "EQ 2".
        const auto setting = index == 0 ? parameters::Setting::first : parameters::Setting::second;
        ids = pageOf([setting](const parameters::Parameter& row) { return isSettingControl(row, setting); });
        copyName("Equalizer", page.section_name, sizeof page.section_name);
        copyName(index == 0 ? "EQ" : "EQ 2", page.page_name, sizeof page.page_name);
    }
    else
    {
        // The continuous ones on the first knobs, the switches after them.
        const auto continuous = pageOf([](const parameters::Parameter& row)
                                       { return isLevelsControl(row) && parameters::isModulatable(row); });
        const auto switches = pageOf([](const parameters::Parameter& row)
                                     { return isLevelsControl(row) && !parameters::isModulatable(row); });
        ids.fill(CLAP_INVALID_ID);
        std::size_t n = 0;
        // Continuous ids fill first, then switches, up to the page's size. Example: with 6
        // continuous and 4 switches, the last 2 switches are dropped.
        for (const auto& from : {continuous, switches})
            for (const clap_id id : from)
                if (id != CLAP_INVALID_ID && n < ids.size())
                    ids[n++] = id;
        copyName("Levels", page.section_name, sizeof page.section_name);
        copyName("Levels", page.page_name, sizeof page.page_name);
    }
    // All slots are copied, empty ones included, so the host never reads a stale id.
    std::copy(ids.begin(), ids.end(), page.param_ids);
    return true;
}
} // namespace hesko::clap
