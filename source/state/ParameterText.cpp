// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/ParameterText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace hesko::parameters
{
namespace
{
constexpr std::string_view trueMinus = "\xe2\x88\x92";

// A number in fixed notation with `decimals` places, whatever the process's locale.
std::string fixed(double value, int decimals)
{
    std::array<char, 64> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    return std::string(text.data(), written.ptr);
}

// The shortest text that reads back as the same float: "-12", "0.5", "100".
std::string shortest(float value)
{
    std::array<char, 64> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), written.ptr);
}

// Decibels with their sign and a true minus: "+4.5 dB", "−3.0 dB", "0.0 dB".
std::string decibels(float value)
{
    const auto rounded = std::round(static_cast<double>(value) * 10.0) / 10.0;
    const auto magnitude = fixed(std::abs(rounded), 1);
    if (rounded > 0.0)
        return "+" + magnitude + " dB";
    if (rounded < 0.0)
        return std::string(trueMinus) + magnitude + " dB";
    return magnitude + " dB";
}

std::size_t positionOf(const Parameter& p, float plain)
{
    const auto last = static_cast<long>(p.labels.size()) - 1;
    return static_cast<std::size_t>(std::clamp(std::lround(plain), 0L, last));
}

double labelHertz(const Parameter& p, std::size_t position)
{
    double value = 0.0;
    const auto label = p.labels[position];
    std::from_chars(label.data(), label.data() + label.size(), value);
    return p.labelUnit == LabelUnit::kilohertz ? value * 1000.0 : value;
}

// The text as typed, tidied: no spaces, ASCII lower case, a true minus as a hyphen.
std::string tidy(std::string_view text)
{
    std::string tidied;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text.substr(i, trueMinus.size()) == trueMinus)
        {
            tidied += '-';
            i += trueMinus.size() - 1;
            continue;
        }
        const char c = text[i];
        if (c == ' ' || c == '\t')
            continue;
        tidied += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return tidied;
}

struct Number
{
    double value;
    std::string unit; // what follows the number
};

// A number at the start of `text` and what follows it: a sign, digits, and one decimal point or decimal
// comma. Commas that group thousands ("10,000", "1,000.5") are read as such: a comma followed by exactly
// three digits after one to three leading ones, every later group of three likewise.
std::optional<Number> leadingNumber(const std::string& text)
{
    std::size_t at = 0;
    const auto length = text.size();
    const auto isDigit = [&text, length](std::size_t i) { return i < length && text[i] >= '0' && text[i] <= '9'; };
    std::string number;
    if (at < length && (text[at] == '+' || text[at] == '-'))
        number += text[at++];
    std::size_t leading = 0;
    while (isDigit(at))
    {
        number += text[at++];
        ++leading;
    }
    if (leading == 0 && !(at < length && (text[at] == '.' || text[at] == ',') && isDigit(at + 1)))
        return std::nullopt;
    const auto groupAt = [&](std::size_t i)
    { return i < length && text[i] == ',' && isDigit(i + 1) && isDigit(i + 2) && isDigit(i + 3) && !isDigit(i + 4); };
    if (leading >= 1 && leading <= 3 && groupAt(at))
        while (groupAt(at))
        {
            number += text.substr(at + 1, 3);
            at += 4;
        }
    if (at < length && (text[at] == '.' || text[at] == ',') && isDigit(at + 1))
    {
        number += '.';
        ++at;
        while (isDigit(at))
            number += text[at++];
    }
    double value = 0.0;
    const char* begin = number.data() + (number.front() == '+' ? 1 : 0);
    if (std::from_chars(begin, number.data() + number.size(), value).ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return Number{value, text.substr(at)};
}

// A frequency in hertz: "60", "60hz", "8k", "8khz", "8000". Bare numbers are in the labels' unit, unless
// they are large enough to be hertz already.
std::optional<double> hertz(const Parameter& p, const std::string& tidied)
{
    const auto number = leadingNumber(tidied);
    if (!number || number->value <= 0.0)
        return std::nullopt;
    const double bareUnit = p.labelUnit == LabelUnit::kilohertz ? 1000.0 : 1.0;
    if (number->unit == "hz")
        return number->value;
    if (number->unit == "k" || number->unit == "khz")
        return number->value * 1000.0;
    if (number->unit.empty())
        return bareUnit > 1.0 && number->value >= 100.0 ? number->value : number->value * bareUnit;
    return std::nullopt;
}

// The position whose frequency is nearest on a log scale.
std::size_t nearestPosition(const Parameter& p, double frequency)
{
    std::size_t best = 0;
    const auto distance = [&](std::size_t i) { return std::abs(std::log(labelHertz(p, i) / frequency)); };
    for (std::size_t i = 1; i < p.labels.size(); ++i)
        if (distance(i) < distance(best))
            best = i;
    return best;
}

std::optional<float> onOff(const std::string& tidied)
{
    if (tidied == "on" || tidied == "1" || tidied == "yes" || tidied == "true")
        return 1.0f;
    if (tidied == "off" || tidied == "0" || tidied == "no" || tidied == "false")
        return 0.0f;
    return std::nullopt;
}

// A choice by its label (any case) or its position.
std::optional<float> choiceNamed(const Parameter& p, const std::string& tidied)
{
    for (std::size_t i = 0; i < p.labels.size(); ++i)
        if (tidied == tidy(p.labels[i]) || tidied == std::to_string(i))
            return static_cast<float>(i);
    return std::nullopt;
}

bool isFrequencySwitch(const Parameter& p)
{
    return p.kind == Kind::choice && p.labelUnit != LabelUnit::none;
}

// A number followed by nothing or the control's own unit (lower case, as tidied).
std::optional<double> numberInUnit(const Parameter& p, const std::string& tidied)
{
    const auto number = leadingNumber(tidied);
    if (!number)
        return std::nullopt;
    const std::string unit = p.kind == Kind::decibels ? "db" : p.kind == Kind::percent ? "%" : "";
    if (!number->unit.empty() && number->unit != unit)
        return std::nullopt;
    return number->value;
}
} // namespace

std::string_view unitOf(const Parameter& p) noexcept
{
    switch (p.kind)
    {
    case Kind::decibels:
        return "dB";
    case Kind::percent:
        return "%";
    case Kind::choice:
        return p.labelUnit == LabelUnit::hertz ? "Hz" : p.labelUnit == LabelUnit::kilohertz ? "kHz" : "";
    case Kind::amount:
    case Kind::toggle:
        break;
    }
    return "";
}

std::string hostText(const Parameter& p, float plain)
{
    switch (p.kind)
    {
    case Kind::amount:
        return fixed(static_cast<double>(plain), 2);
    case Kind::decibels:
        return decibels(plain);
    case Kind::percent:
        // Halves to even, as hosts round.
        return std::to_string(static_cast<long>(std::nearbyint(plain))) + " %";
    case Kind::toggle:
        return plain >= 0.5f ? "On" : "Off";
    case Kind::choice:
    {
        const std::string label(p.labels[positionOf(p, plain)]);
        const auto unit = unitOf(p);
        return unit.empty() ? label : label + " " + std::string(unit);
    }
    }
    return {};
}

std::optional<float> parseHostText(const Parameter& p, std::string_view text)
{
    const auto tidied = tidy(text);
    switch (p.kind)
    {
    case Kind::toggle:
        return onOff(tidied);
    case Kind::choice:
        if (isFrequencySwitch(p))
        {
            const auto f = hertz(p, tidied);
            return f ? std::optional(static_cast<float>(nearestPosition(p, *f))) : std::nullopt;
        }
        return choiceNamed(p, tidied);
    case Kind::amount:
    case Kind::decibels:
    case Kind::percent:
        if (const auto value = numberInUnit(p, tidied))
            return std::clamp(static_cast<float>(*value), p.minimum, p.maximum);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<float> parseExactly(const Parameter& p, std::string_view text)
{
    const auto tidied = tidy(text);
    if (isFrequencySwitch(p))
    {
        const auto f = hertz(p, tidied);
        if (!f)
            return std::nullopt;
        const auto position = nearestPosition(p, *f);
        const double exact = labelHertz(p, position);
        return std::abs(*f - exact) <= 1e-9 * exact ? std::optional(static_cast<float>(position)) : std::nullopt;
    }
    if (p.kind == Kind::amount || p.kind == Kind::decibels || p.kind == Kind::percent)
    {
        const auto value = numberInUnit(p, tidied);
        if (!value || *value < static_cast<double>(p.minimum) || *value > static_cast<double>(p.maximum))
            return std::nullopt;
        return static_cast<float>(*value);
    }
    return parseHostText(p, text); // words and positions: nothing to hold or round
}

std::string whatItTakes(const Parameter& p)
{
    switch (p.kind)
    {
    case Kind::toggle:
        return "on or off";
    case Kind::choice:
    {
        std::string text;
        for (std::size_t i = 0; i < p.labels.size(); ++i)
            text += std::string(i == 0 ? "" : i + 1 == p.labels.size() ? " or " : ", ") + std::string(p.labels[i]);
        const auto unit = unitOf(p);
        return unit.empty() ? text : text + " (" + std::string(unit) + ")";
    }
    case Kind::amount:
    case Kind::decibels:
    case Kind::percent:
    {
        const auto unit = unitOf(p);
        return "a number from " + shortest(p.minimum) + " to " + shortest(p.maximum) +
               (unit.empty() ? "" : " (" + std::string(unit) + ")");
    }
    }
    return {};
}

std::string valueReadout(const Parameter& p, float plain)
{
    const auto text = hostText(p, plain);
    return p.readout.empty() ? text : std::string(p.readout) + " " + text;
}
} // namespace hesko::parameters
