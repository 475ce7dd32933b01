// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/DialScale.h"

#include "state/ParameterText.h"

#include <array>
#include <cmath>
#include <span>
#include <string>

namespace
{
using hesko::parameters::Kind;

const juce::String trueMinus(juce::CharPointer_UTF8("\xe2\x88\x92"));

// A mark's number as printed: whole numbers, decibels with their sign.
juce::String markText(float value, bool signed_)
{
    // Rounds to a whole number first, so a value such as 5.9999 from the step arithmetic prints as
    // 6. Zero then prints bare, without a sign, and unsigned scales (percent) never get one.
    const auto whole = juce::roundToInt(value);
    if (!signed_ || whole == 0)
        return juce::String(whole);
    // The sign comes from the rounded value and the digits from its magnitude: −6 becomes
    // trueMinus followed by "6", and 12 becomes "+12".
    return (whole > 0 ? juce::String("+") : trueMinus) + juce::String(std::abs(whole));
}

// A knob has room for five numbers around it before they crowd.
constexpr int mostIntervals = 4;

// Returns the first step, in the order given, that divides `span` into at most mostIntervals
// intervals, with a small tolerance for float error. When none does, it returns the last and
// largest step, which can leave more intervals. E.g. a span of 36 dB: 36/6 = 6 intervals is too
// many, 36/12 = 3 fits, so 12.
float roundStep(float span, std::span<const float> steps)
{
    for (const float step : steps)
        if (span / step <= static_cast<float>(mostIntervals) + 1e-4f)
            return step;
    return steps.back();
}
} // namespace

DialScale DialScale::zeroToTen()
{
    DialScale scale;
    for (int i = 0; i <= 10; ++i)
        scale.marks.push_back({static_cast<float>(i), juce::String(i)});
    return scale;
}

DialScale DialScale::forParameter(const hesko::parameters::Parameter& row)
{
    // Any other kind falls back to the 0-10 dial, with no unit.
    if (row.kind != Kind::decibels && row.kind != Kind::percent)
        return zeroToTen();
    static constexpr std::array<float, 6> decibelSteps{1.0f, 2.0f, 3.0f, 6.0f, 12.0f, 24.0f};
    static constexpr std::array<float, 5> percentSteps{5.0f, 10.0f, 20.0f, 25.0f, 50.0f};
    const bool decibels = row.kind == Kind::decibels;
    const float step = decibels ? roundStep(row.maximum - row.minimum, decibelSteps)
                                : roundStep(row.maximum - row.minimum, percentSteps);

    DialScale scale;
    scale.minimum = row.minimum;
    scale.maximum = row.maximum;
    scale.unit = juce::String(std::string(hesko::parameters::unitOf(row)));
    // The round numbers within the range, 0 among them where the range holds it.
    for (auto n = static_cast<int>(std::ceil(row.minimum / step - 1e-4f));
         static_cast<float>(n) * step <= row.maximum + 1e-4f * step; ++n)
    {
        // n counts multiples of `step`. It starts at the first multiple at or above the minimum
        // and the loop ends past the maximum, each bound with a 1e-4-step tolerance so that an end
        // which is itself a multiple survives float error. For −24 to +12 at 12 dB, n runs −2 to
        // 1: −24, −12, 0, +12.
        const float value = static_cast<float>(n) * step;
        scale.marks.push_back({value, markText(value, decibels)});
    }
    return scale;
}

void DialScale::attach(juce::Slider& knob, std::string_view parameterId)
{
    // The ID is stored as a component property so that `of` can recover it when the knob is drawn;
    // the repaint redraws the knob with the new marks.
    knob.getProperties().set(propertyName, juce::String(std::string(parameterId)));
    knob.repaint();
}

DialScale DialScale::of(const juce::Slider& knob)
{
    const auto id = knob.getProperties()[propertyName].toString();
    // The scale is rebuilt from the row on every call; when no row matches the stored ID, the knob
    // reads on 0-10.
    if (const auto* row = hesko::parameters::find(id.toStdString()))
        return forParameter(*row);
    return zeroToTen();
}

float DialScale::proportionOf(const Mark& mark, juce::Slider* knob) const
{
    // The ranges are compared exactly. Only when the knob's range equals the scale's does the
    // knob's own mapping, which may be skewed, place the mark. Otherwise the mark is placed
    // linearly: on the 0-10 dial, mark 5 sits at 0.5 on a knob of any other range.
    if (knob != nullptr && knob->getMinimum() == static_cast<double>(minimum) &&
        knob->getMaximum() == static_cast<double>(maximum))
        return static_cast<float>(knob->valueToProportionOfLength(static_cast<double>(mark.value)));
    return (mark.value - minimum) / (maximum - minimum);
}
