// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ControlLabels.h"

#include "ParameterIds.h"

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
} // namespace

juce::String valueReadout(const juce::String& id, float plain)
{
    const auto amount = [plain](const char* name)
    { return juce::String(name) + " " + juce::String(plain, 2); };
    if (id == ids::lowFrequency)
        return positionLabel(lowFrequencies, plain) + " Hz";
    if (id == ids::highBoostFrequency)
        return positionLabel(highBoostFrequencies, plain) + " kHz";
    if (id == ids::highAttenFrequency)
        return positionLabel(highAttenFrequencies, plain) + " kHz";
    if (id == ids::lowBoost || id == ids::highBoost)
        return amount("Boost");
    if (id == ids::lowAtten || id == ids::highAtten)
        return amount("Atten");
    if (id == ids::highBandwidth)
        return amount("Bandwidth");
    if (id == ids::outputGain)
        return "Output " + decibels(plain);
    if (id == ids::inputGain)
        return "Input " + decibels(plain);
    if (id == ids::quality)
        return "Quality " + positionLabel(qualities, plain);
    if (id == ids::eqIn)
        return juce::String("EQ In ") + (plain >= 0.5f ? "On" : "Off");
    if (id == ids::analogNoise)
        return juce::String("Analog Noise ") + (plain >= 0.5f ? "On" : "Off");
    return {};
}

} // namespace hesko::control_profile
