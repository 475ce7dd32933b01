// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/ControlLabels.h"

#include "state/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace hesko::control_profile
{
namespace
{
namespace ids = parameter_ids;

// The label of a switch position; an index out of the table reads as its nearest end.
template <typename E, std::size_t N>
juce::String positionLabel(const std::array<Choice<E>, N>& table, float plain)
{
    const auto index = static_cast<std::size_t>(std::clamp(std::lround(plain), 0L, static_cast<long>(N) - 1));
    return table[index].label;
}

// Decibels with their sign and a true minus: "+4.5 dB", "−3.0 dB", "0.0 dB".
juce::String decibels(float value)
{
    const auto rounded = std::round(static_cast<double>(value) * 10.0) / 10.0;
    const auto magnitude = juce::String(std::abs(rounded), 1);
    if (rounded > 0.0)
        return "+" + magnitude + " dB";
    if (rounded < 0.0)
        return juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")) + magnitude + " dB";
    return magnitude + " dB";
}
// A number at the start of `text` and what follows it: a sign, digits, and one decimal point or decimal
// comma. Commas that group thousands ("10,000", "1,000.5") are read as such: a comma followed by exactly
// three digits after one to three leading ones, every later group of three likewise.
std::optional<std::pair<double, juce::String>> leadingNumber(const juce::String& text)
{
    int at = 0;
    const int length = text.length();
    const auto isDigit = [&text, length](int i) { return i < length && text[i] >= '0' && text[i] <= '9'; };
    juce::String number;
    if (at < length && (text[at] == '+' || text[at] == '-'))
        number << text[at++];
    int leading = 0;
    while (isDigit(at))
    {
        number << text[at++];
        ++leading;
    }
    if (leading == 0 && !(at < length && (text[at] == '.' || text[at] == ',') && isDigit(at + 1)))
        return std::nullopt;
    // Thousands: only after one to three leading digits, only in whole groups of three.
    const auto groupAt = [&](int i)
    {
        return i < length && text[i] == ',' && isDigit(i + 1) && isDigit(i + 2) && isDigit(i + 3) &&
               !isDigit(i + 4);
    };
    if (leading >= 1 && leading <= 3 && groupAt(at))
        while (groupAt(at))
        {
            number << text.substring(at + 1, at + 4);
            at += 4;
        }
    if (at < length && (text[at] == '.' || text[at] == ',') && isDigit(at + 1))
    {
        number << '.';
        ++at;
        while (isDigit(at))
            number << text[at++];
    }
    return std::pair{number.getDoubleValue(), text.substring(at)};
}

// The text as typed, tidied: no spaces, lower case, a true minus as a hyphen.
juce::String tidy(const juce::String& text)
{
    return text.replace(juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")), "-")
        .removeCharacters(" \t")
        .toLowerCase();
}

// A frequency in hertz: "60", "60hz", "8k", "8khz", "8000". Bare numbers are in `bareUnit` hertz,
// unless they are large enough to be hertz already.
std::optional<double> hertz(const juce::String& tidied, double bareUnit)
{
    const auto number = leadingNumber(tidied);
    if (!number || number->first <= 0.0)
        return std::nullopt;
    const auto& [value, unit] = *number;
    if (unit == "hz")
        return value;
    if (unit == "k" || unit == "khz")
        return value * 1000.0;
    if (unit.isEmpty())
        return bareUnit > 1.0 && value >= 100.0 ? value : value * bareUnit;
    return std::nullopt;
}

// The position whose frequency is nearest on a log scale; labels are in `labelUnit` hertz.
template <typename E, std::size_t N>
float nearestPosition(const std::array<Choice<E>, N>& table, double frequency, double labelUnit)
{
    std::size_t best = 0;
    const auto distance = [&](std::size_t i)
    { return std::abs(std::log(juce::String(table[i].label).getDoubleValue() * labelUnit / frequency)); };
    for (std::size_t i = 1; i < N; ++i)
        if (distance(i) < distance(best))
            best = i;
    return static_cast<float>(best);
}

std::optional<float> number(const juce::String& tidied, const juce::String& unit, float minimum,
                            float maximum)
{
    const auto parsed = leadingNumber(tidied);
    if (!parsed || (parsed->second.isNotEmpty() && parsed->second != unit))
        return std::nullopt;
    return std::clamp(static_cast<float>(parsed->first), minimum, maximum);
}

std::optional<float> onOff(const juce::String& tidied)
{
    if (tidied == "on" || tidied == "1" || tidied == "yes" || tidied == "true")
        return 1.0f;
    if (tidied == "off" || tidied == "0" || tidied == "no" || tidied == "false")
        return 0.0f;
    return std::nullopt;
}

// A choice by its label (any case) or its position.
template <typename E, std::size_t N>
std::optional<float> choiceNamed(const std::array<Choice<E>, N>& table, const juce::String& tidied)
{
    for (std::size_t i = 0; i < N; ++i)
        if (tidied == juce::String(table[i].label).toLowerCase() || tidied == juce::String(i))
            return static_cast<float>(i);
    return std::nullopt;
}

const juce::String& onOffText(float plain)
{
    static const juce::String on("On"), off("Off");
    return plain >= 0.5f ? on : off;
}
} // namespace

juce::String hostText(const juce::String& anyId, float plain)
{
    // The second setting's controls read as the first's.
    const juce::String id(ids::firstSettingIdOf(anyId.toRawUTF8()));
    if (id == ids::lowFrequency)
        return positionLabel(lowFrequencies, plain) + " Hz";
    if (id == ids::highBoostFrequency)
        return positionLabel(highBoostFrequencies, plain) + " kHz";
    if (id == ids::highAttenFrequency)
        return positionLabel(highAttenFrequencies, plain) + " kHz";
    if (id == ids::lowBoost || id == ids::highBoost || id == ids::lowAtten || id == ids::highAtten ||
        id == ids::highBandwidth)
        return juce::String(plain, 2);
    if (id == ids::outputGain || id == ids::inputGain)
        return decibels(plain);
    if (id == ids::quality)
        return positionLabel(qualities, plain);
    if (id == ids::stereoMode)
        return positionLabel(stereoModes, plain);
    if (id == ids::eqIn || id == ids::analogNoise || id == ids::autoGain)
        return onOffText(plain);
    if (id == ids::mix)
        return juce::String(juce::roundToInt(plain)) + " %";
    return {};
}

std::optional<float> parseHostText(const juce::String& anyId, const juce::String& text)
{
    const juce::String id(ids::firstSettingIdOf(anyId.toRawUTF8()));
    const auto tidied = tidy(text);
    if (id == ids::lowFrequency)
    {
        const auto f = hertz(tidied, 1.0);
        return f ? std::optional(nearestPosition(lowFrequencies, *f, 1.0)) : std::nullopt;
    }
    if (id == ids::highBoostFrequency || id == ids::highAttenFrequency)
    {
        const auto f = hertz(tidied, 1000.0);
        if (!f)
            return std::nullopt;
        return id == ids::highBoostFrequency ? nearestPosition(highBoostFrequencies, *f, 1000.0)
                                             : nearestPosition(highAttenFrequencies, *f, 1000.0);
    }
    if (id == ids::lowBoost || id == ids::highBoost || id == ids::lowAtten || id == ids::highAtten ||
        id == ids::highBandwidth)
        return number(tidied, {}, 0.0f, 10.0f);
    if (id == ids::outputGain)
        return number(tidied, "db", -12.0f, 12.0f);
    if (id == ids::inputGain)
        return number(tidied, "db", -24.0f, 12.0f);
    if (id == ids::quality)
        return choiceNamed(qualities, tidied);
    if (id == ids::stereoMode)
        return choiceNamed(stereoModes, tidied);
    if (id == ids::mix)
        return number(tidied, "%", 0.0f, 100.0f);
    if (id == ids::eqIn || id == ids::analogNoise || id == ids::autoGain)
        return onOff(tidied);
    return std::nullopt;
}

juce::String valueReadout(const juce::String& anyId, float plain)
{
    const juce::String id(ids::firstSettingIdOf(anyId.toRawUTF8()));
    const auto text = hostText(id, plain);
    if (id == ids::lowBoost || id == ids::highBoost)
        return "Boost " + text;
    if (id == ids::lowAtten || id == ids::highAtten)
        return "Atten " + text;
    if (id == ids::highBandwidth)
        return "Bandwidth " + text;
    if (id == ids::outputGain)
        return "Output " + text;
    if (id == ids::inputGain)
        return "Input " + text;
    if (id == ids::quality)
        return "Quality " + text;
    if (id == ids::eqIn)
        return "EQ In " + text;
    if (id == ids::analogNoise)
        return "Analog Noise " + text;
    if (id == ids::stereoMode)
        return "Stereo Mode " + text;
    if (id == ids::autoGain)
        return "Auto Gain " + text;
    if (id == ids::mix)
        return "Mix " + text;
    return text;
}

} // namespace hesko::control_profile
