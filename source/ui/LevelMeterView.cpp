// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/LevelMeterView.h"

#include "JuceCompat.h"
#include "ui/PanelStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Colour = juce::Colour;

const Colour face(0xff1d2428), rim(0xffc59b52), tick(0xff59656b), bar(0xffc59b52), line(0xfff2e8cf),
    over(0xffd9432f), clipOff(0xff3a2422), caption(0xffead9aa), numbers(0xffb9ae90);

const juce::String trueMinus(juce::CharPointer_UTF8("\xe2\x88\x92"));

// Room for the label left of the face; layout takes it only when a label is set.
constexpr float captionWidth = 34.0f;
// Marks closer than this would run into one line.
constexpr float closestTicks = 2.5f;
// The width of the clip mark at each bar's right end; layout keeps this much plus 1 px clear of
// the bars.
constexpr float clipMarkWidth = 4.0f;

float decibels(float linear) noexcept
{
    // A zero or negative sample gives −inf rather than a log of a non-positive number. 0.5 gives
    // about −6.02 dB and 1.0 gives 0.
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
    // The negated test sends −inf, NaN and anything at or below lowestDb to 0, and anything above
    // highestDb is capped at 1. In between, position is linear in dB: with a foot of −60, −30 dB
    // sits at 30/66 ≈ 0.45.
    if (!(levelDb > lowestDb))
        return 0.0f;
    return std::min(1.0f, (levelDb - lowestDb) / (highestDb - lowestDb));
}

juce::String LevelMeterView::peakText(float levelDb)
{
    // Infinities print as words; NaN fails the `> 0` test and reads as −inf.
    if (!std::isfinite(levelDb))
        return levelDb > 0.0f ? "+inf" : trueMinus + "inf";
    // From 99.95 up, one decimal would round to 100.0 or more and widen the figure, so whole
    // decibels are printed instead: −120.4 reads "−120".
    const double magnitude = std::abs(static_cast<double>(levelDb));
    const auto digits =
        magnitude >= 99.95 ? juce::String(juce::roundToInt(magnitude)) : juce::String(magnitude, 1);
    // The sign is the level's own, so a peak a hair over full scale never reads as a clean 0.0.
    if (levelDb > 0.0f)
        return "+" + digits;
    if (levelDb < 0.0f)
        return trueMinus + digits;
    // Only an exact 0 reaches here, and it prints as "0.0" with no sign.
    return digits;
}

juce::String LevelMeterView::scaleText(float levelDb)
{
    // Rounds to whole decibels; anything that rounds to 0 prints without a sign.
    const auto whole = juce::roundToInt(levelDb);
    if (whole == 0)
        return "0";
    return (whole > 0 ? juce::String("+") : trueMinus) + juce::String(std::abs(whole));
}

void LevelMeterView::show(const hesko::dsp::LevelMeter::Reading& reading, std::size_t channels,
                          double elapsedSeconds)
{
    // The drawn channel count is clamped to 1..maxChannels, and a change in it alone forces a
    // repaint.
    const auto count = std::clamp<std::size_t>(channels, 1, maxChannels);
    bool changed = count != channelCount;
    channelCount = count;
    // Every value the paint uses is compared before and after the update, so a frame that changes
    // nothing skips both the tooltip and the repaint.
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
            // The held figure only rises here; only mouseDown lowers it.
            heldPeak = std::max(heldPeak, peak);
            // RMS is floored at lowestDb, so silence (−inf) compares and draws as the foot.
            rmsLevels[c] = std::max(lowestDb, decibels(reading.rms[c]));
            // Full scale itself counts: a sample at 0 dBFS has no headroom left.
            clipped[c] = clipped[c] || reading.peak[c] >= 1.0f;
        }
        else
        {
            // Channels beyond the drawn count are reset, so switching from stereo to mono and back
            // brings back no stale peak, level or clip mark.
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
    // The tooltip offers clearing only while some clip mark is lit; channels not drawn were just
    // reset, so they never count.
    const bool anyClip = std::find(clipped.begin(), clipped.end(), true) != clipped.end();
    setTooltip(anyClip ? "Click to clear the clip mark" : "");
    repaint();
}

void LevelMeterView::mouseDown(const juce::MouseEvent&)
{
    // Only the latched state is cleared, the clip marks and the held figure; the bars and peak
    // lines carry on from the readings.
    clipped = {};
    heldPeak = -std::numeric_limits<float>::infinity();
    setTooltip({});
    repaint();
}

LevelMeterView::Layout LevelMeterView::layout() const
{
    Layout l;
    auto bounds = getLocalBounds().toFloat();
    l.numberHeight = panel_style::figureHeight();
    // Space is carved off the bounds in order: the caption from the left, then the peak figure
    // from the right; what remains is the face.
    if (label.isNotEmpty())
        l.caption = bounds.removeFromLeft(captionWidth);
    // Room for the widest figure the meter shows ("−99.9"), right of the face.
    juce::GlyphArrangement widest;
    widest.addLineOfText(panel_style::figureFont(), trueMinus + "99.9", 0.0f, 0.0f);
    // The width is measured from the text rather than fixed, so it follows the figure font, with 6
    // px of padding.
    l.peakFigure = bounds.removeFromRight(std::ceil(widest.getBoundingBox(0, -1, true).getWidth()) + 6.0f);
    l.face = bounds;

    auto inside = l.face.reduced(3.0f);
    // The bars stop short of the clip mark, which sits in this reserved strip at the face's right.
    inside.removeFromRight(clipMarkWidth + 1.0f);
    l.levels = inside;
    // Stereo: the numbers between the bars; mono: under the one bar.
    const float strip = std::min(l.numberHeight + 1.0f, inside.getHeight() * 0.7f);
    // The number strip is capped at 70 % of the inside height so a short meter still has bars. In
    // stereo the two bars share what is left equally, with the strip between them.
    const float barHeight =
        channelCount > 1 ? (inside.getHeight() - strip) / 2.0f : inside.getHeight() - strip;
    l.bars[0] = inside.removeFromTop(barHeight);
    l.scaleNumbers = inside.removeFromTop(strip);
    // In mono, bars[1] stays an empty rectangle and is never drawn.
    if (channelCount > 1)
        l.bars[1] = inside;
    return l;
}

std::vector<LevelMeterView::ScaleMark> LevelMeterView::scaleMarks() const
{
    const auto l = layout();
    const auto room = l.face.reduced(1.0f, 0.0f);
    const auto font = panel_style::figureFont();
    std::vector<ScaleMark> marks;
    for (const float levelDb : scaleMarksDb)
    {
        const float x = l.levels.getX() + proportionOf(levelDb) * l.levels.getWidth();
        const bool crowded = std::any_of(
            marks.begin(), marks.end(), [x](const ScaleMark& m) { return std::abs(m.x - x) < closestTicks; });
        // Marks are taken in scaleMarksDb order, so earlier ones win. A tick within closestTicks
        // px of one already kept is dropped, and with no bar length nothing is kept.
        if (crowded || l.levels.getWidth() <= 0.0f)
            continue;
        ScaleMark mark{levelDb, x, scaleText(levelDb), {}};
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, mark.text, 0.0f, 0.0f);
        const float width = std::ceil(glyphs.getBoundingBox(0, -1, true).getWidth()) + 2.0f;
        // The box is centred on the tick in the number strip, 2 px wider than the measured text.
        auto box = juce::Rectangle<float>(width, l.numberHeight).withCentre({x, l.scaleNumbers.getCentreY()});
        // The end numbers may stand in the face's margin, never beyond it.
        box = box.withX(
            std::clamp(box.getX(), room.getX(), std::max(room.getX(), room.getRight() - box.getWidth())));
        // The clamp's upper bound is held at or above its lower one for a box wider than the room.
        // Such a box doesn't fit, and neither does one overlapping a number already placed; ticks
        // kept without a number never block one.
        const bool fits = box.getWidth() <= room.getWidth() &&
                          std::none_of(marks.begin(), marks.end(),
                                       [&box](const ScaleMark& m)
                                       { return !m.numberBox.isEmpty() && m.numberBox.intersects(box); });
        if (fits)
            mark.numberBox = box;
        // The mark is kept whether or not its number found room.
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
        g.setFont(hesko::juce_compat::makeFont(12.0f, juce::Font::bold));
        g.drawText(label, l.caption, juce::Justification::centredLeft, false);
    }
    // The held figure turns the over colour once any peak reached full scale, and stays so until a
    // click.
    g.setColour(heldPeak >= 0.0f ? over : line);
    g.setFont(panel_style::figureFont());
    g.drawText(peakText(heldPeak), l.peakFigure, juce::Justification::centredRight, false);

    g.setColour(face);
    g.fillRoundedRectangle(l.face, 3.0f);
    g.setColour(rim);
    g.drawRoundedRectangle(l.face.reduced(0.5f), 3.0f, 1.0f);

    const auto xOf = [&](float levelDb)
    { return l.levels.getX() + proportionOf(levelDb) * l.levels.getWidth(); };
    // The x of 0 dBFS. The part of a bar past it is drawn in the over colour, and the tick there
    // in the rim colour.
    const float fullScale = xOf(0.0f);
    const auto strip = l.scaleNumbers;

    // The marks across the bars behind them, full scale in the rim's amber; short ticks at the strip's
    // edges and the numbers between them.
    g.setFont(panel_style::figureFont());
    // Each tick crosses every drawn bar, with 2 px stubs at the top and bottom of the number
    // strip; numbers are drawn only where scaleMarks found them room.
    for (const auto& mark : scaleMarks())
    {
        const int column = juce::roundToInt(mark.x);
        g.setColour(mark.levelDb == 0.0f ? rim : tick);
        for (std::size_t c = 0; c < channelCount; ++c)
            g.drawVerticalLine(column, l.bars[c].getY(), l.bars[c].getBottom());
        g.drawVerticalLine(column, strip.getY(), strip.getY() + 2.0f);
        g.drawVerticalLine(column, strip.getBottom() - 2.0f, strip.getBottom());
        if (!mark.numberBox.isEmpty())
        {
            g.setColour(numbers);
            g.drawText(mark.text, mark.numberBox, juce::Justification::centred, false);
        }
    }

    for (std::size_t c = 0; c < channelCount; ++c)
    {
        const auto row = l.bars[c];
        // The RMS bar is drawn only when its end lies right of the bar's start, that is above
        // lowestDb; any length beyond full scale is drawn in the over colour.
        const float end = xOf(rmsLevels[c]);
        if (end > row.getX())
        {
            g.setColour(bar);
            g.fillRect(row.withRight(std::min(end, fullScale)));
            if (end > fullScale)
            {
                g.setColour(over);
                g.fillRect(row.withLeft(fullScale).withRight(end));
            }
        }
        const float peak = peaks[c].levelDb();
        // A 2 px line centred on the peak's position, shown only above the foot and in the over
        // colour from 0 dBFS up.
        if (peak > lowestDb)
        {
            g.setColour(peak >= 0.0f ? over : line);
            g.fillRect(row.withX(xOf(peak) - 1.0f).withWidth(2.0f));
        }
        // Each drawn channel always shows its clip mark, dim until clipped, inside the face's
        // right margin and as tall as its bar.
        g.setColour(clipped[c] ? over : clipOff);
        g.fillRoundedRectangle(row.withX(l.face.getRight() - 3.0f - clipMarkWidth).withWidth(clipMarkWidth),
                               1.5f);
    }
}
