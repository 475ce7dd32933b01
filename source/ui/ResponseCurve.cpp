// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ResponseCurve.h"

#include "JuceCompat.h"

#include <algorithm>
#include <cmath>

// The model compiles the setting as it is built, so takeLevels can fill the points at once; the
// timer then polls every 40 ms through refresh.
ResponseCurve::ResponseCurve(std::function<hesko::dsp::ProgramEqParameters()> setting, SecondSetting second)
    : model(std::move(setting), std::move(second))
{
    // Display only: clicks and drags go through to whatever lies under the curve.
    setInterceptsMouseClicks(false, false);
    setTitle("Response curve");
    // Without this the first paint would show the zero-filled arrays as a flat line; it still does
    // while the model has no response, since takeLevels then leaves them alone.
    takeLevels();
    startTimer(40);
}

// Points are evenly spaced on a log axis, f = 20 · 1000^t with t from 0 to 1. Index 0 gives 20 Hz,
// index 95 gives 20 kHz, and t = 0.5 would give 20 · √1000 ≈ 632 Hz.
double ResponseCurve::frequencyAt(std::size_t index) noexcept
{
    const double t = static_cast<double>(index) / static_cast<double>(pointCount - 1);
    return lowest * std::pow(highest / lowest, t);
}

void ResponseCurve::takeLevels()
{
    // A model generation unchanged since the last take means the points are current. `taken`
    // starts at 0, and a first successful compile moves the generation past it.
    if (!model.hasResponse() || model.getGeneration() == taken)
        return;
    taken = model.getGeneration();
    for (std::size_t i = 0; i < pointCount; ++i)
    {
        // Each point is the model's exact magnitude at that frequency, not an interpolation of a
        // coarser curve.
        levels[i] = model.levelDb(0, frequencyAt(i));
        // While the second curve is not shown its array keeps stale values; paint only reads it
        // when showsSecond is true.
        if (model.showsSecond())
            secondLevels[i] = model.levelDb(1, frequencyAt(i));
    }
    // Repaints only when the points moved, so an idle poll costs nothing.
    repaint();
}

void ResponseCurve::refresh()
{
    // The model recompiles only on a changed setting; takeLevels then sees a new generation and
    // redraws.
    model.refresh();
    takeLevels();
}

void ResponseCurve::setLoudnessRate(double rate)
{
    // A new rate makes the model recompile (it clears its computed flag), which bumps the
    // generation. The points are therefore taken again even though the shape may not have changed.
    model.setLoudnessRate(rate);
    takeLevels();
}

void ResponseCurve::setCurveNames(const juce::String& first, const juce::String& second)
{
    // Unchanged letters skip the repaint.
    if (first == firstName && second == secondName)
        return;
    firstName = first;
    secondName = second;
    repaint();
}

juce::Point<float> ResponseCurve::positionOf(std::size_t index, double levelDb) const noexcept
{
    // The same 3 px inset as the grid in paint, so the curve and grid share one area.
    const auto area = getLocalBounds().toFloat().reduced(3.0f);
    const double t = static_cast<double>(index) / static_cast<double>(pointCount - 1);
    // Levels are pinned to ±20 dB: +26 dB lands at the top edge, y = centre − 1 · height / 2.
    const double clamped = std::max(-rangeDb, std::min(rangeDb, levelDb));
    return {area.getX() + static_cast<float>(t) * area.getWidth(),
            area.getCentreY() - static_cast<float>(clamped / rangeDb) * area.getHeight() / 2.0f};
}

void ResponseCurve::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xff1d2428));
    g.fillRoundedRectangle(bounds, 4.0f);
    g.setColour(juce::Colour(0xff59656b));
    // Decades and the 0 dB line.
    const auto area = bounds.reduced(3.0f);
    for (double f : {100.0, 1000.0, 10000.0})
    {
        // Grid lines take the same log position as the points: 1 kHz sits at log(50) / log(1000) ≈
        // 0.566 of the width.
        const float x = area.getX() + static_cast<float>(std::log(f / lowest) / std::log(highest / lowest)) *
                                          area.getWidth();
        g.drawVerticalLine(static_cast<int>(x), area.getY(), area.getBottom());
    }
    // The range is symmetric, so 0 dB is the vertical centre.
    g.drawHorizontalLine(static_cast<int>(area.getCentreY()), area.getX(), area.getRight());
    g.setColour(juce::Colour(0xffc59b52));
    g.drawRoundedRectangle(bounds.reduced(0.5f), 4.0f, 1.0f);

    // One polyline through every point in order, starting a sub-path at the first.
    const auto pathOf = [this](const Levels& points)
    {
        juce::Path curve;
        for (std::size_t i = 0; i < pointCount; ++i)
        {
            const auto p = positionOf(i, points[i]);
            if (i == 0)
                curve.startNewSubPath(p);
            else
                curve.lineTo(p);
        }
        return curve;
    };
    // The second setting (right or side) in amber under the first (left or mid).
    if (showsSecond())
    {
        // Stroked first, so the first setting's line is drawn on top where the two cross.
        g.setColour(juce::Colour(0xffe0a84a));
        g.strokePath(pathOf(secondLevels), juce::PathStrokeType(1.4f));
    }
    g.setColour(juce::Colour(0xfff2e8cf));
    g.strokePath(pathOf(levels), juce::PathStrokeType(1.6f));
    if (showsSecond())
    {
        // Which is which, at the right ends; the lower one's letter under its line.
        const auto last = pointCount - 1;
        const auto firstEnd = positionOf(last, levels[last]);
        const auto secondEnd = positionOf(last, secondLevels[last]);
        // A smaller y is higher on screen; on a tie the first curve's letter goes above.
        const bool firstAbove = firstEnd.y <= secondEnd.y;
        g.setFont(hesko::juce_compat::makeFont(10.0f, juce::Font::bold));
        const auto label = [&g](const juce::String& text, juce::Point<float> end, bool above)
        {
            // A 12 px box ending 2 px left of the line's end, either 12 px above it or 1 px below.
            g.drawText(
                text,
                juce::Rectangle<float>(end.x - 14.0f, above ? end.y - 12.0f : end.y + 1.0f, 12.0f, 11.0f),
                juce::Justification::centredRight, false);
        };
        // Drawn in the first curve's colour, still set from its stroke.
        label(firstName, firstEnd, firstAbove);
        g.setColour(juce::Colour(0xffe0a84a));
        label(secondName, secondEnd, !firstAbove);
    }
}
