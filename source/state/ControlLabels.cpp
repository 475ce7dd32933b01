// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/ControlLabels.h"

#include "state/ParameterText.h"

namespace hesko::control_profile
{
namespace
{
// Finds the table row for a JUCE string ID; a null row means the ID is none of ours, and each
// function below then returns its empty result.
const parameters::Parameter* rowOf(const juce::String& id)
{
    return parameters::find(id.toStdString());
}
} // namespace

juce::String hostText(const juce::String& id, float plain)
{
    const auto* row = rowOf(id);
    // The table's text comes back as a std::string whose bytes are read as UTF-8, so a sign such
    // as the "−" in "−3.0 dB" keeps its character.
    return row != nullptr ? juce::String::fromUTF8(parameters::hostText(*row, plain).c_str()) : juce::String();
}

std::optional<float> parseHostText(const juce::String& id, const juce::String& text)
{
    const auto* row = rowOf(id);
    // An unknown ID gives no value; a known one leaves the whole parse, including clamping and
    // snapping, to the table's own parser.
    return row != nullptr ? parameters::parseHostText(*row, text.toStdString()) : std::nullopt;
}

juce::String valueReadout(const juce::String& id, float plain)
{
    const auto* row = rowOf(id);
    return row != nullptr ? juce::String::fromUTF8(parameters::valueReadout(*row, plain).c_str()) : juce::String();
}

} // namespace hesko::control_profile
