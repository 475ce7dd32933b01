// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string_view>
#include <vector>

// The scale printed around a knob: the network's knobs keep the hardware's 0-10, the trims read in
// decibels and Mix in percent, each derived from its parameter's row (range and unit). A knob carries
// the ID of the row its scale comes from; the look-and-feel reads it back when it draws the knob.
// Message thread.
struct DialScale
{
    struct Mark
    {
        float value = 0.0f; // on the scale's own range
        juce::String text;  // as printed: "7", "−6", "+12", "25"
    };

    float minimum = 0.0f, maximum = 10.0f; // the range the marks stand on
    std::vector<Mark> marks;
    juce::String unit; // printed under the knob ("dB", "%"), or nothing

    // The hardware's dial: eleven marks, 0 to 10, at equal steps of travel whatever the knob's range.
    static DialScale zeroToTen();
    // A trim in decibels or a percentage: marks at the smallest round step that leaves at most four
    // intervals (Output −12 to +12 every 6 dB, Input −24 to +12 every 12 dB, Mix every 25 %), signed,
    // with a true minus. Any other row reads on the hardware's 0-10.
    static DialScale forParameter(const hesko::parameters::Parameter& row);

    // Gives `knob` the scale of the row with `parameterId` (an unknown ID leaves the hardware's 0-10).
    static void attach(juce::Slider& knob, std::string_view parameterId);
    // The scale `knob` carries: its row's, or the hardware's 0-10 when it carries none.
    static DialScale of(const juce::Slider& knob);

    // Where `mark` sits along the travel, 0 at the start and 1 at the end: through the knob's own
    // mapping when the knob's range is the scale's, otherwise at equal steps of the scale's range.
    float proportionOf(const Mark& mark, juce::Slider* knob = nullptr) const;

    // The property of a knob that names the row.
    static constexpr const char* propertyName = "dialScaleParameter";
};
