// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ValueEntry.h"
#include "JuceCompat.h"

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
namespace parameters = hesko::parameters;

const juce::String minus(juce::CharPointer_UTF8("\xe2\x88\x92"));

// Return, Escape and leaving the field reach the entry through the message loop, as they do on a panel.
void settle()
{
    hesko::juce_compat::runMessagesFor(20);
}

void press(juce::TextEditor& field, int key)
{
    field.keyPressed(juce::KeyPress(key));
    settle();
}

struct Typed
{
    const char* id;
    juce::String text;
    std::optional<float> applied; // nothing: refused
    juce::String message;         // the line under the field after Return
};

// What a person types, in the forms hosts take, for a knob in decibels, a frequency switch in hertz and
// one in kilohertz, a 0-10 amount and Mix: the plain value applied, or the text refused with what the
// control takes (a value past either end, or between a switch's positions, among them).
TEST(ValueEntry, AppliesWhatHostsTakeAndSaysWhatElseItTakes)
{
    const juce::String outputTakes = "Output takes a number from " + minus + "12 to 12 (dB)";
    const juce::String lowFrequencyTakes = "Low Frequency takes 20, 30, 60 or 100 (Hz)";
    const juce::String lowBoostTakes = "Low Boost takes a number from 0 to 10";
    const juce::String mixTakes = "Mix takes a number from 0 to 100 (%)";
    const Typed cases[] = {
        {"outputGain", "+3 dB", 3.0f, {}},
        {"outputGain", minus + "3.5", -3.5f, {}},
        {"outputGain", "-6dB", -6.0f, {}},
        {"outputGain", "6,25", 6.25f, {}},
        {"outputGain", "12", 12.0f, {}},
        // Past the ends: refused, as the line says, never held to the range without a word.
        {"outputGain", "+20 dB", std::nullopt, outputTakes},
        {"outputGain", "12.5", std::nullopt, outputTakes},
        {"outputGain", minus + "12.01", std::nullopt, outputTakes},
        {"outputGain", "3 Hz", std::nullopt, outputTakes},
        {"outputGain", "loud", std::nullopt, outputTakes},
        {"outputGain", "", std::nullopt, outputTakes},
        {"lowFrequency", "60 Hz", 2.0f, {}},
        {"lowFrequency", "100", 3.0f, {}},
        // Between a switch's positions: refused with the positions, never moved to the nearest unsaid.
        {"lowFrequency", "25", std::nullopt, lowFrequencyTakes},
        {"lowFrequency", "low", std::nullopt, lowFrequencyTakes},
        {"highBoostFrequency", "12k", 5.0f, {}},
        {"highBoostFrequency", "12 kHz", 5.0f, {}},
        {"highBoostFrequency", "12000", 5.0f, {}},
        {"highBoostFrequency", "13k", std::nullopt, "High Boost Frequency takes 3, 4, 5, 8, 10, 12 or 16 (kHz)"},
        {"highBoostFrequency", "bright", std::nullopt,
         "High Boost Frequency takes 3, 4, 5, 8, 10, 12 or 16 (kHz)"},
        {"lowBoost", "6,25", 6.25f, {}},
        {"lowBoost", "7", 7.0f, {}},
        {"lowBoost", minus + "3.5", std::nullopt, lowBoostTakes},
        {"lowBoost", "10", 10.0f, {}},
        {"mix", "100.5", std::nullopt, mixTakes},
        {"lowBoost", "7 dB", std::nullopt, lowBoostTakes},
        {"lowBoost2", "lots", std::nullopt, "Low Boost 2 takes a number from 0 to 10"},
        {"mix", "50 %", 50.0f, {}},
        {"mix", "75%", 75.0f, {}},
        {"mix", "62.5", 62.5f, {}},
        {"mix", "50 dB", std::nullopt, mixTakes},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + ": \"" + c.text + "\"");
        const auto& row = *parameters::find(c.id);
        std::vector<float> applied;
        int closed = 0;
        ValueEntry entry(row, row.defaultValue, [&applied](float plain) { applied.push_back(plain); });
        entry.onClose = [&closed] { ++closed; };
        entry.getField().setText(c.text);
        press(entry.getField(), juce::KeyPress::returnKey);
        if (c.applied)
        {
            ASSERT_EQ(applied.size(), 1u);
            EXPECT_FLOAT_EQ(applied.front(), *c.applied);
            EXPECT_FALSE(entry.isOpen());
            EXPECT_EQ(closed, 1);
        }
        else
        {
            EXPECT_TRUE(applied.empty());
            EXPECT_TRUE(entry.isOpen()) << "open to try again";
            EXPECT_EQ(closed, 0);
            EXPECT_EQ(entry.getMessage(), c.message);
        }
    }
}

// The field opens on the value as hosts show it, and takes that text back unchanged.
TEST(ValueEntry, OpensOnTheValueAsHostsShowIt)
{
    const struct
    {
        const char* id;
        float plain;
        juce::String text;
    } cases[] = {{"outputGain", -3.0f, minus + "3.0 dB"},
                 {"highAttenFrequency", 1.0f, "10 kHz"},
                 {"mix", 70.0f, "70 %"},
                 {"highBandwidth", 6.25f, "6.25"}};
    for (const auto& c : cases)
    {
        std::vector<float> applied;
        ValueEntry entry(*parameters::find(c.id), c.plain,
                         [&applied](float plain) { applied.push_back(plain); });
        EXPECT_EQ(entry.getField().getText(), c.text) << c.id;
        press(entry.getField(), juce::KeyPress::returnKey);
        ASSERT_EQ(applied.size(), 1u) << c.id;
        EXPECT_FLOAT_EQ(applied.front(), c.plain) << c.id;
    }
}

// Escape, or leaving the field without Return, changes nothing, after good text or a refusal alike; a
// refusal leaves the field open, and the next good Return applies once.
TEST(ValueEntry, EscapeOrLeavingCancels)
{
    const auto& row = parameters::row("outputGain");
    const struct
    {
        const char* what;
        bool refusedFirst;
        bool leave; // lose the focus rather than press Escape
    } cases[] = {{"Escape", false, false},
                 {"Escape after a refusal", true, false},
                 {"leaving the field", false, true},
                 {"leaving after a refusal", true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<float> applied;
        int closed = 0;
        ValueEntry entry(row, 0.0f, [&applied](float plain) { applied.push_back(plain); });
        entry.onClose = [&closed] { ++closed; };
        if (c.refusedFirst)
        {
            entry.getField().setText("nine");
            press(entry.getField(), juce::KeyPress::returnKey);
            ASSERT_TRUE(entry.isOpen());
        }
        entry.getField().setText("+4 dB");
        if (c.leave)
        {
            entry.getField().focusLost(juce::Component::focusChangedByMouseClick);
            settle();
        }
        else
            press(entry.getField(), juce::KeyPress::escapeKey);
        EXPECT_TRUE(applied.empty());
        EXPECT_FALSE(entry.isOpen());
        EXPECT_EQ(closed, 1);
        press(entry.getField(), juce::KeyPress::returnKey);
        EXPECT_TRUE(applied.empty()) << "a closed entry applies nothing";
    }

    std::vector<float> applied;
    ValueEntry entry(row, 0.0f, [&applied](float plain) { applied.push_back(plain); });
    entry.getField().setText("nine");
    press(entry.getField(), juce::KeyPress::returnKey);
    entry.getField().setText("-9");
    press(entry.getField(), juce::KeyPress::returnKey);
    EXPECT_EQ(applied, std::vector<float>{-9.0f});
}

// Screen readers find the field by the control it sets, and are told why a text was refused.
TEST(ValueEntry, IsNamedForScreenReaders)
{
    ValueEntry entry(parameters::row("mix"), 100.0f, {});
    EXPECT_EQ(entry.getField().getTitle(), "Mix value");
    EXPECT_EQ(entry.getTitle(), "Type a value for Mix");
    EXPECT_TRUE(entry.getField().isAccessible());
    entry.getField().setText("half");
    press(entry.getField(), juce::KeyPress::returnKey);
    EXPECT_EQ(entry.getField().getDescription(), "Mix takes a number from 0 to 100 (%)");

    EXPECT_EQ(ValueEntry::menuItemText(), juce::String(juce::CharPointer_UTF8("Type a value\xe2\x80\xa6")));
    EXPECT_EQ(ValueEntry::controlName(parameters::row("outputGain")), "Output");
    EXPECT_EQ(ValueEntry::controlName(parameters::row("highBoost")), "High Boost")
        << "\"Boost\" is two knobs";
    EXPECT_EQ(ValueEntry::controlName(parameters::row("inputGain")), "Input");
}

// Opened over a control: in the control's parent, over it and through its zoom, with a new entry
// replacing one still open (which applies nothing).
TEST(ValueEntry, OpensOverTheControlInItsParent)
{
    juce::Component panel; // the panel at 150 %: 900 x 500 as laid out
    panel.setBounds(0, 0, 1350, 750);
    juce::Slider knob;
    panel.addAndMakeVisible(knob);
    knob.setBounds(686, 400, 50, 50);
    knob.setTransform(juce::AffineTransform::scale(1.5f));

    std::unique_ptr<ValueEntry> slot;
    std::vector<float> first, second;
    auto& entry = ValueEntry::openOver(slot, knob, parameters::row("mix"), 40.0f,
                                       [&first](float plain) { first.push_back(plain); });
    EXPECT_EQ(slot.get(), &entry);
    EXPECT_EQ(entry.getParentComponent(), &panel);
    EXPECT_TRUE(entry.isVisible());
    EXPECT_EQ(entry.getTransform(), knob.getTransform());
    const auto within = panel.getLocalBounds().toFloat().transformedBy(knob.getTransform().inverted());
    EXPECT_TRUE(within.contains(entry.getBounds().toFloat())) << "kept inside the panel at the zoom";
    EXPECT_TRUE(entry.getBounds().intersects(knob.getBounds()));

    auto& replacing = ValueEntry::openOver(slot, knob, parameters::row("mix"), 40.0f,
                                           [&second](float plain) { second.push_back(plain); });
    replacing.getField().setText("30");
    press(replacing.getField(), juce::KeyPress::returnKey);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<float>{30.0f});
    EXPECT_EQ(replacing.getParentComponent(), nullptr) << "closed: out of the panel";
}

// The ready-made Apply sets the parameter once, inside one gesture.
TEST(ValueEntry, AppliesAsOneGestureOnTheParameter)
{
    AmberslopeAudioProcessor processor;
    auto& parameter = *processor.parameters.getParameter("outputGain");
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        std::vector<juce::String> events;
        void parameterValueChanged(int, float) override { events.push_back("value"); }
        void parameterGestureChanged(int, bool starting) override
        {
            events.push_back(starting ? "begin" : "end");
        }
    } recorder;
    parameter.addListener(&recorder);
    ValueEntry entry(parameters::row("outputGain"), 0.0f, ValueEntry::asGestureOn(parameter));
    entry.getField().setText("+4.5 dB");
    press(entry.getField(), juce::KeyPress::returnKey);
    parameter.removeListener(&recorder);
    EXPECT_EQ(recorder.events, (std::vector<juce::String>{"begin", "value", "end"}));
    EXPECT_NEAR(parameter.convertFrom0to1(parameter.getValue()), 4.5f, 1e-4f);
}
} // namespace
