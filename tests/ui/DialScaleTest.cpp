// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/DialScale.h"
#include "ui/PanelStyle.h"
#include "ui/VintageLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
namespace parameters = hesko::parameters;

const juce::String minus(juce::CharPointer_UTF8("\xe2\x88\x92"));

std::vector<juce::String> textsOf(const DialScale& scale)
{
    std::vector<juce::String> texts;
    for (const auto& mark : scale.marks)
        texts.push_back(mark.text);
    return texts;
}

// The trims and Mix read in their units, marks spread evenly from end to end of the travel.
TEST(DialScale, TrimsReadInDecibelsAndMixInPercent)
{
    const struct
    {
        const char* id;
        std::vector<juce::String> texts;
        std::vector<float> proportions;
        const char* unit;
    } cases[] = {
        {"outputGain", {minus + "12", minus + "6", "0", "+6", "+12"}, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, "dB"},
        {"inputGain", {minus + "24", minus + "12", "0", "+12"}, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}, "dB"},
        {"mix", {"0", "25", "50", "75", "100"}, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, "%"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const auto& row = *parameters::find(c.id);
        const auto scale = DialScale::forParameter(row);
        EXPECT_EQ(textsOf(scale), c.texts);
        EXPECT_EQ(scale.unit, c.unit);
        ASSERT_EQ(scale.marks.size(), c.proportions.size());
        for (std::size_t i = 0; i < c.proportions.size(); ++i)
            EXPECT_NEAR(scale.proportionOf(scale.marks[i]), c.proportions[i], 1e-6f) << c.texts[i];

        // On a knob with the parameter's range, the marks stand where the knob puts those values.
        juce::Slider knob;
        knob.setRange(row.minimum, row.maximum, row.step);
        DialScale::attach(knob, c.id);
        const auto carried = DialScale::of(knob);
        EXPECT_EQ(textsOf(carried), c.texts);
        for (std::size_t i = 0; i < c.proportions.size(); ++i)
            EXPECT_NEAR(carried.proportionOf(carried.marks[i], &knob), c.proportions[i], 1e-6f);
    }
}

// A knob whose travel is not even in its value (a skewed range) has its marks where its values are.
TEST(DialScale, MarksFollowTheKnobsOwnMapping)
{
    juce::Slider knob;
    knob.setRange(-12.0, 12.0, 0.01);
    knob.setSkewFactorFromMidPoint(-6.0);
    DialScale::attach(knob, "outputGain");
    const auto scale = DialScale::of(knob);
    ASSERT_EQ(scale.marks[1].text, minus + "6");
    EXPECT_NEAR(scale.proportionOf(scale.marks[1], &knob), 0.5f, 1e-5f);
    EXPECT_NEAR(scale.proportionOf(scale.marks[1]), 0.25f, 1e-6f)
        << "without the knob: the range's own steps";
}

// The network's knobs keep the hardware's dial: 0 to 10 in eleven equal steps, whatever else the knob
// carries or not.
TEST(DialScale, NetworkKnobsKeepTheHardwaresZeroToTen)
{
    const auto hardware = DialScale::zeroToTen();
    ASSERT_EQ(hardware.marks.size(), 11u);
    for (int i = 0; i <= 10; ++i)
    {
        EXPECT_EQ(hardware.marks[static_cast<std::size_t>(i)].text, juce::String(i));
        EXPECT_NEAR(hardware.proportionOf(hardware.marks[static_cast<std::size_t>(i)]), i / 10.0f, 1e-6f);
    }
    EXPECT_TRUE(hardware.unit.isEmpty());

    for (const auto& row : parameters::table)
        if (row.kind == parameters::Kind::amount)
        {
            juce::Slider knob;
            knob.setRange(row.minimum, row.maximum, row.step);
            DialScale::attach(knob, row.id);
            EXPECT_EQ(textsOf(DialScale::of(knob)), textsOf(hardware)) << row.id;
            EXPECT_TRUE(DialScale::of(knob).unit.isEmpty()) << row.id;
        }
    juce::Slider plain, unknown;
    DialScale::attach(unknown, "noSuchParameter");
    EXPECT_EQ(textsOf(DialScale::of(plain)), textsOf(hardware));
    EXPECT_EQ(textsOf(DialScale::of(unknown)), textsOf(hardware));
}

// At each knob's size on the panel the knob takes the room its numbers leave: every number in the
// panel's figures (10 px digits), inside the knob's bounds, clear of the knob's rim and of each other;
// the unit, where it has room under the knob, touches none of them.
TEST(DialScaleDrawing, NumbersStandInsideTheBoundsClearOfTheKnobAndEachOther)
{
    constexpr float start = juce::MathConstants<float>::pi * 1.18f,
                    end = juce::MathConstants<float>::pi * 2.82f;
    const struct
    {
        const char* id;
        int width, height; // the knob's bounds on the panel
        float smallestRadius;
        bool unitSurely; // a knob of this size shows its unit
    } cases[] = {
        {"lowBoost", 107, 102, 28.0f, false},   {"highAtten", 108, 102, 28.0f, false},
        {"outputGain", 108, 102, 22.0f, false}, {"mix", 110, 88, 18.0f, false},
        {"inputGain", 120, 88, 18.0f, false},   {"outputGain", 160, 160, 40.0f, true},
    };
    EXPECT_GE(panel_style::digitHeight(VintageLookAndFeel::scaleFont()), 10.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " " + juce::String(c.width) + " x " + juce::String(c.height));
        const auto* row = parameters::find(c.id);
        ASSERT_NE(row, nullptr);
        const auto scale = DialScale::forParameter(*row);
        const juce::Rectangle<float> bounds(0.0f, 0.0f, static_cast<float>(c.width),
                                            static_cast<float>(c.height));
        const float radius = VintageLookAndFeel::knobRadius(scale, bounds, start, end);
        EXPECT_GE(radius, c.smallestRadius) << "the knob as large as its numbers allow";
        const auto centre = bounds.getCentre();
        const auto labels = VintageLookAndFeel::scaleLabels(scale, centre, radius, start, end);
        ASSERT_GE(labels.size(), scale.marks.size()) << "every number printed";
        for (std::size_t i = 0; i < scale.marks.size(); ++i)
            EXPECT_EQ(labels[i].text, scale.marks[i].text);
        const bool unitShown = labels.size() == scale.marks.size() + 1;
        if (unitShown)
        {
            EXPECT_EQ(labels.back().text, scale.unit);
        }
        EXPECT_TRUE(unitShown || !c.unitSurely);
        for (std::size_t i = 0; i < labels.size(); ++i)
        {
            const auto box = labels[i].box.toFloat();
            EXPECT_TRUE(bounds.contains(box)) << labels[i].text << " at " << box.toString();
            // The box's nearest point to the centre lies outside the knob.
            const juce::Point<float> nearest(std::clamp(centre.x, box.getX(), box.getRight()),
                                             std::clamp(centre.y, box.getY(), box.getBottom()));
            EXPECT_GT(nearest.getDistanceFrom(centre), radius) << labels[i].text;
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].box.intersects(labels[j].box))
                    << labels[i].text << " / " << labels[j].text;
        }
    }
}

// The look-and-feel draws the scale the knob carries: a 0-10 row draws exactly as an unmarked knob, a
// trim differently.
TEST(DialScaleDrawing, TheLookAndFeelDrawsTheCarriedScale)
{
    VintageLookAndFeel lookAndFeel;
    const auto render = [&lookAndFeel](const char* id)
    {
        juce::Slider knob;
        knob.setLookAndFeel(&lookAndFeel);
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange(0.0, 10.0, 0.01);
        if (id != nullptr)
            DialScale::attach(knob, id);
        knob.setBounds(0, 0, 96, 88);
        juce::Image image(juce::Image::ARGB, 96, 88, true);
        {
            juce::Graphics g(image);
            knob.paintEntireComponent(g, false);
        }
        knob.setLookAndFeel(nullptr);
        return image;
    };
    const auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    const auto unmarked = render(nullptr);
    EXPECT_TRUE(same(unmarked, render("lowBoost")));
    EXPECT_TRUE(same(unmarked, render("highBandwidth2")));
    EXPECT_FALSE(same(unmarked, render("outputGain")));
}
} // namespace
