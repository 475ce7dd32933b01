// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ResponseCurve.h"

#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/RealtimePassiveEq.h"

#include <algorithm>
#include <cmath>

namespace
{
// The rate the curve is computed at: far above the audio band, so the bilinear warp is negligible.
constexpr double analysisRate = 192000.0;
} // namespace

ResponseCurve::ResponseCurve(std::function<hesko::dsp::ProgramEqParameters()> setting)
    : currentSetting(std::move(setting))
{
    setInterceptsMouseClicks(false, false);
    setTitle("Response curve");
    refresh();
    startTimer(40);
}

double ResponseCurve::frequencyAt(std::size_t index) noexcept
{
    const double t = static_cast<double>(index) / static_cast<double>(pointCount - 1);
    return lowest * std::pow(highest / lowest, t);
}

void ResponseCurve::refresh()
{
    const auto setting = currentSetting();
    if (computed && hesko::dsp::sameParameters(setting, shown))
        return;
    hesko::dsp::circuit::RealtimePassiveEq eq;
    try
    {
        eq.prepare(analysisRate, setting);
    }
    catch (...)
    {
        return; // a setting the network cannot take: the last curve stays
    }
    for (std::size_t i = 0; i < pointCount; ++i)
    {
        const auto h = hesko::dsp::circuit::frequencyResponse(eq.getCircuit(), frequencyAt(i));
        levels[i] = 20.0 * std::log10(std::abs(h) / eq.getInsertionGain());
    }
    shown = setting;
    computed = true;
    repaint();
}

juce::Point<float> ResponseCurve::positionOf(std::size_t index, double levelDb) const noexcept
{
    const auto area = getLocalBounds().toFloat().reduced(3.0f);
    const double t = static_cast<double>(index) / static_cast<double>(pointCount - 1);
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
        const float x = area.getX() + static_cast<float>(std::log(f / lowest) / std::log(highest / lowest)) *
                                          area.getWidth();
        g.drawVerticalLine(static_cast<int>(x), area.getY(), area.getBottom());
    }
    g.drawHorizontalLine(static_cast<int>(area.getCentreY()), area.getX(), area.getRight());
    g.setColour(juce::Colour(0xffc59b52));
    g.drawRoundedRectangle(bounds.reduced(0.5f), 4.0f, 1.0f);

    juce::Path curve;
    for (std::size_t i = 0; i < pointCount; ++i)
    {
        const auto p = positionOf(i, levels[i]);
        if (i == 0)
            curve.startNewSubPath(p);
        else
            curve.lineTo(p);
    }
    g.setColour(juce::Colour(0xfff2e8cf));
    g.strokePath(curve, juce::PathStrokeType(1.6f));
}
