// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/ControlProfile.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace hesko::control_profile
{

// The labels of a switch table in position order: the host's choice texts and the selectors' items.
template <typename E, std::size_t N> juce::StringArray labelsFor(const std::array<Choice<E>, N>& choices)
{
    juce::StringArray labels;
    for (const auto& choice : choices)
        labels.add(choice.label);
    return labels;
}

// What a host shows for a control at a plain value, unit included: "60 Hz", "12 kHz", "6.25",
// "5.00", "On", "Off", "−3.0 dB", "+4.5 dB", "High". Empty for an ID that is not one of ours.
juce::String hostText(const juce::String& parameterId, float plain);

// What people type into a host's value field, as the control's plain value: "8k", "8 kHz", "8000",
// "8000 Hz" and "8" all mean 8 kHz for a kilohertz switch (a switch takes its nearest position);
// "-3", "-3 dB", "−3dB" for a trim (held to its range); "on", "off", "1", "0", "yes", "no" for a
// switch; "high", "standard" for Quality; a comma works as a decimal point. Nothing when the text is
// none of these.
std::optional<float> parseHostText(const juce::String& parameterId, const juce::String& text);

// What a read-out shows for a control at a plain value, in the control's own unit: "Boost 6.25",
// "Bandwidth 5.00", "60 Hz", "12 kHz", "Output −3.0 dB", "Input +4.5 dB", "Quality High", "EQ In On".
// Empty for an ID that is not one of ours.
juce::String valueReadout(const juce::String& parameterId, float plain);

} // namespace hesko::control_profile
