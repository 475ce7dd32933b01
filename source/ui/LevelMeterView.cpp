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
    over(0xffd9432f), clipOff(0xff3a2422), caption(0xffead9aa), numbers(0xffb9ae90);

const juce::String trueMinus(juce::CharPointer_UTF8("\xe2\x88\x92"));

constexpr float captionHeight = 12.0f;
// Marks closer than this would run into one line.
constexpr float closestTicks = 2.5f;
constexpr float clipMarkHeight = 4.0f;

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

juce::String LevelMeterView::peakText(float levelDb)
{
    if (!std::isfinite(levelDb))
        return levelDb > 0.0f ? "+inf" : trueMinus + "inf";
    const double magnitude = std::abs(static_cast<double>(levelDb));
    const auto digits =
        magnitude >= 99.95 ? juce::String(juce::roundToInt(magnitude)) : juce::String(magnitude, 1);
    // The sign is the level's own, so a peak a hair over full scale never reads as a clean 0.0.
    if (levelDb > 0.0f)
        return "+" + digits;
    if (levelDb < 0.0f)
        return trueMinus + digits;
    return digits;
}

juce::String LevelMeterView::scaleText(float levelDb)
{
    const auto whole = juce::roundToInt(levelDb);
    return whole > 0 ? "+" + juce::String(whole) : juce::String(std::abs(whole));
}

void LevelMeterView::show(const hesko::dsp::LevelMeter::Reading& reading, std::size_t channels,
                          double elapsedSeconds)
{
    const auto count = std::clamp<std::size_t>(channels, 1, maxChannels);
    bool changed = count != channelCount;
    channelCount = count;
    const float heldBefore = heldPeak;
    for (std::size_t c = 0; c < maxChannels; ++c)
    {
        const float peakBefore = peaks[c].levelDb();
        const float rmsBefore = rmsLevels[c];
        const bool clipBefore = clipped[c];
        if (c < count)
        {
            const float peak = decibels(reading.peak[c]);
            peaks[c].update(peak, elapsedSeconds);
            heldPeak = std::max(heldPeak, peak);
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
    changed = changed || heldBefore != heldPeak;
    if (!changed)
        return;
    const bool anyClip = std::find(clipped.begin(), clipped.end(), true) != clipped.end();
    setTooltip(anyClip ? "Click to clear the clip mark" : "");
    repaint();
}

void LevelMeterView::mouseDown(const juce::MouseEvent&)
{
    clipped = {};
    heldPeak = -std::numeric_limits<float>::infinity();
    setTooltip({});
    repaint();
}

LevelMeterView::Layout LevelMeterView::layout() const
{
    Layout l;
    auto bounds = getLocalBounds().toFloat();
    if (label.isNotEmpty())
        l.caption = bounds.removeFromBottom(captionHeight);
    l.peakFigure = bounds.removeFromTop(std::clamp(bounds.getHeight() * 0.14f, 10.0f, 16.0f));
    l.face = bounds;

    auto inside = l.face.reduced(3.0f);
    inside.removeFromTop(clipMarkHeight + 1.0f);
    l.levels = inside;
    // The numbers grow with the meter, up to the caption's size, and stay small enough that the
    // scale's steps of 6 dB find room for theirs once the meter is some 200 px tall.
    l.numberHeight = std::clamp(std::min(inside.getWidth() / 3.0f, inside.getHeight() / 14.0f), 8.0f, 11.0f);
    const float stripWidth = std::min(std::round(l.numberHeight * 1.25f) + 4.0f, inside.getWidth() * 0.6f);
    // Stereo: the numbers between the bars; mono: beside the one bar.
    const float columnWidth =
        channelCount > 1 ? (inside.getWidth() - stripWidth) / 2.0f : inside.getWidth() - stripWidth;
    l.columns[0] = inside.removeFromLeft(columnWidth);
    l.scaleNumbers = inside.removeFromLeft(stripWidth);
    if (channelCount > 1)
        l.columns[1] = inside;
    return l;
}

std::vector<LevelMeterView::ScaleMark> LevelMeterView::scaleMarks() const
{
    const auto l = layout();
    const auto room = l.face.reduced(1.0f);
    std::vector<ScaleMark> marks;
    for (const float levelDb : scaleMarksDb)
    {
        const float y = l.levels.getBottom() - proportionOf(levelDb) * l.levels.getHeight();
        const bool crowded = std::any_of(
            marks.begin(), marks.end(), [y](const ScaleMark& m) { return std::abs(m.y - y) < closestTicks; });
        if (crowded || l.levels.getHeight() <= 0.0f)
            continue;
        ScaleMark mark{levelDb, y, scaleText(levelDb), {}};
        auto box = l.scaleNumbers.reduced(1.5f, 0.0f)
                       .withHeight(l.numberHeight)
                       .withCentre({l.scaleNumbers.getCentreX(), y});
        // The end numbers may stand in the face's margin, never beyond it.
        box = box.withY(
            std::clamp(box.getY(), room.getY(), std::max(room.getY(), room.getBottom() - box.getHeight())));
        const bool fits = box.getHeight() <= room.getHeight() &&
                          std::none_of(marks.begin(), marks.end(),
                                       [&box](const ScaleMark& m)
                                       { return !m.numberBox.isEmpty() && m.numberBox.intersects(box); });
        if (fits)
            mark.numberBox = box;
        marks.push_back(mark);
    }
    return marks;
}

void LevelMeterView::paint(juce::Graphics& g)
{
    const auto l = layout();
    if (label.isNotEmpty())
    {
        g.setColour(caption);
        g.setFont(hesko::juce_compat::makeFont(11.0f, juce::Font::bold));
        g.drawText(label, l.caption, juce::Justification::centred, false);
    }
    g.setColour(heldPeak >= 0.0f ? over : line);
    g.setFont(hesko::juce_compat::makeFont(l.peakFigure.getHeight() - 1.0f, juce::Font::bold));
    g.drawFittedText(peakText(heldPeak), l.peakFigure.toNearestInt(), juce::Justification::centred, 1, 0.7f);

    g.setColour(face);
    g.fillRoundedRectangle(l.face, 3.0f);
    g.setColour(rim);
    g.drawRoundedRectangle(l.face.reduced(0.5f), 3.0f, 1.0f);

    const auto yOf = [&](float levelDb)
    { return l.levels.getBottom() - proportionOf(levelDb) * l.levels.getHeight(); };
    const float fullScale = yOf(0.0f);
    const auto strip = l.scaleNumbers;

    // The marks across the bars behind them, full scale in the rim's amber; short ticks at the strip's
    // edges and the numbers between them.
    g.setFont(hesko::juce_compat::makeFont(l.numberHeight, juce::Font::bold));
    for (const auto& mark : scaleMarks())
    {
        const int row = juce::roundToInt(mark.y);
        g.setColour(mark.levelDb == 0.0f ? rim : tick);
        for (std::size_t c = 0; c < channelCount; ++c)
            g.drawHorizontalLine(row, l.columns[c].getX(), l.columns[c].getRight());
        g.drawHorizontalLine(row, strip.getX(), strip.getX() + 2.0f);
        g.drawHorizontalLine(row, strip.getRight() - 2.0f, strip.getRight());
        if (!mark.numberBox.isEmpty())
        {
            g.setColour(numbers);
            g.drawFittedText(mark.text, mark.numberBox.toNearestInt(), juce::Justification::centred, 1,
                             0.75f);
        }
    }

    for (std::size_t c = 0; c < channelCount; ++c)
    {
        const auto column = l.columns[c];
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
        g.fillRoundedRectangle(column.withY(l.face.getY() + 3.0f).withHeight(clipMarkHeight), 1.5f);
    }
}
