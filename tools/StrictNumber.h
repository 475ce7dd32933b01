// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

// How the tools read a number on their command lines: JUCE-free, for the curve tool too.

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace hesko::tools
{

// The whole text as one finite decimal number, or nothing: "5junk", "", "abc", "48k", "nan", "0x3c" are
// none.
inline std::optional<double> strictNumber(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace hesko::tools
