// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/PeakHold.h"
#include "ui/DriveLamp.h"
#include "ui/LevelMeterView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The decibel value of a zero peak. Passed to update, it stands for a frame that brings no new
// peak.
constexpr float silence = -std::numeric_limits<float>::infinity();

// Each case starts a fresh PeakHold and feeds it its steps. update takes a peak in dB and the
// seconds since the previous call. For example, -10 then 2.0 s of silence means a 1.5 s hold, then
// 0.5 s of fall at 20 dB/s, ending at -20.
TEST(PeakHold, HoldsThenFallsToTheFloor)
{
    struct Step
    {
        float peakDb;
        double elapsed;
    };
    // Worked rows. "Falls 1.5 s after it": -5 arrives at 1.1 s, and 1.9 s later the line has
    // fallen 0.4 × 20 = 8 dB, giving -13. "Mid-fall": 0 dB falls 0.5 s to -10, so the -12 peak is
    // below the line and ignored. "Above full scale": 3.5 dB falls 0.1 s, giving 1.5.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        float lineDb;
    } cases[] = {
        {"jumps to a peak at once", {{-10.0f, 0.0}}, -10.0f},
        {"holds it for 1.5 s", {{-10.0f, 0.0}, {silence, 1.5}}, -10.0f},
        {"then falls at 20 dB/s", {{-10.0f, 0.0}, {silence, 2.0}}, -20.0f},
        {"only the time past the hold falls", {{-10.0f, 0.0}, {silence, 1.0}, {silence, 1.0}}, -20.0f},
        {"a lower peak leaves the hold running", {{-10.0f, 0.0}, {-20.0f, 1.0}, {silence, 1.0}}, -20.0f},
        {"a higher peak starts the hold again",
         {{-10.0f, 0.0}, {silence, 1.0}, {-5.0f, 0.1}, {silence, 1.4}},
         -5.0f},
        {"and falls 1.5 s after it",
         {{-10.0f, 0.0}, {silence, 1.0}, {-5.0f, 0.1}, {silence, 1.4}, {silence, 0.5}},
         -13.0f},
        {"a peak meeting the falling line holds it",
         {{-10.0f, 0.0}, {silence, 2.0}, {-20.0f, 0.0}, {silence, 1.5}},
         -20.0f},
        {"a peak landing mid-fall is compared with the fallen line", {{0.0f, 0.0}, {-12.0f, 2.0}}, -10.0f},
        {"the floor is -60 dBFS", {{0.0f, 0.0}, {silence, 10.0}}, -60.0f},
        {"a peak below the floor shows the floor", {{-80.0f, 0.0}}, -60.0f},
        {"NaN and silence change nothing", {{-10.0f, 0.0}, {std::nanf(""), 0.5}, {silence, 0.5}}, -10.0f},
        {"time running backwards is no time", {{-10.0f, 0.0}, {silence, 2.0}, {silence, -1.0}}, -20.0f},
        {"above full scale too", {{3.5f, 0.0}, {silence, 1.6}}, 1.5f},
    };
    // A fresh hold per case keeps one case's hold timer and level out of the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeakHold hold;
        for (const auto& step : c.steps)
            hold.update(step.peakDb, step.elapsed);
        EXPECT_NEAR(hold.levelDb(), c.lineDb, 1e-4f);
    }
}

// 3 s after a 0 dBFS peak the line has fallen for 1.5 s, whatever the display's frame rate.
TEST(PeakHold, FallsAlikeAtAnyFrameRate)
{
    // The same 3 s is split into 1 to 180 equal frames. Every split must end at 0 - 1.5 × 20 = -30
    // dB, within 1e-3, which allows for rounding when adding up steps such as 3/7.
    for (int frames : {1, 2, 7, 30, 180})
    {
        PeakHold hold;
        hold.update(0.0f, 0.0);
        for (int f = 0; f < frames; ++f)
            hold.update(silence, 3.0 / frames);
        EXPECT_NEAR(hold.levelDb(), -30.0f, 1e-3f) << frames << " frames";
    }
}

// Brightness is 0 up to 0.01 dB and full at 0.5 dB. In between it follows log(drive/0.01)/log(50),
// so 0.1 dB gives log(10)/log(50) ≈ 0.5886. The red rows need 0 at 0.5 dB, 0.5 at 1.0 dB and 1
// from 1.5 dB. Negative or NaN drive gives a dark lamp, and infinity gives full brightness and
// redness.
TEST(DriveLamp, GlowFollowsTheDrive)
{
    const struct
    {
        double driveDb;
        float brightness, redness;
    } cases[] = {
        {0.0, 0.0f, 0.0f},          {0.008, 0.0f, 0.0f},
        {0.01, 0.0f, 0.0f},         {0.05, 0.4114f, 0.0f}, // log(5) / log(50)
        {0.1, 0.5886f, 0.0f},       {0.5, 1.0f, 0.0f},
        {1.0, 1.0f, 0.5f},          {1.5, 1.0f, 1.0f},
        {12.0, 1.0f, 1.0f},         {-1.0, 0.0f, 0.0f},
        {std::nan(""), 0.0f, 0.0f}, {std::numeric_limits<double>::infinity(), 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        const auto glow = DriveLamp::glowFor(c.driveDb);
        EXPECT_NEAR(glow.brightness, c.brightness, 1e-4f) << c.driveDb << " dB";
        EXPECT_NEAR(glow.redness, c.redness, 1e-4f) << c.driveDb << " dB";
    }

    // Never dimmer or less red as the drive grows.
    DriveLamp::Glow previous;
    // The sweep adds 0.01 each step, so the drive values are only close to hundredths. The check
    // is that neither brightness nor redness ever drops from one step to the next.
    for (double drive = 0.0; drive < 5.0; drive += 0.01)
    {
        const auto glow = DriveLamp::glowFor(drive);
        ASSERT_GE(glow.brightness, previous.brightness) << drive;
        ASSERT_GE(glow.redness, previous.redness) << drive;
        previous = glow;
    }
}

// show takes a drive and the elapsed seconds. The shown figure jumps up at once and falls at 10
// dB/s. Trace: 2.0, then 0.1 s later 1.0, then 0.05 s later 0.5, then 0.8 jumps up. The 0.5 row
// gets 0.8 - 0.1 = 0.7, since 0.7 is still above 0.5. Ten seconds later the figure is at the 0
// floor, and a NaN drive leaves it there.
TEST(DriveLamp, FallsAtTenDecibelsASecondAndSaysTheFigure)
{
    DriveLamp lamp;
    // The tooltip gives the shown drive to two decimals, and before any show it reads zero.
    EXPECT_EQ(lamp.getTooltip(), "Valve drive: 0.00 dB");
    const struct
    {
        double driveDb, elapsed, shownDb;
    } frames[] = {
        {2.0, 0.0, 2.0},  {0.0, 0.1, 1.0},  {0.0, 0.05, 0.5},         {0.8, 0.01, 0.8},
        {0.5, 0.01, 0.7}, {0.0, 10.0, 0.0}, {std::nan(""), 0.1, 0.0},
    };
    for (const auto& f : frames)
    {
        lamp.show(f.driveDb, f.elapsed);
        EXPECT_NEAR(lamp.shownDriveDb(), f.shownDb, 1e-9) << f.driveDb << " dB after " << f.elapsed << " s";
    }
    // Zero elapsed time with a higher drive still shows the new figure at once.
    lamp.show(0.44, 0.0);
    EXPECT_EQ(lamp.getTooltip(), "Valve drive: 0.44 dB");
}

class LevelMeterViewTest : public ::testing::Test
{
protected:
    // In this fixture the second channel always gets half the first's peak and RMS. For example, a
    // 0.5 peak puts channel 1 at 0.25, which is -12.04 dB.
    static hesko::dsp::LevelMeter::Reading reading(float peak, float rms)
    {
        hesko::dsp::LevelMeter::Reading r;
        r.peak = {peak, peak * 0.5f};
        r.rms = {rms, rms * 0.5f};
        return r;
    }
    // The same hand-built mouse-down as elsewhere, sent to the fixture's own view.
    void click()
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent event(mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view,
                                     juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1,
                                     false);
        view.mouseDown(event);
    }
    LevelMeterView view;
};

// A 0.5 peak reads -6.02 dB and 0.1 RMS reads -20 dB on channel 0. The second show, 2 s later,
// tests the peak line: 1.5 s of hold, then 0.5 s × 20 dB/s = 10 dB of fall.
TEST_F(LevelMeterViewTest, ShowsTheReadingInDecibels)
{
    view.show(reading(0.5f, 0.1f), 2, 0.0);
    EXPECT_NEAR(view.peakDb(0), -6.0206f, 1e-3f);
    EXPECT_NEAR(view.rmsDb(0), -20.0f, 1e-3f);
    EXPECT_NEAR(view.peakDb(1), -12.0412f, 1e-3f);
    view.show(reading(0.0f, 0.0f), 2, 2.0);
    EXPECT_NEAR(view.peakDb(0), -6.0206f - 10.0f, 1e-3f) << "the line held, then fell for 0.5 s";
    // RMS, unlike the held figure, shows silence as lowestDb rather than negative infinity.
    EXPECT_EQ(view.rmsDb(0), LevelMeterView::lowestDb) << "silence sits at the foot of the scale";

    // With one channel shown, channel 1 reads lowestDb whatever its reading holds.
    view.show(reading(0.5f, 0.1f), 1, 0.0);
    EXPECT_EQ(view.getChannelCount(), 1u);
    EXPECT_EQ(view.peakDb(1), LevelMeterView::lowestDb) << "mono: the second channel is not shown";
    EXPECT_EQ(view.rmsDb(1), LevelMeterView::lowestDb);
}

// The clip mark needs a peak of at least 1.0, since 0.9999 does not set it. It stays set through
// quiet frames, and the tooltip is non-empty only while a mark is set.
TEST_F(LevelMeterViewTest, ClipMarkHoldsUntilClicked)
{
    const struct
    {
        const char* name;
        float peak;
        bool clippedAfter;
    } frames[] = {
        {"just below full scale", 0.9999f, false},
        {"full scale", 1.0f, true},
        {"quiet again: still marked", 0.1f, true},
    };
    for (const auto& f : frames)
    {
        view.show(reading(f.peak, 0.1f), 2, 0.05);
        EXPECT_EQ(view.isClipped(0), f.clippedAfter) << f.name;
        EXPECT_FALSE(view.isClipped(1)) << f.name;
    }
    EXPECT_TRUE(view.getTooltip().isNotEmpty()) << "says how to clear it";
    click();
    EXPECT_FALSE(view.isClipped(0));
    EXPECT_TRUE(view.getTooltip().isEmpty());
    // A 1.5 peak marks channel 0 again, but channel 1 gets 0.75 (about -2.5 dBFS) and stays
    // unmarked.
    view.show(reading(1.5f, 0.1f), 2, 0.05);
    EXPECT_TRUE(view.isClipped(0)) << "an over marks again";
    EXPECT_FALSE(view.isClipped(1)) << "each channel its own: the second peaked at -2.5 dBFS";
}

// proportionOf is linear in dB from -60 (0) to +6 (1) and clamped outside that span. For example,
// -27 gives (−27 + 60)/66 = 0.5 and 0 dB gives 60/66, while silence, -100 and +20 clamp to the
// ends.
TEST(LevelMeterScale, SpansMinusSixtyToPlusSix)
{
    const struct
    {
        float levelDb, proportion;
    } cases[] = {{-60.0f, 0.0f},        {-100.0f, 0.0f}, {silence, 0.0f}, {-27.0f, 0.5f},
                 {0.0f, 60.0f / 66.0f}, {6.0f, 1.0f},    {20.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(LevelMeterView::proportionOf(c.levelDb), c.proportion, 1e-6f) << c.levelDb;
}
} // namespace
