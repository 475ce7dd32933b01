// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/LevelMeterView.h"

#include "JuceCompat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Colour = juce::Colour;

const Colour face(0xff1d2428), rim(0xffc59b52), tick(0xff59656b), bar(0xffc59b52), line(0xfff2e8cf),
    over(0xffd9432f), clipOff(0xff3a2422), caption(0xffead9aa);

float decibels(float linear) noexcept
{
    return linear > 0.0f ? 20.0f * std::log10(linear) : -std::numeric_limits<float>::infinity();
}
} // namespace

LevelMeterView::LevelMeterView()
{
    setComponentID("levelMeter");
}

void LevelMeterView::setLabel(juce::String text)
{
    label = std::move(text);
    setTitle(label);
    repaint();
}

float LevelMeterView::proportionOf(float levelDb) noexcept
{
    if (!(levelDb > lowestDb))
        return 0.0f;
    return std::min(1.0f, (levelDb - lowestDb) / (highestDb - lowestDb));
}

void LevelMeterView::show(const hesko::dsp::LevelMeter::Reading& reading, std::size_t channels,
                          double elapsedSeconds)
{
    const auto count = std::clamp<std::size_t>(channels, 1, maxChannels);
    bool changed = count != channelCount;
    channelCount = count;
    for (std::size_t c = 0; c < maxChannels; ++c)
    {
        const float peakBefore = peaks[c].levelDb();
        const float rmsBefore = rmsLevels[c];
        const bool clipBefore = clipped[c];
        if (c < count)
        {
            peaks[c].update(decibels(reading.peak[c]), elapsedSeconds);
            rmsLevels[c] = std::max(lowestDb, decibels(reading.rms[c]));
            // Full scale itself counts: a sample at 0 dBFS has no headroom left.
            clipped[c] = clipped[c] || reading.peak[c] >= 1.0f;
        }
        else
        {
            peaks[c].reset();
            rmsLevels[c] = lowestDb;
            clipped[c] = false;
        }
        changed = changed || peakBefore != peaks[c].levelDb() || rmsBefore != rmsLevels[c] ||
                  clipBefore != clipped[c];
    }
    if (!changed)
        return;
    const bool anyClip = std::find(clipped.begin(), clipped.end(), true) != clipped.end();
    setTooltip(anyClip ? "Click to clear the clip mark" : "");
    repaint();
}

void LevelMeterView::mouseDown(const juce::MouseEvent&)
{
    clipped = {};
    setTooltip({});
    repaint();
}

void LevelMeterView::paint(juce::Graphics& g)
{
    auto bounds = getLocalBounds().toFloat();
    if (label.isNotEmpty())
    {
        g.setColour(caption);
        g.setFont(hesko::juce_compat::makeFont(11.0f, juce::Font::bold));
        g.drawText(label, bounds.removeFromBottom(14.0f), juce::Justification::centred, false);
    }
    g.setColour(face);
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(rim);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 3.0f, 1.0f);

    auto inside = bounds.reduced(3.0f);
    const auto marks = inside.removeFromTop(5.0f);
    inside.removeFromTop(2.0f);
    const auto yOf = [&](float levelDb)
    { return inside.getBottom() - proportionOf(levelDb) * inside.getHeight(); };

    // The scale every 6 dB near the top, wider below where less happens; full scale in the rim's amber.
    g.setColour(tick);
    for (float mark : {-6.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f})
        g.drawHorizontalLine(juce::roundToInt(yOf(mark)), inside.getX(), inside.getRight());
    g.setColour(rim);
    g.drawHorizontalLine(juce::roundToInt(yOf(0.0f)), inside.getX(), inside.getRight());

    const float gap = 2.0f;
    const float width =
        (inside.getWidth() - gap * static_cast<float>(channelCount - 1)) / static_cast<float>(channelCount);
    const float fullScale = yOf(0.0f);
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        const float x = inside.getX() + static_cast<float>(c) * (width + gap);
        const juce::Rectangle<float> column(x, inside.getY(), width, inside.getHeight());

        const float top = yOf(rmsLevels[c]);
        if (top < column.getBottom())
        {
            g.setColour(bar);
            g.fillRect(column.withTop(std::max(top, fullScale)));
            if (top < fullScale)
            {
                g.setColour(over);
                g.fillRect(column.withTop(top).withBottom(fullScale));
            }
        }
        const float peak = peaks[c].levelDb();
        if (peak > lowestDb)
        {
            g.setColour(peak >= 0.0f ? over : line);
            g.fillRect(column.withTop(yOf(peak) - 1.0f).withHeight(2.0f));
        }
        g.setColour(clipped[c] ? over : clipOff);
        g.fillRoundedRectangle(marks.withX(x).withWidth(width), 1.5f);
    }
}
