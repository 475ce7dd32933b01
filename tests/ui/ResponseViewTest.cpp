// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ResponseView.h"
#include "JuceCompat.h"

#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/RealtimePassiveEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using hesko::dsp::HighBoostFrequency;
using hesko::dsp::LowFrequency;
using hesko::dsp::ProgramEqParameters;

// The network's exact response at `hz`, made up as the plug-in makes it up.
double exactDb(const ProgramEqParameters& setting, double hz)
{
    // Prepares a realtime EQ at 192 kHz with the setting, takes the magnitude of its circuit's
    // complex response at `hz`, and divides it by the EQ's insertion gain before converting to dB.
    hesko::dsp::circuit::RealtimePassiveEq eq;
    eq.prepare(192000.0, setting);
    return 20.0 * std::log10(std::abs(hesko::dsp::circuit::frequencyResponse(eq.getCircuit(), hz)) /
                             eq.getInsertionGain());
}

// The 3 kHz boost used by the read-out tests, which need more than 4 dB at 3 kHz to be a
// meaningful check.
ProgramEqParameters presenceBoost()
{
    ProgramEqParameters setting;
    setting.highBoostFrequency = HighBoostFrequency::khz3;
    setting.highBoost = 8.0f;
    setting.highBandwidth = 3.0f;
    return setting;
}

ProgramEqParameters lowBoost()
{
    ProgramEqParameters setting;
    setting.lowFrequency = LowFrequency::hz60;
    setting.lowBoost = 6.0f;
    return setting;
}

// Differs from lowBoost, so with this as the second setting the view draws two curves.
ProgramEqParameters lowCut()
{
    ProgramEqParameters setting;
    setting.lowFrequency = LowFrequency::hz100;
    setting.lowAtten = 7.0f;
    return setting;
}

juce::Image paintOf(ResponseView& view)
{
    juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g(image);
    view.paintEntireComponent(g, false);
    return image;
}

// How far a pixel is from a colour: the largest difference of its channels.
int distance(juce::Colour a, juce::Colour b)
{
    // Alpha is ignored. For example, (10, 200, 30) against (0, 190, 90) gives max(10, 10, 60) =
    // 60.
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

// The closest a pixel within a pixel of `at` comes to `colour` (a stroke's edge is blended).
int nearest(const juce::Image& image, juce::Point<float> at, juce::Colour colour)
{
    // Starts at 255, the largest possible channel difference. Only the rounded pixel and the ones
    // directly above and below it are examined, not its left and right neighbours.
    int best = 255;
    const auto centre = at.roundToInt();
    for (int dy = -1; dy <= 1; ++dy)
        best = std::min(best, distance(image.getPixelAt(centre.x, centre.y + dy), colour));
    return best;
}

juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    // Zero clicks and the same down-position as the event position, so the view sees a plain
    // pointer move or exit, not a press.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &component, &component, now, position, now, 0, false);
}

void settle()
{
    // Lets messages queued by a button press be handled before the test checks the range they set.
    hesko::juce_compat::runMessagesFor(30);
}

class ResponseViewTest : public ::testing::Test
{
protected:
    // The view reads first and second through these callbacks. A test changes them and then calls
    // refresh so the view takes them again. An empty second means only one curve.
    ProgramEqParameters first{};
    std::optional<ProgramEqParameters> second;
    ResponseView view{[this] { return first; }, [this] { return second; }};

    // Every test starts at 600 × 180, the smallest of the layout sizes below.
    void SetUp() override { view.setSize(600, 180); }
};

// The sizes the view is laid out at: smaller than the panel's, the panel's own (the zoom draws it
// larger or smaller), and larger.
const juce::Point<int> sizes[] = {{600, 180}, {800, 220}, {1052, 276}, {2000, 600}};

TEST_F(ResponseViewTest, GridLabelsSitAtTheirFrequenciesAndLevels)
{
    for (const auto size : {juce::Point<int>{600, 180}, juce::Point<int>{1400, 420}})
    {
        SCOPED_TRACE(size.toString());
        view.setSize(size.x, size.y);
        // The area is re-read after each setSize, since the plot's bounds change with the view's
        // size.
        const auto area = view.getAxes().area;
        // Three decades across the plot, 20 Hz at its left edge and 20 kHz at its right.
        const auto xOf = [&area](double hz)
        { return area.getX() + area.getWidth() * static_cast<float>(std::log10(hz / 20.0) / 3.0); };
        // The label centre must be within 0.51 px of the log position. For example, 1 kHz sits
        // log10(50)/3 ≈ 0.566 of the way across.
        const auto labels = view.frequencyLabels();
        const std::vector<std::pair<double, const char*>> wanted{
            {20.0, "20"},   {50.0, "50"},   {100.0, "100"}, {200.0, "200"},   {500.0, "500"},
            {1000.0, "1k"}, {2000.0, "2k"}, {5000.0, "5k"}, {10000.0, "10k"}, {20000.0, "20k"}};
        ASSERT_EQ(labels.size(), wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i)
        {
            EXPECT_EQ(labels[i].text, wanted[i].second);
            EXPECT_NEAR(labels[i].box.getCentreX(), xOf(wanted[i].first), 0.51f) << labels[i].text;
            EXPECT_GE(labels[i].box.getY(), area.getBottom()) << "under the plot";
        }

        // ±12 dB: every 5 dB, the top of the plot at +12 and its bottom at -12.
        const auto levels = view.levelLabels();
        const std::vector<std::pair<double, const char*>> rows{{10.0, "+10"},
                                                               {5.0, "+5"},
                                                               {0.0, "0"},
                                                               {-5.0, "\xe2\x88\x92"
                                                                      "5"},
                                                               {-10.0, "\xe2\x88\x92"
                                                                       "10"}};
        ASSERT_EQ(levels.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(levels[i].text, juce::String(juce::CharPointer_UTF8(rows[i].second)));
            // At the default ±12 dB, a level's row lies (12 − dB)/24 of the height down the plot.
            // For example, +5 sits 7/24 ≈ 0.29 down.
            const float y =
                area.getY() + area.getHeight() * static_cast<float>((12.0 - rows[i].first) / 24.0);
            EXPECT_NEAR(levels[i].box.getCentreY(), y, 0.01f) << levels[i].text;
            EXPECT_LE(levels[i].box.getRight(), area.getX()) << "left of the plot";
        }
    }
}

TEST_F(ResponseViewTest, LabelsNeverTouchAtAnySize)
{
    // Compares each pair of labels once. Any overlap at all fails the size.
    const auto apart = [](const std::vector<ResponseView::GridLabel>& labels)
    {
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                if (labels[i].box.intersects(labels[j].box))
                    return false;
        return true;
    };
    // Every layout size is tried with each range the button offers. The plot must keep at least
    // 80% of the width and 65% of the height, and no label may touch the plot, the range button or
    // another label.
    for (const auto size : sizes)
        for (const int range : {6, 12, 24})
        {
            SCOPED_TRACE(size.toString() + " at " + juce::String(range) + " dB");
            view.setSize(size.x, size.y);
            view.setRangeDb(range);
            const auto bounds = view.getLocalBounds().toFloat();
            const auto plot = view.getAxes().area;
            const auto button = view.getRangeButton().getBounds().toFloat();
            const auto frequencies = view.frequencyLabels();
            const auto levels = view.levelLabels();
            EXPECT_GE(plot.getWidth(), 0.8f * bounds.getWidth()) << "the plot takes most of the view";
            EXPECT_GE(plot.getHeight(), 0.65f * bounds.getHeight());
            EXPECT_TRUE(apart(frequencies));
            EXPECT_TRUE(apart(levels));
            EXPECT_GE(levels.size(), 3u) << "0 dB and one each side at least";
            std::vector<juce::String> decades;
            for (const auto& label : frequencies)
                if (label.text == "100" || label.text == "1k" || label.text == "10k")
                    decades.push_back(label.text);
            // However crowded the axis, the 100, 1k and 10k labels must survive.
            EXPECT_EQ(decades.size(), 3u) << "the decades always labelled";
            for (const auto& label : frequencies)
            {
                EXPECT_TRUE(bounds.contains(label.box)) << label.text;
                EXPECT_FALSE(label.box.intersects(plot)) << label.text;
                EXPECT_FALSE(label.box.intersects(button)) << label.text;
                for (const auto& level : levels)
                    EXPECT_FALSE(label.box.intersects(level.box)) << label.text << " and " << level.text;
            }
            for (const auto& label : levels)
            {
                EXPECT_TRUE(bounds.contains(label.box)) << label.text;
                EXPECT_FALSE(label.box.intersects(plot)) << label.text;
                EXPECT_FALSE(label.box.intersects(button)) << label.text;
            }
            EXPECT_TRUE(bounds.contains(button));
            EXPECT_FALSE(button.intersects(plot));
        }
}

// The read-out works the response out at the pointer's own frequency: a user reads 3 kHz to 0.1 dB.
TEST_F(ResponseViewTest, ThePointerReadsTheExactResponse)
{
    // refresh is needed after changing `first`, or the view keeps the curve it took for the old
    // setting.
    first = presenceBoost();
    view.refresh();
    for (const auto size : {juce::Point<int>{600, 180}, juce::Point<int>{2000, 600}})
    {
        SCOPED_TRACE(size.toString());
        view.setSize(size.x, size.y);
        const auto axes = view.getAxes();
        // Only the pointer's x picks the frequency. The y just has to lie in the plot, as the two
        // misses at the end show.
        const auto reading = view.readingAt({axes.xOf(3000.0), axes.area.getCentreY()});
        ASSERT_TRUE(reading.has_value());
        const double at3k = exactDb(first, 3000.0);
        ASSERT_GT(at3k, 4.0) << "a setting with a clear effect at 3 kHz";
        // The frequency must be within 0.3 Hz of 3 kHz, and the level within 0.05 dB of the exact
        // figure.
        EXPECT_NEAR(reading->hz, 3000.0, 3000.0 * 1e-4);
        EXPECT_NEAR(reading->firstDb, at3k, 0.05);
        EXPECT_FALSE(reading->secondDb.has_value());
        EXPECT_EQ(reading->text, "3.00 kHz  " + ResponseView::levelText(at3k));
    }

    // Between two drawn points, where the curve bends most, the reading is still the network's own.
    view.setSize(450, 135);
    // Finds the drawn point where the second difference of the curve is largest, at the coarse 450
    // px width. A straight line between points would be furthest off there. Starting at 1 keeps k
    // − 1 in range.
    std::size_t bend = 1;
    for (std::size_t i = 1; i + 1 < view.curvePointCount(); ++i)
    {
        const auto curvature = [&](std::size_t k)
        {
            return std::abs(view.curveLevelDbAt(0, k - 1) - 2.0 * view.curveLevelDbAt(0, k) +
                            view.curveLevelDbAt(0, k + 1));
        };
        if (curvature(i) > curvature(bend))
            bend = i;
    }
    const auto axes = view.getAxes();
    // The midpoint between that point and the next is not on any drawn point, so a 1e-9 match
    // shows the level is worked out at the pointer's own frequency.
    const float between = (axes.xOf(view.curveHzAt(bend)) + axes.xOf(view.curveHzAt(bend + 1))) / 2.0f;
    const auto reading = view.readingAt({between, axes.area.getCentreY()});
    ASSERT_TRUE(reading.has_value());
    EXPECT_NEAR(reading->firstDb, exactDb(first, reading->hz), 1e-9);

    // Two curves: each its own, by its letter.
    second = lowCut();
    // The letters label each level in the read-out text, which must give the frequency, then "M"
    // with the first level and "S" with the second.
    view.setCurveNames("M", "S");
    view.refresh();
    // The bottom edge still counts as inside the plot. At 120 Hz the low cut gives the second
    // curve a clearly different level.
    const auto two = view.readingAt({axes.xOf(120.0), axes.area.getBottom()});
    ASSERT_TRUE(two.has_value());
    ASSERT_TRUE(two->secondDb.has_value());
    EXPECT_NEAR(two->firstDb, exactDb(first, two->hz), 1e-9);
    EXPECT_NEAR(*two->secondDb, exactDb(*second, two->hz), 1e-9);
    EXPECT_EQ(two->text, ResponseView::frequencyText(two->hz) + "  M " +
                             ResponseView::levelText(two->firstDb) + "  S " +
                             ResponseView::levelText(*two->secondDb));

    // Nothing outside the plot.
    EXPECT_FALSE(view.readingAt({axes.area.getX() - 2.0f, axes.area.getCentreY()}).has_value());
    // Two pixels left of the plot or below it give no reading at all.
    EXPECT_FALSE(view.readingAt({axes.area.getCentreX(), axes.area.getBottom() + 2.0f}).has_value());
}

TEST_F(ResponseViewTest, TheReadOutFollowsThePointerAndGoesWhenItLeaves)
{
    second = lowCut();
    view.refresh();
    const auto axes = view.getAxes();
    // Where the hairline passes with no curve or grid line: 3 kHz, low in the plot.
    const juce::Point<float> at{axes.xOf(3000.0), axes.yOf(-11.0f)};
    // Repaints the whole view on each call, so each sample shows the state after the last mouse
    // event.
    const auto hairline = [&]
    { return paintOf(view).getPixelAt(static_cast<int>(at.x), juce::roundToInt(at.y)); };
    const auto without = hairline();
    // A move inside the plot must make that pixel clearly brighter: more than 0.3 in brightness.
    view.mouseMove(mouseAt(view, at));
    EXPECT_GT(hairline().getBrightness(), without.getBrightness() + 0.3f) << "a hairline at the pointer";
    // After the pointer leaves, and after a move over the level labels left of the plot, the pixel
    // must be exactly the same as before the hairline.
    view.mouseExit(mouseAt(view, {-5.0f, -5.0f}));
    EXPECT_EQ(hairline(), without) << "gone when the pointer leaves";
    view.mouseMove(mouseAt(view, {axes.area.getX() - 3.0f, at.y}));
    EXPECT_EQ(hairline(), without) << "none over the labels";
}

TEST_F(ResponseViewTest, FormatsTheReadOut)
{
    const struct
    {
        double hz;
        const char* text;
    } frequencies[] = {{3000.0, "3.00 kHz"},  {120.0, "120 Hz"}, {45.26, "45.3 Hz"},
                       {999.7, "1.00 kHz"},   {99.96, "100 Hz"}, {12345.0, "12.3 kHz"},
                       {20000.0, "20.0 kHz"}, {20.0, "20.0 Hz"}};
    // Frequencies use three significant figures. 45.26 gives "45.3 Hz" and 999.7 rounds up to
    // "1.00 kHz". Levels take one decimal and a sign, except that anything that rounds to zero
    // prints "0.0" with no sign.
    for (const auto& row : frequencies)
        EXPECT_EQ(ResponseView::frequencyText(row.hz), row.text) << row.hz;
    const struct
    {
        double db;
        const char* text;
    } levels[] = {
        {4.46, "+4.5 dB"}, {-0.04, "0.0 dB"}, {0.04, "0.0 dB"}, {-12.26, "-12.3 dB"}, {10.0, "+10.0 dB"}};
    for (const auto& row : levels)
        EXPECT_EQ(ResponseView::levelText(row.db), row.text) << row.db;
}

TEST_F(ResponseViewTest, TheRangeButtonCyclesTheScale)
{
    auto& button = view.getRangeButton();
    EXPECT_TRUE(button.getWantsKeyboardFocus());
    EXPECT_FALSE(button.getTitle().isEmpty());
    EXPECT_FALSE(view.getTitle().isEmpty());
    std::vector<int> told;
    view.onRangeChange = [&told](int range) { told.push_back(range); };

    // The y of +5 dB at 1 kHz must be (range − 5)/(2 × range) of the plot height down. For
    // example, ±6 gives 1/12 and ±24 gives 19/48.
    const auto plusFive = [this] { return view.positionOf(1000.0, 5.0).y; };
    // The area is captured once, so the check also requires the range to leave the plot's bounds
    // unchanged.
    const auto area = view.getAxes().area;
    const auto expectRange = [&](int range)
    {
        EXPECT_EQ(view.getRangeDb(), range);
        EXPECT_EQ(button.getButtonText(),
                  juce::String(juce::CharPointer_UTF8("\xc2\xb1")) + juce::String(range) + " dB");
        // The view's description must include the button's current text.
        EXPECT_TRUE(view.getDescription().contains(button.getButtonText()));
        EXPECT_NEAR(plusFive(), area.getY() + area.getHeight() * (range - 5.0f) / (2.0f * range), 1e-3f);
    };
    // A new view starts at ±12 dB.
    expectRange(12);
    const struct
    {
        const char* how;
        std::function<void()> press;
        int range;
    } presses[] = {
        {"click", [&] { button.triggerClick(); }, 24},
        {"Space", [&] { EXPECT_TRUE(button.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey))); }, 6},
        {"Return", [&] { EXPECT_TRUE(button.keyPressed(juce::KeyPress(juce::KeyPress::returnKey))); }, 12},
    };
    for (const auto& press : presses)
    {
        SCOPED_TRACE(press.how);
        // Presses cycle 12 → 24 → 6 → 12, one step per press whether by mouse, Space or Return.
        press.press();
        settle();
        expectRange(press.range);
    }
    // onRangeChange fires once per user press, in order.
    EXPECT_EQ(told, (std::vector<int>{24, 6, 12}));

    // The editor restoring a saved range: shown, not reported back; a stray figure takes the nearest.
    view.setRangeDb(6);
    // setRangeDb shows the range but does not call onRangeChange. A value such as 20 snaps to the
    // nearest offered range, 24.
    expectRange(6);
    view.setRangeDb(20);
    expectRange(24);
    EXPECT_EQ(told.size(), 3u);
}

// Each curve in its colour; the second only while it is heard and differs from the first.
TEST_F(ResponseViewTest, DrawsEachCurveInItsColour)
{
    // Pixels within 24 per channel of a curve's colour count as that curve.
    const juce::Colour firstColour(ResponseView::firstColour), secondColour(ResponseView::secondColour);
    const struct
    {
        const char* name;
        std::optional<ProgramEqParameters> second;
        bool drawn;
    } cases[] = {
        {"one setting", std::nullopt, false},
        {"both the same", lowBoost(), false},
        {"different", lowCut(), true},
    };
    first = lowBoost();
    // Two sizes check that a narrow view and a large one both draw each curve where positionOf
    // puts its exact level.
    for (const auto size : {juce::Point<int>{450, 135}, juce::Point<int>{2000, 600}})
        for (const auto& row : cases)
        {
            SCOPED_TRACE(size.toString() + " " + row.name);
            view.setSize(size.x, size.y);
            second = row.second;
            view.refresh();
            // A second setting equal to the first, or none, is not drawn. Only lowCut against
            // lowBoost shows two curves.
            EXPECT_EQ(view.showsSecond(), row.drawn);
            const auto image = paintOf(view);
            // Off the grid lines: 35, 300 and 700 Hz.
            for (const double hz : {35.0, 700.0})
                EXPECT_LE(nearest(image, view.positionOf(hz, exactDb(first, hz)), firstColour), 24) << hz;
            // When drawn, the second curve is checked at 300 Hz, and the first curve is checked at
            // 35 and 700 Hz.
            if (row.drawn)
            {
                EXPECT_LE(nearest(image, view.positionOf(300.0, exactDb(*second, 300.0)), secondColour), 24);
                continue;
            }
            // When the second curve is not drawn, no plot pixel may come within 24 of its colour,
            // which rules out its line and its letter.
            int amber = 0;
            const auto plot = view.getAxes().area.toNearestInt();
            for (int y = plot.getY(); y < plot.getBottom(); ++y)
                for (int x = plot.getX(); x < plot.getRight(); ++x)
                    amber += distance(image.getPixelAt(x, y), secondColour) <= 24 ? 1 : 0;
            EXPECT_EQ(amber, 0) << "no second curve, nor its letter";
        }
}

// Points enough for a smooth curve at any width, each the network's own level, taken again when the
// setting or the width changes.
TEST_F(ResponseViewTest, TakesItsPointsForTheSettingAndTheWidth)
{
    for (const auto size : sizes)
    {
        view.setSize(size.x, size.y);
        // At least one point per two pixels of plot width. For example, a 1000 px plot needs at
        // least 500 points.
        EXPECT_GE(static_cast<float>(view.curvePointCount()), view.getAxes().area.getWidth() / 2.0f)
            << size.toString();
    }
    first = presenceBoost();
    view.refresh();
    // Every 37th point must equal the exact response at its own frequency. The points must run
    // from exactly 20 Hz to 20 kHz.
    for (std::size_t i = 0; i < view.curvePointCount(); i += 37)
        EXPECT_NEAR(view.curveLevelDbAt(0, i), exactDb(first, view.curveHzAt(i)), 1e-9) << view.curveHzAt(i);
    EXPECT_DOUBLE_EQ(view.curveHzAt(0), 20.0);
    EXPECT_NEAR(view.curveHzAt(view.curvePointCount() - 1), 20000.0, 1e-6);
}

// The analyser's layer sits in the plot, behind the grid and the curves, on the same axes.
TEST_F(ResponseViewTest, DrawsTheBackdropBehindTheCurves)
{
    // Records the axes it was given and floods the whole context blue. Any blue outside the plot
    // would mean the view did not confine the layer.
    struct Fill : PlotLayer
    {
        std::optional<PlotAxes> given;
        void paintLayer(juce::Graphics& g, const PlotAxes& axes) override
        {
            given = axes;
            g.fillAll(juce::Colours::blue); // beyond the plot too, if the view let it
        }
    } layer;
    first = lowBoost();
    view.refresh();
    view.setBackdrop(&layer);
    auto image = paintOf(view);
    ASSERT_TRUE(layer.given.has_value());
    const auto axes = view.getAxes();
    EXPECT_EQ(layer.given->area, axes.area);
    EXPECT_EQ(layer.given->topDb, axes.topDb);
    EXPECT_EQ(layer.given->bottomDb, axes.bottomDb);
    // (Grid lines lie on whole pixels: the one from x to x + 1 for a line at x.)
    const auto blue = [&image](juce::Point<float> at)
    {
        // A pixel counts as blue when every channel is within 30 of it. x is truncated so that a
        // grid line at x samples the pixel the line occupies.
        return distance(image.getPixelAt(static_cast<int>(at.x), juce::roundToInt(at.y)),
                        juce::Colours::blue) < 30;
    };
    // Blue shows in open plot area, but not left of the plot, not on the curve, and not on the 1
    // kHz grid line, so the layer is drawn first and clipped to the plot.
    EXPECT_TRUE(blue({axes.xOf(3000.0), axes.yOf(-8.0f)})) << "in the plot";
    EXPECT_FALSE(blue({axes.area.getX() / 2.0f, axes.yOf(-8.0f)})) << "not over the labels";
    EXPECT_FALSE(blue(view.positionOf(700.0, exactDb(first, 700.0)))) << "under the curve";
    EXPECT_FALSE(blue({axes.xOf(1000.0), axes.yOf(-8.0f)})) << "under the grid";

    // With the backdrop removed, the same spot must show no blue.
    view.setBackdrop(nullptr);
    image = paintOf(view);
    EXPECT_FALSE(blue({axes.xOf(3000.0), axes.yOf(-8.0f)}));
}

// With the analyser running the view draws from its kept layers (the curves blended only where they
// have pixels); with a backdrop that draws nothing, that is the same picture as the view drawn
// straight, at 100 % and zoomed: no piece of a curve or letter is left out.
TEST_F(ResponseViewTest, TheKeptLayersDrawWhatTheViewDrawsStraight)
{
    // A layer that draws nothing, so any difference from the straight picture comes from how the
    // view assembles its kept layers.
    struct Nothing : PlotLayer
    {
        void paintLayer(juce::Graphics&, const PlotAxes&) override {}
    } layer;
    first = presenceBoost();
    second = lowCut();
    view.setSize(1052, 276);
    view.refresh();
    // Fractional zooms (0.95, 1.5) shift edges by part of a pixel, while whole zooms (1, 2) must
    // match almost pixel for pixel.
    for (const float zoom : {1.0f, 0.95f, 1.5f, 2.0f})
    {
        SCOPED_TRACE(zoom);
        const auto at = [&](PlotLayer* backdrop)
        {
            // Setting the backdrop inside the lambda switches the view between drawing straight
            // and drawing from kept layers.
            view.setBackdrop(backdrop);
            juce::Image image(juce::Image::ARGB, juce::roundToInt(1052 * zoom), juce::roundToInt(276 * zoom),
                              true);
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(zoom));
            view.paintEntireComponent(g, false);
            return image;
        };
        const auto straight = at(nullptr);
        const auto layered = at(&layer);
        // Only the plot, scaled by the zoom and rounded outwards, is compared.
        const auto plot = (view.getAxes().area * zoom).getSmallestIntegerContainer();
        // Pixels within 150 of the ground colour are background. The rest are curve or letter
        // pixels, which must reappear in the layered picture.
        const juce::Colour ground(0xff1d2428);
        int missing = 0, curve = 0, worst = 0;
        for (int y = plot.getY(); y < plot.getBottom(); ++y)
            for (int x = plot.getX(); x < plot.getRight(); ++x)
            {
                const auto want = straight.getPixelAt(x, y);
                worst = std::max(worst, distance(layered.getPixelAt(x, y), want));
                if (distance(want, ground) <= 150)
                    continue;
                ++curve;
                // A bright pixel of a curve or letter is there in the layered picture too, at most a
                // pixel away: an image placed at a zoom's fraction of a pixel softens and shifts an
                // edge, a piece left out leaves the ground.
                bool near = false;
                // Looks for any pixel in the 3 × 3 neighbourhood more than 60 from the ground, so
                // that a softened or shifted edge still counts as present.
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = distance(layered.getPixelAt(x + dx, y + dy), ground) > 60;
                missing += near ? 0 : 1;
            }
        EXPECT_GT(curve, 1000) << "the curves are there to compare";
        EXPECT_EQ(missing, 0) << "worst " << worst;
        // At zooms of 1 and 2, no channel may differ by more than 4 anywhere in the plot.
        if (zoom == 1.0f || zoom == 2.0f)
        {
            EXPECT_LE(worst, 4) << "at whole zooms the same pixels";
        }
    }
    // Clears the backdrop before the local layer goes out of scope, since the view keeps the
    // pointer it was given and uses it when painting.
    view.setBackdrop(nullptr);
}

// A backdrop with a scale of its own gets room for it right of the plot, and draws it there.
TEST_F(ResponseViewTest, ABackdropsScaleGetsRoomRightOfThePlot)
{
    struct Scaled : PlotLayer
    {
        float width = 40.0f;
        mutable std::optional<PlotAxes> scaledFor;
        void paintLayer(juce::Graphics&, const PlotAxes&) override {}
        // The width the layer asks for. The view gives it that much room plus 4 px right of the
        // plot.
        float scaleWidth(float) const override { return width; }
        void paintScale(juce::Graphics& g, const PlotAxes& axes, float) const override
        {
            scaledFor = axes;
            g.setColour(juce::Colours::blue);
            // Fills a strip starting 2 px right of the plot. The check 10 px right of the plot
            // must land inside it.
            g.fillRect(axes.area.getRight() + 2.0f, axes.area.getY(), width, axes.area.getHeight());
        }
    } layer;
    const float without = view.getAxes().area.getRight();
    view.setBackdrop(&layer);
    const auto axes = view.getAxes();
    // The plot's right edge must be the view width minus the scale width minus 4. For example, 600
    // − 40 − 4 = 556.
    EXPECT_NEAR(axes.area.getRight(), static_cast<float>(view.getWidth()) - layer.width - 4.0f, 0.5f);
    EXPECT_LT(axes.area.getRight(), without);
    const auto image = paintOf(view);
    ASSERT_TRUE(layer.scaledFor.has_value());
    EXPECT_EQ(layer.scaledFor->area, axes.area);
    EXPECT_LT(distance(image.getPixelAt(juce::roundToInt(axes.area.getRight() + 10.0f),
                                        juce::roundToInt(axes.area.getCentreY())),
                       juce::Colours::blue),
              30);
    // Changing the width alone does nothing to the layout. backdropScaleChanged makes the view lay
    // out again, and with a zero width the plot returns exactly to its old right edge.
    layer.width = 0.0f;
    view.backdropScaleChanged();
    EXPECT_EQ(view.getAxes().area.getRight(), without) << "no scale, no room";
    view.setBackdrop(nullptr);
}
} // namespace
