// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/LevelMeterView.h"
#include "ui/PanelStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Every expected negative figure in these tests is built by putting `minus` in front of its
// digits, and the comparison with the view's text is exact.
const juce::String minus(juce::CharPointer_UTF8("\xe2\x88\x92"));

// Builds a two-channel reading whose RMS is half of each peak. For example, reading(0.5f, 0.25f)
// gives peaks 0.5 and 0.25 and RMS 0.25 and 0.125. Only the peaks matter to the held figure and to
// the clip mark.
hesko::dsp::LevelMeter::Reading reading(float left, float right)
{
    hesko::dsp::LevelMeter::Reading r;
    r.peak = {left, right};
    r.rms = {left * 0.5f, right * 0.5f};
    return r;
}

// Builds a mouse-down by hand on the main mouse source, at the origin with one click, and hands it
// straight to the view's mouseDown. This is the only way these tests clear the held figure and the
// clip mark.
void click(LevelMeterView& view)
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent event(mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view,
                                 juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    view.mouseDown(event);
}

// Converts linear amplitude to decibels. 0.5 gives about -6.02 dB, 1.05 gives about +0.42 dB, and
// 0 gives negative infinity through log10(0).
float dbOf(float linear)
{
    return 20.0f * std::log10(linear);
}

// The figure above the meter holds the highest peak of either shown channel until a click, which also
// clears the clip mark; the falling peak line does not take it down.
TEST(LevelMeterPeakFigure, HoldsTheHighestPeakUntilClicked)
{
    // A view that has never been shown anything reads negative infinity, not the foot of its
    // scale.
    LevelMeterView view;
    EXPECT_EQ(view.heldPeakDb(), -std::numeric_limits<float>::infinity()) << "nothing played yet";
    // The rows run in order on one view, so each expected held value follows from the rows before
    // it. After "clicked, then quiet" the figure holds 0.1. The mono row then gives 0.2, because
    // the right channel's 0.9 is ignored when one channel is shown.
    const struct
    {
        const char* what;
        float left, right;
        std::size_t channels;
        bool clickFirst;
        float heldDb;
        bool clipped;
    } frames[] = {
        {"a first peak", 0.5f, 0.25f, 2, false, dbOf(0.5f), false},
        {"the right channel higher", 0.1f, 0.7f, 2, false, dbOf(0.7f), false},
        {"quieter: held", 0.01f, 0.01f, 2, false, dbOf(0.7f), false},
        {"silence: held", 0.0f, 0.0f, 2, false, dbOf(0.7f), false},
        {"over full scale", 1.05f, 0.2f, 2, false, dbOf(1.05f), true},
        {"clicked, then quiet", 0.1f, 0.05f, 2, true, dbOf(0.1f), false},
        {"mono: the unshown channel does not count", 0.2f, 0.9f, 1, false, dbOf(0.2f), false},
        {"clicked, then silence", 0.0f, 0.0f, 2, true, -std::numeric_limits<float>::infinity(), false},
    };
    for (const auto& f : frames)
    {
        if (f.clickFirst)
            click(view);
        // The last argument is the time since the previous frame, in seconds. Here it is half a
        // second per row.
        view.show(reading(f.left, f.right), f.channels, 0.5);
        EXPECT_FLOAT_EQ(view.heldPeakDb(), f.heldDb) << f.what;
        // Only channel 0 is checked. The 1.05 over sets the mark, and the next row's click clears
        // it before the quiet reading.
        EXPECT_EQ(view.isClipped(0), f.clipped) << f.what;
    }
    // Ten one-second frames at 0.3 fall far past any peak-line hold. The held figure must still
    // read 0.3's level.
    for (int frame = 0; frame < 10; ++frame)
        view.show(reading(0.3f, 0.0f), 2, 1.0);
    EXPECT_FLOAT_EQ(view.heldPeakDb(), dbOf(0.3f)) << "held however long it stands";
}

TEST(LevelMeterPeakFigure, ReadsInTenthsWithTheLevelsOwnSign)
{
    const struct
    {
        float levelDb;
        juce::String text;
    } cases[] = {
        {-3.21f, minus + "3.2"},
        {0.4f, "+0.4"},
        {0.0f, "0.0"},
        {-0.04f, minus + "0.0"}, // below full scale, however little
        {0.01f, "+0.0"},         // over it, however little
        {-59.96f, minus + "60.0"},
        {-99.94f, minus + "99.9"},
        {-120.4f, minus + "120"},
        {-std::numeric_limits<float>::infinity(), minus + "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelMeterView::peakText(c.levelDb), c.text) << c.levelDb;
}

// The scale's marks stand where proportionOf puts their levels along the bars, in the drawing too; at
// the panel's size the numbers that fit are there, in the panel's figures, without touching.
TEST(LevelMeterScaleMarks, StandWhereTheLevelsAreAndKeepTheirNumbersApart)
{
    const struct
    {
        int width, height;
        std::size_t channels;
        // The lower bound on how many marks get a number at that width. The wider 600 px meter
        // must number at least 8.
        std::size_t fewestNumbers; // where the 6 dB steps stand closer than a number is wide
    } sizes[] = {{260, 36, 2, 4}, {260, 36, 1, 4}, {600, 40, 2, 8}, {600, 30, 1, 8}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(juce::String(size.width) + " x " + juce::String(size.height) + ", " +
                     juce::String(size.channels) + " channel(s)");
        LevelMeterView view;
        view.setLabel("OUT");
        view.setBounds(0, 0, size.width, size.height);
        // A silent reading with no elapsed time sets the channel count before the layout and marks
        // are read.
        view.show(reading(0.0f, 0.0f), size.channels, 0.0);
        const auto layout = view.layout();
        const auto marks = view.scaleMarks();

        std::size_t numbered = 0;
        for (const auto& mark : marks)
        {
            // A mark's x must be the levels area's left edge plus proportionOf(level) times its
            // width. For example, 0 dB stands at 60/66 of the width.
            EXPECT_NEAR(mark.x,
                        layout.levels.getX() +
                            LevelMeterView::proportionOf(mark.levelDb) * layout.levels.getWidth(),
                        1e-4f)
                << mark.levelDb;
            EXPECT_EQ(mark.text, LevelMeterView::scaleText(mark.levelDb));
            // A mark with no room for its number has an empty numberBox. It is still checked for
            // place and text, but not counted or tested for overlap.
            if (mark.numberBox.isEmpty())
                continue;
            ++numbered;
            EXPECT_TRUE(layout.face.contains(mark.numberBox)) << mark.text;
            // The number's box height, turned into the panel's bold font, must give digits at
            // least 10 px tall.
            EXPECT_GE(panel_style::digitHeight(panel_style::bold(mark.numberBox.getHeight())), 10.0f)
                << "readable at 100 %";
            // Every numbered mark is compared with every other numbered mark, so each pair is
            // checked in both orders.
            for (const auto& other : marks)
                if (&other != &mark && !other.numberBox.isEmpty())
                {
                    EXPECT_FALSE(other.numberBox.intersects(mark.numberBox))
                        << mark.text << " / " << other.text;
                }
        }
        EXPECT_GE(numbered, size.fewestNumbers);
        EXPECT_FALSE(marks.empty());
        // Full scale comes first in the list and is always numbered, whatever the width.
        EXPECT_EQ(marks.front().levelDb, 0.0f) << "full scale first";
        EXPECT_FALSE(marks.front().numberBox.isEmpty());

        // In the drawing, each mark's line crosses the first bar at its place, and the bar between two
        // marks is the face's own colour.
        juce::Image image(juce::Image::RGB, size.width, size.height, true);
        {
            juce::Graphics g(image);
            view.paintEntireComponent(g, false);
        }
        // Pixels are sampled along the rounded vertical centre of the first bar.
        const int y = juce::roundToInt(layout.bars[0].getCentreY());
        std::vector<float> places;
        for (const auto& mark : marks)
            places.push_back(mark.x);
        std::sort(places.begin(), places.end());
        // The midpoint of the widest gap between sorted mark positions is taken as a spot with no
        // line, and its pixel serves as the face colour. For example, marks at 10, 40 and 100 give
        // a widest gap of 60 and a sample at 70.
        float widest = 0.0f, clear = 0.0f;
        for (std::size_t i = 1; i < places.size(); ++i)
            if (places[i] - places[i - 1] > widest)
            {
                widest = places[i] - places[i - 1];
                clear = (places[i] + places[i - 1]) / 2.0f;
            }
        const auto faceColour = image.getPixelAt(juce::roundToInt(clear), y);
        // Each mark's own pixel on that row must differ from the face colour, so a line was drawn
        // there.
        for (const auto& mark : marks)
            EXPECT_NE(image.getPixelAt(juce::roundToInt(mark.x), y), faceColour) << mark.text;
        // At 600 px wide, -50 dBFS has no mark, so its pixel must be the plain face colour.
        if (size.width >= 600)
        {
            const int between = juce::roundToInt(layout.levels.getX() + LevelMeterView::proportionOf(-50.0f) *
                                                                            layout.levels.getWidth());
            EXPECT_EQ(image.getPixelAt(between, y), faceColour) << "no line at -50 dBFS";
        }
    }
}

// Scale numbers are whole decibels: negatives carry `minus`, zero has no sign, and positives carry
// "+".
TEST(LevelMeterScaleMarks, NumbersCarryTheirSigns)
{
    EXPECT_EQ(LevelMeterView::scaleText(-18.0f), minus + "18");
    EXPECT_EQ(LevelMeterView::scaleText(-60.0f), minus + "60");
    EXPECT_EQ(LevelMeterView::scaleText(0.0f), "0");
    EXPECT_EQ(LevelMeterView::scaleText(6.0f), "+6");
}
} // namespace
