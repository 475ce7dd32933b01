// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ResponseCurve.h"

#include "JuceCompat.h"
#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/LoudnessChange.h"
#include "dsp/circuit/RealtimePassiveEq.h"

#include <algorithm>
#include <cmath>

namespace
{
// The rate the curve is computed at: far above the audio band, so the bilinear warp is negligible.
constexpr double analysisRate = 192000.0;
} // namespace

ResponseCurve::ResponseCurve(std::function<hesko::dsp::ProgramEqParameters()> setting, SecondSetting second)
    : currentSetting(std::move(setting)), secondSetting(std::move(second))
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

bool ResponseCurve::compute(const hesko::dsp::ProgramEqParameters& setting, Levels& into,
                            double& loudnessDb) const
{
    hesko::dsp::circuit::RealtimePassiveEq eq;
    try
    {
        eq.prepare(analysisRate, setting);
        // The bilinear warp near the top of the band differs between rates (a 16 kHz boost at 44.1 kHz
        // times four), so the loudness is worked out where the audio path runs.
        if (loudnessRate > 0.0 && loudnessRate != analysisRate)
        {
            hesko::dsp::circuit::RealtimePassiveEq atPathRate;
            atPathRate.prepare(loudnessRate, setting);
            loudnessDb = hesko::dsp::circuit::loudnessChangeDb(atPathRate);
        }
        else
        {
            loudnessDb = hesko::dsp::circuit::loudnessChangeDb(eq);
        }
    }
    catch (...)
    {
        return false;
    }
    for (std::size_t i = 0; i < pointCount; ++i)
    {
        const auto h = hesko::dsp::circuit::frequencyResponse(eq.getCircuit(), frequencyAt(i));
        into[i] = 20.0 * std::log10(std::abs(h) / eq.getInsertionGain());
    }
    return true;
}

void ResponseCurve::refresh()
{
    const auto setting = currentSetting();
    const auto heard = secondSetting != nullptr ? secondSetting() : std::nullopt;
    const bool sameHeard = heard.has_value() == secondHeardSetting.has_value() &&
                           (!heard || hesko::dsp::sameParameters(*heard, *secondHeardSetting));
    if (computed && hesko::dsp::sameParameters(setting, shown) && sameHeard)
        return;
    if (!compute(setting, levels, firstLoudnessDb))
        return; // a setting the network cannot take: the last curve stays
    shown = setting;
    computed = true;
    secondHeardSetting = heard;
    secondShown.reset();
    secondHeard = false;
    if (heard && hesko::dsp::sameParameters(*heard, setting))
    {
        // One curve for both.
        secondHeard = true;
        secondLoudnessDb = firstLoudnessDb;
    }
    else if (heard && compute(*heard, secondLevels, secondLoudnessDb))
    {
        secondHeard = true;
        secondShown = heard;
    }
    repaint();
}

void ResponseCurve::setLoudnessRate(double rate)
{
    if (rate == loudnessRate)
        return;
    loudnessRate = rate;
    computed = false; // the loudness changes again at the new rate
    refresh();
}

void ResponseCurve::setCurveNames(const juce::String& first, const juce::String& second)
{
    if (first == firstName && second == secondName)
        return;
    firstName = first;
    secondName = second;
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
    if (secondShown)
    {
        g.setColour(juce::Colour(0xffe0a84a));
        g.strokePath(pathOf(secondLevels), juce::PathStrokeType(1.4f));
    }
    g.setColour(juce::Colour(0xfff2e8cf));
    g.strokePath(pathOf(levels), juce::PathStrokeType(1.6f));
    if (secondShown)
    {
        // Which is which, at the right ends; the lower one's letter under its line.
        const auto last = pointCount - 1;
        const auto firstEnd = positionOf(last, levels[last]);
        const auto secondEnd = positionOf(last, secondLevels[last]);
        const bool firstAbove = firstEnd.y <= secondEnd.y;
        g.setFont(hesko::juce_compat::makeFont(10.0f, juce::Font::bold));
        const auto label = [&g](const juce::String& text, juce::Point<float> end, bool above)
        {
            g.drawText(
                text,
                juce::Rectangle<float>(end.x - 14.0f, above ? end.y - 12.0f : end.y + 1.0f, 12.0f, 11.0f),
                juce::Justification::centredRight, false);
        };
        label(firstName, firstEnd, firstAbove);
        g.setColour(juce::Colour(0xffe0a84a));
        label(secondName, secondEnd, !firstAbove);
    }
}
