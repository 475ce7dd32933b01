// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/PluginEditor.h"
#include "../AudioTestSupport.h"
#include "../MenuChoice.h"
#include "JuceCompat.h"
#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/LoudnessChange.h"
#include "dsp/circuit/RealtimePassiveEq.h"
#include "plugin/PluginProcessor.h"
#include "state/ControlLabels.h"
#include "state/ParameterIds.h"
#include "ui/DialScale.h"
#include "ui/PanelSelector.h"
#include "ui/PanelStyle.h"
#include "ui/PresetBar.h"
#include "ui/PresetDialogs.h"
#include "ui/ResponseView.h"
#include "ui/ValueEntry.h"
#include "ui/ZoomLevels.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <thread>
#include <unistd.h>

namespace
{
using Editor = AmberslopeAudioProcessorEditor;

// A part of the panel by its ID, wherever it lies in the panel's parts.
juce::Component* findPart(juce::Component& within, const char* id)
{
    for (auto* part : within.getChildren())
        if (part->getComponentID() == id)
            return part;
    for (auto* part : within.getChildren())
        if (auto* found = findPart(*part, id))
            return found;
    return nullptr;
}

template <typename T = juce::Component> T& child(Editor& editor, const char* id)
{
    auto* found = dynamic_cast<T*>(findPart(editor, id));
    if (found == nullptr)
        throw std::runtime_error(std::string("no child ") + id);
    return *found;
}

class EditorFixture : public ::testing::Test
{
protected:
    AmberslopeAudioProcessor processor;
    std::unique_ptr<Editor> editor{static_cast<Editor*>(processor.createEditor())};
};

// Every part of the panel that has an ID, with where it lies on the panel (whichever part holds it).
std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> partsOnThePanel(Editor& editor)
{
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> parts;
    const std::function<void(juce::Component&)> visit = [&](juce::Component& within)
    {
        for (auto* part : within.getChildren())
        {
            if (part->getComponentID().isNotEmpty())
                parts.emplace_back(part, editor.getLocalArea(part->getParentComponent(), part->getBounds()));
            visit(*part);
        }
    };
    visit(editor);
    return parts;
}

// At the panel's own size every part lies on the plate; no control lies on another, and no printed text
// on a control; each caption sits just above or left of its control; each frame's controls and captions
// lie under its title; and every printed text has the room it needs.
TEST_F(EditorFixture, TheLayoutKeepsEveryPartOnThePlateApartAndLegible)
{
    // Captions take their own rectangles from the second layout on (the first runs before they are attached).
    editor->resized();
    editor->setVisible(true); // (only what is visible takes clicks)
    EXPECT_EQ(editor->getWidth(), Editor::panelWidth);
    EXPECT_EQ(editor->getHeight(), Editor::panelHeight);
    const auto plate = editor->getLocalBounds().reduced(16); // inside the plate's rim
    const auto parts = partsOnThePanel(*editor);
    ASSERT_GT(parts.size(), 40u);
    const auto isLabel = [](juce::Component* c) { return dynamic_cast<juce::Label*>(c) != nullptr; };
    const auto related = [](juce::Component* a, juce::Component* b)
    { return a->isParentOf(b) || b->isParentOf(a); };
    // The status line lies over the foot of the read-out and the notices, in their place while it shows.
    auto& statusLine = child(*editor, "statusLabel");

    for (const auto& [part, area] : parts)
    {
        SCOPED_TRACE(part->getComponentID());
        EXPECT_TRUE(plate.contains(area)) << area.toString();
        EXPECT_FALSE(area.isEmpty());
        if (!isLabel(part))
        {
            EXPECT_TRUE(area.getWidth() >= 16 && area.getHeight() >= 16)
                << "too small to aim at: " << area.toString();
            // A click at its centre reaches it: no part lies over it.
            auto* hit = editor->getComponentAt(area.getCentre());
            EXPECT_TRUE(hit == part || part->isParentOf(hit))
                << "a click at its centre reaches " << (hit != nullptr ? hit->getComponentID() : "nothing");
        }
        for (const auto& [other, otherArea] : parts)
        {
            if (other == part || related(part, other) ||
                (isLabel(part) && isLabel(other) && (part == &statusLine || other == &statusLine)))
                continue;
            if (!isLabel(part) || !isLabel(other))
            {
                EXPECT_FALSE(area.intersects(otherArea)) << "lies on " << other->getComponentID();
            }
        }

        if (auto* label = dynamic_cast<juce::Label*>(part); label != nullptr && label->getText().isNotEmpty())
        {
            const auto room = label->getBorderSize().subtractedFrom(label->getLocalBounds());
            juce::GlyphArrangement line;
            line.addLineOfText(label->getFont(), label->getText(), 0.0f, 0.0f);
            const auto needed = line.getBoundingBox(0, line.getNumGlyphs(), true).getWidth();
            EXPECT_LE(needed * label->getMinimumHorizontalScale(), static_cast<float>(room.getWidth()) + 0.5f)
                << "\"" << label->getText() << "\" does not fit";
            EXPECT_LE(label->getFont().getHeight(), static_cast<float>(room.getHeight()) + 0.5f)
                << label->getText();
        }
        if (auto* caption = dynamic_cast<juce::Label*>(part);
            caption != nullptr && caption->getAttachedComponent() != nullptr)
        {
            auto* control = caption->getAttachedComponent();
            const auto at = editor->getLocalArea(control->getParentComponent(), control->getBounds());
            const bool above = area.getBottom() <= at.getY() && at.getY() - area.getBottom() <= 8 &&
                               area.getX() <= at.getCentreX() && at.getCentreX() <= area.getRight();
            const bool left = area.getRight() <= at.getX() && at.getX() - area.getRight() <= 8 &&
                              area.getY() <= at.getCentreY() && at.getCentreY() <= area.getBottom();
            EXPECT_TRUE(above || left) << "beside " << control->getComponentID() << " at " << at.toString()
                                       << ", not at " << area.toString();
        }
    }

    // The frames: under the name plate, each control and caption in the column of one frame's title.
    std::vector<juce::Rectangle<int>> titles;
    for (const char* id :
         {"lowSectionLabel", "highBoostSectionLabel", "highAttenSectionLabel", "outputSectionLabel"})
        titles.push_back(
            editor->getLocalArea(child(*editor, id).getParentComponent(), child(*editor, id).getBounds()));
    auto* frames = child(*editor, "lowSectionLabel").getParentComponent();
    for (const auto& [part, area] : parts)
    {
        if (part->getParentComponent() != frames || area.getY() < titles.front().getBottom())
            continue;
        int columns = 0;
        for (const auto& title : titles)
            columns += title.getX() <= area.getX() && area.getRight() <= title.getRight() ? 1 : 0;
        EXPECT_EQ(columns, 1) << part->getComponentID() << " at " << area.toString();
    }
}

// At 100 % the response view takes well over a third of the panel, and every figure a user reads
// prints its digits at least 10 px high: the dials' numbers, the meters' scales and peaks, the
// read-outs, the selectors' values, the zoom and range, the plot's own scales.
TEST_F(EditorFixture, TheCurveLeadsThePanelAndEveryFigureReadsAtTenPixels)
{
    editor->setZoom(100);
    const auto view = child(*editor, "responseView").getBounds();
    EXPECT_GE(static_cast<double>(view.getWidth()) * view.getHeight(),
              0.35 * Editor::panelWidth * Editor::panelHeight)
        << view.toString();

    auto& look = editor->getLookAndFeel();
    const auto labelFont = [&](const char* id)
    {
        auto& label = child<juce::Label>(*editor, id);
        return look.getLabelFont(label);
    };
    const auto buttonFont = [&](const char* id)
    {
        auto& button = child<juce::TextButton>(*editor, id);
        return look.getTextButtonFont(button, button.getHeight());
    };
    auto& meter = child<LevelMeterView>(*editor, "inputMeter");
    auto& plot = child<ResponseView>(*editor, "responseView");
    const auto plotFont = [](const std::vector<ResponseView::GridLabel>& labels)
    { return hesko::juce_compat::makeFont(labels.empty() ? 0.0f : labels.front().box.getHeight()); };
    const std::pair<const char*, juce::Font> figures[] = {
        {"dial numbers", VintageLookAndFeel::scaleFont()},
        {"meter scale", panel_style::bold(meter.layout().numberHeight)},
        {"value read-out", labelFont("readoutLabel")},
        {"Auto Gain's correction", labelFont("autoGainReading")},
        {"notices", labelFont("noticeLabel")},
        {"status line", labelFont("statusLabel")},
        {"a frequency selector", look.getComboBoxFont(child<juce::ComboBox>(*editor, "lowFrequencyBox"))},
        {"zoom", buttonFont("zoomButton")},
        {"the view's range", buttonFont("responseRangeButton")},
        {"the plot's levels", plotFont(plot.levelLabels())},
        {"the plot's frequencies", plotFont(plot.frequencyLabels())},
    };
    for (const auto& [what, font] : figures)
        EXPECT_GE(panel_style::digitHeight(font), 10.0f) << what << " at " << font.getHeight();
    // A typed value's field and what it says of a value it refuses.
    ValueEntry entry(*hesko::parameters::find("outputGain"), 0.0f, [](float) {});
    for (auto* part : entry.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*>(part))
        {
            EXPECT_GE(panel_style::digitHeight(field->getFont()), 10.0f) << "the typed value";
        }
        if (auto* message = dynamic_cast<juce::Label*>(part))
        {
            EXPECT_GE(panel_style::digitHeight(message->getFont()), 10.0f) << "the refusal";
        }
    }
    // The meters' numbers have the room to print so.
    for (const auto& mark : meter.scaleMarks())
        if (!mark.numberBox.isEmpty())
        {
            EXPECT_GE(mark.numberBox.getHeight(), panel_style::figureHeight() - 0.01f) << mark.text;
        }
}

// Whatever size a host forces, the parts keep their 100 % layout and are drawn through the scale:
// nothing goes negative, nothing is squeezed.
TEST_F(EditorFixture, AnySizeScalesThePartsWithoutSqueezingThem)
{
    const auto knob = child(*editor, "lowBoostKnob").getBounds();
    const auto view = child(*editor, "responseView").getBounds();
    const auto selectorWidth = child(*editor, "lowFrequencyBox").getWidth();
    for (auto [w, h] : {std::pair{600, 300}, {200, 150}, {60, 40}, {0, 0}, {2450, 1750}})
    {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        editor->setBounds(0, 0, w, h);
        editor->resized();
        for (auto* c : editor->getChildren())
        {
            EXPECT_GE(c->getWidth(), 0) << c->getComponentID();
            EXPECT_GE(c->getHeight(), 0) << c->getComponentID();
        }
        EXPECT_EQ(child(*editor, "lowBoostKnob").getBounds(), knob);
        EXPECT_EQ(child(*editor, "responseView").getBounds(), view);
        EXPECT_EQ(child(*editor, "lowFrequencyBox").getWidth(), selectorWidth);
    }
    // The window's corner resizer sits in the window's corner at every size, not scaled again.
    for (const int percent : {75, 100, 150})
    {
        editor->setZoom(percent);
        juce::Component* corner = nullptr;
        for (auto* c : editor->getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*>(c) != nullptr)
                corner = c;
        ASSERT_NE(corner, nullptr);
        EXPECT_EQ(corner->getBoundsInParent().getBottomRight(), editor->getLocalBounds().getBottomRight())
            << percent;
    }
    editor->setZoom(100);
}

TEST_F(EditorFixture, ControlsAndParametersFollowEachOther)
{
    auto& knob = child<juce::Slider>(*editor, "lowBoostKnob");
    knob.setValue(7.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("lowBoost")->load(), 7.5f);

    auto& box = child<juce::ComboBox>(*editor, "highBoostFrequencyBox");
    box.setSelectedId(6, juce::sendNotificationSync); // item 6 is "12"
    EXPECT_EQ(processor.parameters.getRawParameterValue("highBoostFrequency")->load(), 5.0f);

    hesko::test::setPlain(processor, "lowFrequency", 3.0f);
    hesko::test::setPlain(processor, "outputGain", -6.0f);
    hesko::test::setPlain(processor, "eqIn", 0.0f);
    hesko::juce_compat::runMessagesFor(50); // attachments update asynchronously
    EXPECT_EQ(child<juce::ComboBox>(*editor, "lowFrequencyBox").getText(), "100");
    EXPECT_DOUBLE_EQ(child<juce::Slider>(*editor, "outputGainKnob").getValue(), -6.0);
    EXPECT_FALSE(child<juce::ToggleButton>(*editor, "eqInButton").getToggleState());

    // The strip's controls, both ways.
    child<juce::ComboBox>(*editor, "qualityBox").setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(processor.parameters.getRawParameterValue("quality")->load(), 1.0f);
    child<juce::Slider>(*editor, "inputGainKnob").setValue(-7.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("inputGain")->load(), -7.5f);
    hesko::test::setPlain(processor, "quality", 0.0f);
    hesko::test::setPlain(processor, "inputGain", 6.0f);
    hesko::juce_compat::runMessagesFor(50);
    EXPECT_EQ(child<juce::ComboBox>(*editor, "qualityBox").getText(), "Standard");
    EXPECT_DOUBLE_EQ(child<juce::Slider>(*editor, "inputGainKnob").getValue(), 6.0);
}

// The selectors print numbers in bold, as on the panel, and words in the regular weight: a bold "i"
// closes up into an "I" at 75 and 100 % ("HIgh").
TEST_F(EditorFixture, SelectorsOfWordsAreNotBold)
{
    const struct
    {
        const char* id;
        bool bold;
    } cases[] = {{"lowFrequencyBox", true},
                 {"highBoostFrequencyBox", true},
                 {"highAttenFrequencyBox", true},
                 {"qualityBox", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const juce::Label* text = nullptr;
        for (auto* part : child(*editor, c.id).getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(part))
                text = label;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getFont().isBold(), c.bold);
    }
}

// Every row the panel shows has one control there, bound to it (the frames' nine to the first setting's
// or the second's, as the frames show): the control is titled with the row's name, a selector lists the
// row's labels and says the value with its unit, a knob spans the row's range with the row's scale
// around it and returns to the row's default on a double-click, and a switch shows the row's state.
TEST_F(EditorFixture, EveryRowOnThePanelHasAControlShowingTheRow)
{
    namespace parameters = hesko::parameters;
    const auto text = [](std::string_view utf8)
    { return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size())); };
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    std::map<std::string, int> controlsOf;
    // In Dual the frames offer the second setting.
    hesko::test::setPlain(processor, hesko::parameter_ids::stereoMode, 1.0f);
    hesko::juce_compat::runMessagesFor(50);
    for (const bool second : {false, true})
    {
        editor->showSecondSetting(second);
        ASSERT_EQ(editor->showsSecondSetting(), second);
        for (const auto& [part, area] : partsOnThePanel(*editor))
        {
            const auto* id = editor->parameterOf(*part);
            if (id == nullptr)
                continue;
            const auto& row = *parameters::find(id);
            SCOPED_TRACE(std::string(row.id) + " on " + part->getComponentID().toStdString());
            // The frames' nine follow the setting shown; the rest stay as they are.
            EXPECT_NE(row.setting, second ? parameters::Setting::first : parameters::Setting::second);
            if (!second || row.setting == parameters::Setting::second)
                ++controlsOf[std::string(row.id)];
            EXPECT_EQ(part->getTitle(), text(row.name));
            EXPECT_TRUE(row.onPanel);
            auto& parameter = *processor.parameters.getParameter(id);
            const auto plain = parameter.convertFrom0to1(parameter.getValue());
            if (auto* knob = dynamic_cast<juce::Slider*>(part))
            {
                EXPECT_EQ(knob->getDescription(), text(row.name) + " control");
                EXPECT_EQ(knob->getMinimum(), row.minimum);
                EXPECT_EQ(knob->getMaximum(), row.maximum);
                EXPECT_EQ(knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
                EXPECT_EQ(knob->getTextBoxPosition(), juce::Slider::NoTextBox);
                EXPECT_EQ(knob->getMouseDragSensitivity(), 220);
                const auto rotary = knob->getRotaryParameters();
                EXPECT_EQ(rotary.startAngleRadians, juce::MathConstants<float>::pi * 1.18f);
                EXPECT_EQ(rotary.endAngleRadians, juce::MathConstants<float>::pi * 2.82f);
                EXPECT_TRUE(rotary.stopAtEnd);
                EXPECT_NE(dynamic_cast<VintageLookAndFeel*>(&knob->getLookAndFeel()), nullptr);
                juce::StringArray marks, rowMarks;
                for (const auto& mark : DialScale::of(*knob).marks)
                    marks.add(mark.text);
                for (const auto& mark : DialScale::forParameter(row).marks)
                    rowMarks.add(mark.text);
                EXPECT_EQ(marks, rowMarks);
                // Moved away, then double-clicked: the parameter is at the row's default.
                knob->setValue(row.defaultValue == row.maximum ? row.minimum : row.maximum,
                               juce::sendNotificationSync);
                EXPECT_NE(parameter.convertFrom0to1(parameter.getValue()), row.defaultValue);
                knob->mouseDoubleClick(juce::MouseEvent(mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, knob,
                                                        knob, juce::Time::getCurrentTime(), {},
                                                        juce::Time::getCurrentTime(), 2, false));
                EXPECT_EQ(parameter.convertFrom0to1(parameter.getValue()), row.defaultValue);
            }
            else if (auto* box = dynamic_cast<juce::ComboBox*>(part))
            {
                ASSERT_EQ(static_cast<std::size_t>(box->getNumItems()), row.labels.size());
                for (int i = 0; i < box->getNumItems(); ++i)
                {
                    EXPECT_EQ(box->getItemText(i), text(row.labels[static_cast<std::size_t>(i)]));
                    EXPECT_EQ(box->getItemId(i), i + 1);
                }
                EXPECT_EQ(box->getText(), text(row.labels[static_cast<std::size_t>(plain)]));
                // The value with its unit, for screen readers.
                EXPECT_EQ(box->getDescription(), hesko::control_profile::valueReadout(id, plain));
            }
            else if (auto* button = dynamic_cast<juce::ToggleButton*>(part))
            {
                EXPECT_EQ(button->getToggleState(), plain >= 0.5f);
            }
            else
            {
                ADD_FAILURE() << "a control the panel binds is a knob, a selector or a switch";
            }
        }
    }
    editor->showSecondSetting(false);
    for (const auto& row : parameters::table)
        EXPECT_EQ(controlsOf[std::string(row.id)], row.onPanel ? 1 : 0) << row.id;

    // Captions print the panel's own words, and screen readers skip them: the control's title says it.
    for (const char* caption : {"lowFrequencyCaption", "lowBoostCaption", "outputGainCaption", "mixCaption"})
        EXPECT_FALSE(child(*editor, caption).isAccessible()) << caption;
    EXPECT_EQ(child<juce::Label>(*editor, "lowBoostCaption").getText(), "BOOST");
    EXPECT_EQ(child<juce::Label>(*editor, "highBandwidthCaption").getText(), "BANDWIDTH");
    EXPECT_EQ(child(*editor, "analogNoiseButton").getDescription(), "");
    // Auto is not self-explaining: the box says what it does.
    EXPECT_TRUE(child<juce::ComboBox>(*editor, "qualityBox").getTooltip().contains("renders offline"));
}

// ---------------------------------------------------------------------------------------------------
// Painting, headless.

int channelDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

juce::Colour mix(juce::uint32 from, juce::uint32 to, float t)
{
    return juce::Colour(from).interpolatedWith(juce::Colour(to), t);
}

juce::Image snapshot(Editor& editor)
{
    editor.resized();
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
}

// Hovering or dragging a control shows its value in its own unit in the strip; leaving hides it. The
// knobs give screen readers the same text.
TEST_F(EditorFixture, ReadOutsShowEachControlsValueInItsUnit)
{
    const struct
    {
        const char* control;
        const char* parameter;
        float plain;
        const char* text;
    } cases[] = {
        {"lowBoostKnob", "lowBoost", 6.25f, "Boost 6.25"},
        {"highAttenKnob", "highAtten", 3.0f, "Atten 3.00"},
        {"highBandwidthKnob", "highBandwidth", 5.0f, "Bandwidth 5.00"},
        {"lowFrequencyBox", "lowFrequency", 2.0f, "60 Hz"},
        {"highBoostFrequencyBox", "highBoostFrequency", 5.0f, "12 kHz"},
        {"outputGainKnob", "outputGain", -3.0f,
         "Output \xe2\x88\x92"
         "3.0 dB"},
        {"inputGainKnob", "inputGain", 4.5f, "Input +4.5 dB"},
        {"qualityBox", "quality", 1.0f, "Quality High"},
    };
    auto& readout = child<juce::Label>(*editor, "readoutLabel");
    EXPECT_FALSE(readout.isVisible());
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.control);
        hesko::test::setPlain(processor, c.parameter, c.plain);
        auto& control = child(*editor, c.control);
        // Over the control and over anything drawn on it (a selector's number is a label of its own).
        std::vector<juce::Component*> targets{&control};
        for (auto* part : control.getChildren())
            targets.push_back(part);
        for (auto* target : targets)
        {
            const juce::MouseEvent over(mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, target, target,
                                        juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0,
                                        false);
            editor->mouseEnter(over);
            EXPECT_TRUE(readout.isVisible());
            EXPECT_EQ(readout.getText(), juce::String(juce::CharPointer_UTF8(c.text)));
            editor->mouseExit(over);
            EXPECT_FALSE(readout.isVisible());
        }
        if (auto* knob = dynamic_cast<juce::Slider*>(&control))
        {
            EXPECT_EQ(knob->getTextFromValue(c.plain), juce::String(juce::CharPointer_UTF8(c.text)));
        }
    }
    const auto view = child(*editor, "responseView").getBounds();
    EXPECT_GE(readout.getY(), view.getBottom()) << "under the response view";
    EXPECT_LE(readout.getY(), view.getBottom() + 8);
}

// Tab goes through the controls in panel order; a focused knob steps by 1 % of its range on the
// arrows and 10 % on Page Up/Down, and goes to its ends on Home and End; a selector steps on the
// arrows and opens its list on Space.
TEST_F(EditorFixture, TheKeyboardReachesEveryControlInPanelOrderAndSteps)
{
    const char* order[] = {"previousPresetButton",
                           "presetButton",
                           "nextPresetButton",
                           "compareButton",
                           "copyButton",
                           "qualityBox",
                           "zoomButton",
                           "analyserButton",
                           "eqInButton",
                           "analogNoiseButton",
                           "lowFrequencyBox",
                           "lowBoostKnob",
                           "lowAttenKnob",
                           "highBoostFrequencyBox",
                           "highBoostKnob",
                           "highBandwidthKnob",
                           "highAttenFrequencyBox",
                           "highAttenKnob",
                           "outputGainKnob",
                           "stereoModeBox",
                           "autoGainButton",
                           "inputGainKnob",
                           "mixKnob",
                           "responseRangeButton"};
    // Undo and Redo join the order once there is something to undo (greyed out, they take no focus).
    const auto traverser = editor->createKeyboardFocusTraverser();
    auto* at = traverser->getDefaultComponent(editor.get());
    for (const auto* id : order)
    {
        ASSERT_NE(at, nullptr) << id;
        EXPECT_EQ(at->getComponentID(), id);
        at = traverser->getNextComponent(at);
    }
    EXPECT_TRUE(at == nullptr || at->getComponentID() == order[0]) << "nothing else takes the focus";

    const struct
    {
        const char* knob;
        const char* parameter;
        float start;
        int key;
        float expected;
    } steps[] = {
        {"lowBoostKnob", "lowBoost", 5.0f, juce::KeyPress::upKey, 5.1f},
        {"lowBoostKnob", "lowBoost", 5.0f, juce::KeyPress::leftKey, 4.9f},
        {"highBandwidthKnob", "highBandwidth", 5.0f, juce::KeyPress::pageUpKey, 6.0f},
        {"highAttenKnob", "highAtten", 0.5f, juce::KeyPress::pageDownKey, 0.0f},
        {"outputGainKnob", "outputGain", 0.0f, juce::KeyPress::pageUpKey, 2.4f},
        {"inputGainKnob", "inputGain", 0.0f, juce::KeyPress::downKey, -0.36f},
        {"inputGainKnob", "inputGain", 3.0f, juce::KeyPress::homeKey, -24.0f},
        {"mixKnob", "mix", 40.0f, juce::KeyPress::endKey, 100.0f},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(std::string(step.knob) + " key " + std::to_string(step.key));
        hesko::test::setPlain(processor, step.parameter, step.start);
        hesko::juce_compat::runMessagesFor(20);
        auto& knob = child(*editor, step.knob);
        EXPECT_TRUE(knob.getWantsKeyboardFocus());
        EXPECT_TRUE(editor->keyPressed(juce::KeyPress(step.key), &knob)) << "the panel handles it";
        EXPECT_NEAR(processor.parameters.getRawParameterValue(step.parameter)->load(), step.expected, 1e-4);
        auto& readout = child<juce::Label>(*editor, "readoutLabel");
        EXPECT_TRUE(readout.isVisible()) << "a change from the keyboard is shown";
        EXPECT_EQ(readout.getText(),
                  hesko::control_profile::valueReadout(
                      step.parameter, processor.parameters.getRawParameterValue(step.parameter)->load()));
    }

    // Selectors go the knobs' way: Up and Right to the next higher position, Down and Left lower,
    // stopping at the ends.
    const struct
    {
        int key;
        float from, to;
    } selectorSteps[] = {{juce::KeyPress::downKey, 2.0f, 1.0f},
                         {juce::KeyPress::leftKey, 1.0f, 0.0f},
                         {juce::KeyPress::downKey, 0.0f, 0.0f},
                         {juce::KeyPress::upKey, 2.0f, 3.0f},
                         {juce::KeyPress::rightKey, 3.0f, 3.0f}};
    auto& box = child<juce::ComboBox>(*editor, "lowFrequencyBox");
    for (const auto& step : selectorSteps)
    {
        SCOPED_TRACE("key " + std::to_string(step.key) + " from " + std::to_string(step.from));
        hesko::test::setPlain(processor, "lowFrequency", step.from);
        hesko::juce_compat::runMessagesFor(20);
        EXPECT_TRUE(box.keyPressed(juce::KeyPress(step.key)));
        hesko::juce_compat::runMessagesFor(20); // the selector tells its listeners later
        EXPECT_EQ(processor.parameters.getRawParameterValue("lowFrequency")->load(), step.to);
    }

    // Space presses a focused button or switch, as Return does.
    const auto eqIn = processor.parameters.getRawParameterValue("eqIn")->load();
    auto& eqInButton = child<juce::Button>(*editor, "eqInButton");
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey), &eqInButton));
    hesko::juce_compat::runMessagesFor(20);
    EXPECT_NE(processor.parameters.getRawParameterValue("eqIn")->load(), eqIn);
    const bool comparingB = processor.isComparingB();
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey),
                                   &child<juce::Button>(*editor, "compareButton")));
    hesko::juce_compat::runMessagesFor(20);
    EXPECT_NE(processor.isComparingB(), comparingB);
    // Space or Alt+Down opens a selector's list (Return types a value into it).
    struct Listing : PanelSelector
    {
        int opened = 0;
        void showPopup() override { ++opened; }
    } listing;
    EXPECT_TRUE(listing.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(
        listing.keyPressed(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_EQ(listing.opened, 2);
}

// The editor never opens larger than the screen it is on: only the zoom levels whose panel fits are
// offered (all of them when no screen is known, at least the smallest on a tiny one).
TEST(EditorZoom, OnlyLevelsThatFitTheScreenAreOffered)
{
    const struct
    {
        juce::Rectangle<int> screen;
        std::vector<int> levels;
    } cases[] = {
        // Room is left for the window's title bar and what the host shows above the panel.
        {{0, 0, 1920, 1080}, {75, 100, 125}},
        {{0, 0, 2560, 1440}, {75, 100, 125, 150}},
        {{0, 0, 2560, 1600}, {75, 100, 125, 150, 200}},
        {{0, 0, 1366, 768}, {75}},
        {{0, 0, 800, 600}, {75}},
        {{0, 0, 640, 480}, {75}},
        {{}, {75, 100, 125, 150, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zoom_levels::fitting(c.screen, Editor::panelWidth, Editor::panelHeight), c.levels)
            << c.screen.toString();
    // The window's corner goes as far as the screen takes, between the menu's levels too.
    const std::pair<juce::Rectangle<int>, int> largest[] = {
        {{0, 0, 1920, 1080}, 140}, {{0, 0, 1366, 768}, 95}, {{0, 0, 640, 480}, 75}, {{}, 400}};
    for (const auto& [screen, percent] : largest)
        EXPECT_EQ(zoom_levels::largestPercent(screen, Editor::panelWidth, Editor::panelHeight), percent)
            << screen.toString();

    // The menu offers that size too where it is no level of its own (95 % on a 1366 x 768 screen,
    // where the panel opens at it): choosing it comes back to it, through its own call.
    int chosen = 0, fitted = 0;
    const auto menu = zoom_levels::menu(
        {75}, 75, [&chosen](int percent) { chosen = percent; }, 95,
        [&fitted](int percent) { fitted = percent; });
    ASSERT_TRUE(hesko::test::choose(menu, "Fit the screen (95 %)"));
    EXPECT_EQ(fitted, 95);
    EXPECT_EQ(chosen, 0) << "not a level, so no default for other screens";
    const auto atALevel = zoom_levels::menu(
        {75, 100}, 100, [](int) {}, 100, [](int) {});
    EXPECT_FALSE(hesko::test::choose(atALevel, "Fit the screen (100 %)")) << "the level itself is there";
}

// The focus ring is drawn in the panel's amber around the focused control.
TEST_F(EditorFixture, TheFocusRingIsDrawnAroundTheControl)
{
    juce::Image image(juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g(image);
        panel_style::paintFocusRing(g, {20, 20, 60, 40});
    }
    const auto ring = image.getPixelAt(18, 40);
    EXPECT_GT(ring.getRed(), 150);
    EXPECT_GT(ring.getAlpha(), 100);
    EXPECT_EQ(image.getPixelAt(50, 40).getAlpha(), 0) << "only the ring";
}

// The curve in the strip follows the controls: flat at the flat setting; a low boost lifts its low end
// and a high boost its top, and it is drawn where its levels say.
TEST_F(EditorFixture, TheResponseCurveFollowsTheControls)
{
    auto& view = child<ResponseView>(*editor, "responseView");
    view.refresh();
    const auto nearest = [&view](double f)
    {
        std::size_t best = 0;
        for (std::size_t i = 0; i < view.curvePointCount(); ++i)
            if (std::abs(std::log(view.curveHzAt(i) / f)) < std::abs(std::log(view.curveHzAt(best) / f)))
                best = i;
        return best;
    };
    ASSERT_GT(view.curvePointCount(), 200u);
    for (std::size_t i = 0; i < view.curvePointCount(); ++i)
        ASSERT_NEAR(view.curveLevelDbAt(0, i), 0.0, 0.05) << "flat at " << view.curveHzAt(i) << " Hz";

    hesko::test::setPlain(processor, "lowBoost", 10.0f);
    hesko::test::setPlain(processor, "highBoostFrequency", 5.0f); // 12 kHz
    hesko::test::setPlain(processor, "highBoost", 8.0f);
    view.refresh();
    const auto low = nearest(40.0), mid = nearest(1000.0), top = nearest(12000.0);
    EXPECT_GT(view.curveLevelDbAt(0, low), 10.0);
    EXPECT_NEAR(view.curveLevelDbAt(0, mid), 0.0, 1.5);
    EXPECT_GT(view.curveLevelDbAt(0, top), 5.0);

    // Against the network's exact response, made up as the plug-in makes it up.
    hesko::dsp::circuit::RealtimePassiveEq eq;
    eq.prepare(192000.0, processor.requestedEqualizer());
    const double exact =
        20.0 *
        std::log10(std::abs(hesko::dsp::circuit::frequencyResponse(eq.getCircuit(), view.curveHzAt(top))) /
                   eq.getInsertionGain());
    EXPECT_NEAR(view.curveLevelDbAt(0, top), exact, 1e-9);

    // Drawn at the panel's 100 % size, as large as the panel's layout gives it.
    EXPECT_GE(view.getWidth(), 600);
    EXPECT_GE(view.getHeight(), 180);
    juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    {
        juce::Graphics g(image);
        view.paintEntireComponent(g, false);
    }
    const auto at = view.positionOf(view.curveHzAt(top), view.curveLevelDbAt(0, top)).toInt();
    const auto pixel = image.getPixelAt(at.x, at.y);
    EXPECT_GT(pixel.getBrightness(), 0.6f) << "the curve is drawn where its level is";
}

TEST_F(EditorFixture, PaintsThePanel)
{
    const auto image = snapshot(*editor);
    const auto file = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("editor.png");
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    std::cout << "editor picture: " << file.getFullPathName() << "\n";

    // The low boost knob as the look and feel draws it: centred in its bounds, as large as its numbers
    // leave room for.
    const auto& knob = child<juce::Slider>(*editor, "lowBoostKnob");
    const auto knobArea = editor->getLocalArea(knob.getParentComponent(), knob.getBounds()).toFloat();
    const float radius = VintageLookAndFeel::knobRadius(DialScale::of(knob), knobArea.withZeroOrigin(),
                                                        juce::MathConstants<float>::pi * 1.18f,
                                                        juce::MathConstants<float>::pi * 2.82f);
    const auto box = child(*editor, "lowFrequencyBox").getBounds();
    const struct
    {
        const char* what;
        int x, y;
        juce::Colour expected;
        int tolerance;
    } pixels[] = {
        {"background", 3, 3, juce::Colour(0xff111315), 0},
        {"panel below the response view, near the bottom", 500, 660,
         mix(0xff6f7c86, 0xff2f3940, (660.5f - 16) / 668), 3},
        {"panel between the frames and the channels' row", 500, 277,
         mix(0xff6f7c86, 0xff2f3940, (277.5f - 16) / 668), 3},
        {"the bar's shade over the panel's top, between its controls", 618, 24,
         mix(0xff6f7c86, 0xff2f3940, (24.5f - 16) / 668)
             .interpolatedWith(juce::Colours::black, 51.0f / 255.0f),
         3},
        {"screw head", 30, 30, mix(0xffc59b52, 0xff705331, 10.0f / 36.0f), 6},
        {"screw slot (a 1.6 px line, so partly blended)", 34, 34, juce::Colour(0xff3c2a16), 30},
        {"low band frame body", 50, 265, juce::Colour(0xffd5d0bd), 0},
        {"frame outline on the left edge", 34, 240, mix(0xffd5d0bd, 0xff8d897b, 0.5f), 20},
        {"knob body right of the centre", juce::roundToInt(knobArea.getCentreX() + 0.2f * radius),
         juce::roundToInt(knobArea.getCentreY()), mix(0xff302820, 0xff1b1713, 2.2f / 4.0f), 4},
        {"selector body", box.getX() + 8, box.getCentreY(), juce::Colour(0xff1d2428), 0},
    };
    for (const auto& p : pixels)
    {
        const auto got = image.getPixelAt(p.x, p.y);
        EXPECT_LE(channelDistance(got, p.expected), p.tolerance)
            << p.what << " at " << p.x << "," << p.y << ": " << got.toDisplayString(true) << " vs "
            << p.expected.toDisplayString(true);
    }
    // The selector's outline runs just inside its left edge.
    EXPECT_LE(channelDistance(image.getPixelAt(box.getX() + 1, box.getCentreY()), juce::Colour(0xffc59b52)),
              60);
    EXPECT_GE(radius, 28.0f) << "the frames' knobs stay large";
}

// A host's modulator (CLAP) moves what is heard, not the knob: the knob stays at its value and marks
// where the modulation takes it, for the setting the frames show, and the mark goes with the modulation.
TEST_F(EditorFixture, AKnobMarksWhereAHostsModulationTakesIt)
{
    auto& knob = child<juce::Slider>(*editor, "lowBoostKnob");
    hesko::test::setPlain(processor, "lowBoost", 2.0f);
    hesko::juce_compat::runMessagesFor(20);
    const auto index = hesko::parameters::indexOf("lowBoost");
    const auto unmarked = knob.createComponentSnapshot(knob.getLocalBounds());

    processor.modulate(index, 3.0f);
    editor->refreshMeters();
    ASSERT_TRUE(VintageLookAndFeel::modulatedProportion(knob).has_value());
    EXPECT_NEAR(*VintageLookAndFeel::modulatedProportion(knob), 0.5, 1e-6) << "2 + 3 on the 0-10 dial";
    EXPECT_DOUBLE_EQ(knob.getValue(), 2.0) << "the knob stays at its value";
    const auto marked = knob.createComponentSnapshot(knob.getLocalBounds());
    int amber = 0;
    for (int y = 0; y < marked.getHeight(); ++y)
        for (int x = 0; x < marked.getWidth(); ++x)
            amber += marked.getPixelAt(x, y) != unmarked.getPixelAt(x, y) &&
                             channelDistance(marked.getPixelAt(x, y), juce::Colour(0xffd8a03f)) < 40
                         ? 1
                         : 0;
    EXPECT_GT(amber, 20) << "an amber arc where the modulation goes";

    // Held to the range, like the sound.
    processor.modulate(index, 30.0f);
    editor->refreshMeters();
    EXPECT_NEAR(VintageLookAndFeel::modulatedProportion(knob).value_or(-1.0), 1.0, 1e-6);
    // The second setting's knob is marked for the second setting's modulation only.
    hesko::test::setPlain(processor, "stereoMode", 1.0f); // Dual
    hesko::juce_compat::runMessagesFor(250);
    editor->showSecondSetting(true);
    ASSERT_TRUE(editor->showsSecondSetting());
    editor->refreshMeters();
    EXPECT_FALSE(VintageLookAndFeel::modulatedProportion(knob).has_value());
    processor.modulate(hesko::parameters::indexOf("lowBoost2"), 1.0f);
    editor->refreshMeters();
    EXPECT_TRUE(VintageLookAndFeel::modulatedProportion(knob).has_value());
    processor.modulate(hesko::parameters::indexOf("lowBoost2"), 0.0f);
    editor->showSecondSetting(false);
    processor.modulate(index, 0.0f);
    editor->refreshMeters();
    EXPECT_FALSE(VintageLookAndFeel::modulatedProportion(knob).has_value()) << "gone with the modulation";
}

TEST_F(EditorFixture, PointerRestsOnZeroAtMinimumAndOnTenAtMaximum)
{
    const auto brightness = [](juce::Colour c) { return c.getPerceivedBrightness(); };
    const float start = juce::MathConstants<float>::pi * 1.18f;
    const float end = juce::MathConstants<float>::pi * 2.82f;
    const auto& knob = child<juce::Slider>(*editor, "lowBoostKnob");
    const auto area = editor->getLocalArea(knob.getParentComponent(), knob.getBounds()).toFloat();
    const float radius =
        VintageLookAndFeel::knobRadius(DialScale::of(knob), area.withZeroOrigin(), start, end);
    const auto at = [&](const juce::Image& image, float angle)
    {
        const float length = 0.6f * radius;
        return image.getPixelAt(juce::roundToInt(area.getCentreX() + length * std::sin(angle)),
                                juce::roundToInt(area.getCentreY() - length * std::cos(angle)));
    };

    auto minimum = snapshot(*editor);
    EXPECT_GT(brightness(at(minimum, start)), 0.7f) << "pointer towards the 0";
    EXPECT_LT(brightness(at(minimum, end)), 0.3f);

    child<juce::Slider>(*editor, "lowBoostKnob").setValue(10.0, juce::sendNotificationSync);
    auto maximum = snapshot(*editor);
    EXPECT_GT(brightness(at(maximum, end)), 0.7f) << "pointer towards the 10";
    EXPECT_LT(brightness(at(maximum, start)), 0.3f);
}

TEST(VintageLookAndFeel, PressedSelectorDarkensOnlyItsBody)
{
    VintageLookAndFeel lookAndFeel;
    juce::ComboBox box;
    for (bool down : {false, true})
    {
        juce::Image image(juce::Image::ARGB, 80, 36, true);
        juce::Graphics g(image);
        lookAndFeel.drawComboBox(g, 80, 36, down, 0, 0, 80, 36, box);
        EXPECT_EQ(image.getPixelAt(20, 18), juce::Colour(down ? 0xff111416 : 0xff1d2428));
        EXPECT_LE(channelDistance(image.getPixelAt(40, 1), juce::Colour(0xffc59b52)), 60) << "outline";
        EXPECT_EQ(image.getPixelAt(69, 12), juce::Colour(0xffead9aa)) << "arrow";
    }
    EXPECT_EQ(box.findColour(juce::ComboBox::textColourId), juce::Colour(0xfff2e8cf));
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId),
              juce::Colour(0xff6f7c86));
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0xff202529));
}

// ---------------------------------------------------------------------------------------------------
// The status line and its log.

// Captures what is written to the standard error stream while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved = dup(2);
        file = std::tmpfile();
        dup2(fileno(file), 2);
    }
    std::string text()
    {
        std::cerr << std::flush;
        std::fflush(stderr);
        std::rewind(file);
        std::string out;
        for (int c; (c = std::fgetc(file)) != EOF;)
            out.push_back(static_cast<char>(c));
        return out;
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::fclose(file);
    }

private:
    int saved = -1;
    std::FILE* file = nullptr;
};

TEST(EditorStatus, HiddenWhileAllIsWell)
{
    AmberslopeAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    std::unique_ptr<Editor> editor(static_cast<Editor*>(processor.createEditor()));
    StderrCapture capture;
    for (int i = 0; i < 5; ++i)
        editor->timerCallback();
    EXPECT_FALSE(child(*editor, "statusLabel").isVisible());
    EXPECT_EQ(capture.text(), "");
}

// The texts are pinned as the user and the log reader see them.
TEST(EditorStatus, ABypassedProcessorIsShownAndLoggedOncePerEditor)
{
    using hesko::test::PrepareFailure;
    const struct
    {
        const char* name;
        PrepareFailure failure;
        const char* description;
        const char* line;
    } cases[] = {
        {"no circuit compiles", PrepareFailure::noCircuitCompiles, "Invalid circuit parameters",
         "Amberslope circuit compiler: Invalid circuit parameters; requested sequence=2, applied sequence=0, "
         "failed sequence=2; audio is safely bypassed"},
        {"the compilation thread cannot start", PrepareFailure::workerCannotStart,
         "Passive circuit initialization failed",
         "Amberslope circuit compiler: Passive circuit initialization failed; requested sequence=2, applied "
         "sequence=2, failed sequence=0; audio is safely bypassed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AmberslopeAudioProcessor processor(hesko::test::RefusableWorker::access);
        hesko::test::prepareToFail(processor, c.failure, 256);
        ASSERT_TRUE(processor.isDspBypassed());

        StderrCapture capture;
        for (int reopen = 0; reopen < 2; ++reopen)
        {
            std::unique_ptr<Editor> editor(static_cast<Editor*>(processor.createEditor()));
            auto& status = child<juce::Label>(*editor, "statusLabel");
            EXPECT_FALSE(status.isVisible()) << "nothing before the first tick";
            for (int tick = 0; tick < 4; ++tick)
                editor->timerCallback();
            EXPECT_TRUE(status.isVisible());
            EXPECT_EQ(status.getText(), "DSP BYPASSED - REOPEN OR RELOAD THE PLUG-IN");
            EXPECT_EQ(status.getDescription(), c.description);
        }
        const std::string line = c.line;
        EXPECT_EQ(capture.text(), line + "\n" + line + "\n") << "once per editor, byte for byte";
    }
}

// A project saved by a newer version: the editor says so once, on the line and on standard error.
TEST(EditorStatus, AStateFromANewerVersionIsShownAndLoggedOnce)
{
    AmberslopeAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?> <HeskoParameters stateVersion="8"/>)";
    juce::MemoryOutputStream block;
    block.writeInt(0x21324356);
    block.writeInt(static_cast<int>(xml.size()));
    block.write(xml.data(), xml.size());
    block.writeByte(0);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getDataSize()));

    StderrCapture capture;
    std::unique_ptr<Editor> editor(static_cast<Editor*>(processor.createEditor()));
    for (int tick = 0; tick < 4; ++tick)
        editor->timerCallback();
    auto& status = child<juce::Label>(*editor, "statusLabel");
    EXPECT_TRUE(status.isVisible());
    EXPECT_EQ(status.getText(), "STATE NOT LOADED - SAVED BY A NEWER VERSION");
    EXPECT_EQ(capture.text(),
              "Amberslope state: Saved by a newer version of Amberslope (state version 8; this "
              "version reads up to 7); nothing was changed\n");
}

// ---------------------------------------------------------------------------------------------------
// Lifetime.

TEST(EditorLifetime, OpeningAndClosingWhileProcessingLeavesNothingBehind)
{
    AmberslopeAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                buffer.clear();
                processor.processBlock(buffer, midi);
            }
        });
    for (int i = 0; i < 40; ++i)
    {
        std::unique_ptr<Editor> editor(static_cast<Editor*>(processor.createEditor()));
        editor->timerCallback();
        if (i % 10 == 0)
            snapshot(*editor);
        hesko::test::setPlain(processor, "highBoost", static_cast<float>(i % 10));
    }
    stop = true;
    audio.join();
    EXPECT_EQ(processor.getActiveEditor(), nullptr);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Presets, compare and zoom.

namespace
{
// The items of a menu, submenus and headers included, as the user reads them.
struct MenuLine
{
    juce::String text;
    bool enabled;
    bool ticked;
};
std::vector<MenuLine> linesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (!item.isSeparator)
            lines.push_back({item.text, item.isEnabled, item.isTicked});
    }
    return lines;
}

const MenuLine* find(const std::vector<MenuLine>& lines, const juce::String& text)
{
    for (const auto& line : lines)
        if (line.text == text)
            return &line;
    return nullptr;
}

using hesko::test::choose;

// Stands in for the user at the preset commands' questions: types the queued names and gives the
// queued answers, and keeps what it was asked.
class ScriptedDialogs : public PresetDialogs
{
public:
    struct Script
    {
        std::vector<juce::String> names;   // typed, in order; none left: Cancel
        std::vector<bool> answers;         // to confirmations, in order; none left: Cancel
        std::vector<juce::String> asked;   // every title and message, in order
        std::vector<juce::String> offered; // the names filled in
    };
    explicit ScriptedDialogs(std::shared_ptr<Script> s) : script(std::move(s)) {}

    void askForName(juce::Component&, const juce::String& title, const juce::String& initial,
                    std::function<void(const juce::String&)> onOk, std::function<void()> onCancel) override
    {
        script->asked.push_back(title);
        script->offered.push_back(initial);
        if (script->names.empty())
            return onCancel();
        const auto name = script->names.front();
        script->names.erase(script->names.begin());
        onOk(name);
    }
    void confirm(juce::Component&, const juce::String& title, const juce::String& message,
                 const juce::String&, std::function<void()> onYes, std::function<void()> onCancel) override
    {
        script->asked.push_back(title + ": " + message);
        if (script->answers.empty())
            return onCancel();
        const bool yes = script->answers.front();
        script->answers.erase(script->answers.begin());
        if (yes)
            onYes();
        else
            onCancel();
    }

private:
    std::shared_ptr<Script> script;
};

class EditorPresets : public EditorFixture
{
protected:
    EditorPresets() { editor->presets().setDialogs(std::make_unique<ScriptedDialogs>(user)); }
    ~EditorPresets() override { presetFolder().deleteRecursively(); }
    std::shared_ptr<ScriptedDialogs::Script> user = std::make_shared<ScriptedDialogs::Script>();
    float valueIn(const juce::File& file, const char* id)
    {
        const auto xml = juce::XmlDocument::parse(file);
        for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
            if (param->getStringAttribute("id") == id)
                return static_cast<float>(param->getDoubleAttribute("value"));
        return -1000.0f;
    }
    static juce::File presetFolder()
    {
        return hesko::presets::PresetLibrary::presetFolder(hesko::presets::PresetLibrary::userDataFolder());
    }
    float plain(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }
    juce::String shown() { return child<juce::TextButton>(*editor, "presetButton").getButtonText(); }
};

TEST_F(EditorPresets, TheMenuRecallsFactoryProgramsAndMarksAnEdit)
{
    EXPECT_EQ(shown(), "Default");
    const auto lines = linesOf(editor->presets().menu());
    ASSERT_NE(find(lines, "Vocal: air"), nullptr);
    EXPECT_TRUE(find(lines, "Default")->ticked);
    EXPECT_FALSE(find(lines, "Rename \"Default\"...")->enabled) << "factory programs stay as they are";
    EXPECT_FALSE(find(lines, "Delete \"Default\"...")->enabled);
    EXPECT_NE(find(lines, "(none saved yet)"), nullptr);

    ASSERT_TRUE(choose(editor->presets().menu(), "Vocal: air"));
    EXPECT_EQ(processor.getCurrentProgram(), 7);
    EXPECT_EQ(plain("highBoost"), 6.0f);
    EXPECT_EQ(shown(), "Vocal: air");
    hesko::test::setPlain(processor, "highBoost", 7.0f);
    editor->timerCallback();
    EXPECT_EQ(shown(), "Vocal: air (edited)");
    EXPECT_TRUE(find(linesOf(editor->presets().menu()), "Vocal: air")->ticked);
}

TEST_F(EditorPresets, UserPresetsAreSavedListedRecalledRenamedAndDeleted)
{
    hesko::test::setPlain(processor, "lowBoost", 7.5f);
    hesko::test::setPlain(processor, "inputGain", -3.0f);
    const auto mine = processor.getCurrentSetting();
    ASSERT_TRUE(editor->presets().saveUserPreset("Kick: mine").wasOk());
    EXPECT_EQ(shown(), "Kick: mine");
    EXPECT_EQ(editor->getNotice(), "Saved \"Kick: mine\"");
    ASSERT_TRUE(presetFolder().getChildFile("Kick%3A mine.xml").existsAsFile());

    processor.selectProgram(3);
    auto lines = linesOf(editor->presets().menu());
    ASSERT_NE(find(lines, "Kick: mine"), nullptr);
    EXPECT_TRUE(find(lines, "Kick: mine")->enabled);
    ASSERT_TRUE(choose(editor->presets().menu(), "Kick: mine"));
    EXPECT_EQ(processor.getCurrentSetting(), mine);
    EXPECT_EQ(shown(), "Kick: mine");

    lines = linesOf(editor->presets().menu());
    EXPECT_TRUE(find(lines, "Rename \"Kick: mine\"...")->enabled);
    ASSERT_TRUE(editor->presets().renameUserPreset("Kick: mine", "Kick: ours").wasOk());
    EXPECT_EQ(shown(), "Kick: ours");
    EXPECT_EQ(find(linesOf(editor->presets().menu()), "Kick: mine"), nullptr);

    user->answers = {false};
    ASSERT_TRUE(choose(editor->presets().menu(), "Delete \"Kick: ours\"..."));
    EXPECT_EQ(user->asked.back(), "Delete preset: Delete the preset \"Kick: ours\"? This cannot be undone.");
    EXPECT_NE(find(linesOf(editor->presets().menu()), "Kick: ours"), nullptr) << "not without a yes";
    user->answers = {true};
    ASSERT_TRUE(choose(editor->presets().menu(), "Delete \"Kick: ours\"..."));
    EXPECT_EQ(editor->getNotice(), "Deleted \"Kick: ours\"");
    EXPECT_EQ(find(linesOf(editor->presets().menu()), "Kick: ours"), nullptr);
    EXPECT_EQ(processor.getCurrentSetting(), mine) << "deleting a preset leaves the sound alone";
    EXPECT_FALSE(editor->presets().recallUserPreset("Kick: ours").wasOk());
}

// A broken file is in the menu, greyed out with its reason; recalling it changes nothing and says why;
// previous/next pass over it.
TEST_F(EditorPresets, ABadFileIsGreyedOutAndChangesNothing)
{
    ASSERT_TRUE(presetFolder().createDirectory().wasOk());
    ASSERT_TRUE(
        presetFolder().getChildFile("broken.xml").replaceWithText("<HeskoParameters stateVersion=\"3\">"));
    ASSERT_TRUE(
        presetFolder().getChildFile("future.xml").replaceWithText("<HeskoParameters stateVersion=\"9\"/>"));
    const auto lines = linesOf(editor->presets().menu());
    ASSERT_NE(find(lines, "broken (unreadable: not an Amberslope preset, or damaged)"), nullptr);
    EXPECT_FALSE(find(lines, "broken (unreadable: not an Amberslope preset, or damaged)")->enabled);
    EXPECT_NE(find(lines, "future (unreadable: saved by a newer version)"), nullptr);

    hesko::test::setPlain(processor, "highAtten", 2.0f);
    const auto before = processor.getCurrentSetting();
    const auto recalled = editor->presets().recallUserPreset("broken");
    EXPECT_EQ(recalled.getErrorMessage(), "\"broken\" was not loaded: not an Amberslope preset, or damaged.");
    EXPECT_EQ(processor.getCurrentSetting(), before);

    // From the last factory program, next goes round to the first: no user preset is readable.
    processor.selectProgram(processor.getNumPrograms() - 1);
    editor->presets().step(1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    editor->presets().step(-1);
    EXPECT_EQ(processor.getCurrentProgram(), processor.getNumPrograms() - 1);
}

TEST_F(EditorPresets, PreviousAndNextGoThroughProgramsThenUserPresets)
{
    ASSERT_TRUE(editor->presets().saveUserPreset("zz mine").wasOk());
    processor.selectProgram(processor.getNumPrograms() - 1);
    child<juce::TextButton>(*editor, "nextPresetButton").triggerClick();
    hesko::juce_compat::runMessagesFor(20); // clicks arrive as messages
    EXPECT_EQ(shown(), "zz mine");
    child<juce::TextButton>(*editor, "nextPresetButton").triggerClick();
    hesko::juce_compat::runMessagesFor(20);
    EXPECT_EQ(shown(), "Default");
    child<juce::TextButton>(*editor, "previousPresetButton").triggerClick();
    hesko::juce_compat::runMessagesFor(20);
    EXPECT_EQ(shown(), "zz mine");
}

// Nothing a user made is overwritten without asking: Save as takes the typed name and asks before
// replacing a preset of that name in any case; Rename likewise; a factory name is refused.
TEST_F(EditorPresets, SavingOrRenamingOverAPresetAsksFirst)
{
    const auto file = [](const char* name)
    { return presetFolder().getChildFile(juce::String(name) + ".xml"); };
    hesko::test::setPlain(processor, "lowBoost", 9.2f);
    user->names = {"Foo"};
    editor->presets().saveAs();
    EXPECT_EQ(user->offered.back(), "") << "a factory program's name is not offered";
    ASSERT_TRUE(file("Foo").existsAsFile());
    EXPECT_EQ(shown(), "Foo");

    const struct
    {
        const char* typed;
        bool replace;
        float expected; // lowBoost in Foo.xml afterwards
    } saves[] = {{"Foo", false, 9.2f}, {"foo", false, 9.2f}, {"FOO", true, 4.65f}};
    for (const auto& c : saves)
    {
        SCOPED_TRACE(std::string(c.typed) + (c.replace ? ", replace" : ", cancel"));
        hesko::test::setPlain(processor, "lowBoost", 4.65f);
        user->names = {c.typed};
        user->answers = {c.replace};
        editor->presets().saveAs();
        EXPECT_EQ(
            user->asked.back(),
            "Replace preset: A preset called \"Foo\" exists already. Replace it with the current setting?");
        EXPECT_NEAR(valueIn(file(c.replace ? "FOO" : "Foo"), "lowBoost"), c.expected, 1e-4);
        EXPECT_EQ(presetFolder().getNumberOfChildFiles(juce::File::findFiles), 1) << "one preset, never two";
    }

    // Rename foo to Foo while a preset Foo exists (a disk that tells case apart holds both).
    ASSERT_TRUE(editor->presets().saveUserPreset("bar").wasOk());
    user->names = {"Foo"};
    user->answers = {false};
    ASSERT_TRUE(choose(editor->presets().menu(), "Rename \"bar\"..."));
    EXPECT_EQ(user->asked.back(),
              "Replace preset: A preset called \"FOO\" exists already. Replace it with \"bar\"?");
    EXPECT_TRUE(file("bar").existsAsFile());
    EXPECT_TRUE(file("FOO").existsAsFile());

    for (const char* factory : {"Default", "vocal: AIR"})
    {
        user->names = {factory};
        editor->presets().saveAs();
        EXPECT_TRUE(editor->getNotice().contains("is a factory preset's name")) << editor->getNotice();
    }
    EXPECT_EQ(presetFolder().getNumberOfChildFiles(juce::File::findFiles), 2);
}

// A user preset named like a factory preset (a file from an earlier version) stays apart from it: the
// menu ticks one of them, stepping leaves the user list, and deleting acts on the one that is current.
TEST_F(EditorPresets, AUserPresetNamedLikeAFactoryOneStaysApart)
{
    ASSERT_TRUE(editor->presets().saveUserPreset("Default-ish").wasOk());
    ASSERT_TRUE(presetFolder()
                    .getChildFile("Default-ish.xml")
                    .moveFileTo(presetFolder().getChildFile("Default.xml")));
    ASSERT_TRUE(editor->presets().recallUserPreset("Default").wasOk());
    auto lines = linesOf(editor->presets().menu());
    int ticked = 0;
    for (const auto& line : lines)
        ticked += line.text == "Default" && line.ticked ? 1 : 0;
    EXPECT_EQ(ticked, 1);
    editor->presets().step(1);
    EXPECT_EQ(shown(), "Default") << "the factory Default comes after the last user preset";
    EXPECT_FALSE(processor.getPresetMark().user);
    EXPECT_FALSE(find(linesOf(editor->presets().menu()), "Delete \"Default\"...")->enabled);
    editor->presets().step(1);
    EXPECT_EQ(processor.getCurrentProgram(), 1) << "and on through the factory list";
    EXPECT_TRUE(presetFolder().getChildFile("Default.xml").existsAsFile());
}

// Whatever lies in the folder, listing reads no more than a document's largest size of any file and
// nothing but regular files: a huge file and a pipe are listed as unreadable, at once.
TEST_F(EditorPresets, HugeFilesAndPipesAreListedWithoutBeingRead)
{
    ASSERT_TRUE(presetFolder().createDirectory().wasOk());
    {
        juce::FileOutputStream big(presetFolder().getChildFile("big.xml"));
        ASSERT_TRUE(big.openedOk());
        ASSERT_TRUE(big.setPosition(300 * 1024 * 1024 - 1));
        big.writeByte(0);
    }
    ASSERT_EQ(mkfifo(presetFolder().getChildFile("pipe.xml").getFullPathName().toRawUTF8(), 0600), 0);
    const auto lines = linesOf(editor->presets().menu()); // would block for good on reading the pipe
    EXPECT_NE(find(lines, "big (unreadable: larger than 1 MB)"), nullptr);
    EXPECT_NE(find(lines, "pipe (unreadable: not a regular file)"), nullptr);
    editor->presets().step(1);
    EXPECT_EQ(processor.getCurrentProgram(), 1);
}

// Whether `font` draws the characters of `text` themselves: where a font has none of a script's, each
// is the same empty box, and a text with other characters of that script looks the same.
bool drawsTheCharacters(const juce::Font& font, const juce::String& text)
{
    juce::String other;
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        other += *c > 127 ? static_cast<juce::juce_wchar>(*c + 1) : *c;
    const auto drawn = [&font](const juce::String& t)
    {
        juce::Image image(juce::Image::RGB, 600, 40, true);
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(font);
        g.drawText(t, 0, 0, 600, 40, juce::Justification::centredLeft, false);
        return image;
    };
    const auto a = drawn(text), b = drawn(other);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return true;
    return false;
}

// A preset named in another script is drawn in a typeface that has its characters, on the preset
// button and in the menu (a CJK font is installed with the build's packages); Latin names keep the
// panel's own font.
TEST_F(EditorPresets, NamesInOtherScriptsAreDrawnNotBoxed)
{
    const auto name = juce::String::fromUTF8(
        "\xe3\x83\x99\xe3\x83\xbc\xe3\x82\xb9 \xe4\xbd\x8e\xe9\x9f\xb3"); // "ベース 低音"
    ASSERT_TRUE(editor->presets().saveUserPreset(name).wasOk());
    auto& button = child<juce::TextButton>(*editor, "presetButton");
    ASSERT_EQ(button.getButtonText(), name);
    auto& lookAndFeel = editor->getLookAndFeel();
    const auto buttonFont = lookAndFeel.getTextButtonFont(button, button.getHeight());
    EXPECT_TRUE(drawsTheCharacters(buttonFont, name)) << buttonFont.getTypefaceName();
    EXPECT_FALSE(drawsTheCharacters(hesko::juce_compat::makeFont(16.0f), name))
        << "the panel's font alone boxes them";

    // The font a menu item is drawn with, as the menu asks for it while drawing that item.
    struct Recording : VintageLookAndFeel
    {
        juce::Font seen = hesko::juce_compat::makeFont(12.0f);
        juce::Font getPopupMenuFont() override { return seen = VintageLookAndFeel::getPopupMenuFont(); }
    } menuLook;
    juce::Image image(juce::Image::ARGB, 200, 30, true);
    juce::Graphics g(image);
    menuLook.drawPopupMenuItem(g, {0, 0, 200, 30}, false, true, false, false, false, name, {}, nullptr,
                               nullptr);
    EXPECT_TRUE(drawsTheCharacters(menuLook.seen, name)) << menuLook.seen.getTypefaceName();

    // The notice line that names it, the windows that ask about it, and a name typed into the field.
    auto& notice = child<juce::Label>(*editor, "noticeLabel");
    ASSERT_TRUE(notice.getText().contains(name)) << notice.getText();
    EXPECT_TRUE(drawsTheCharacters(notice.getLookAndFeel().getLabelFont(notice), name));
    const auto question = "Delete the preset \"" + name + "\"?";
    auto& dialogLook = PresetDialogs::lookFor(question);
    EXPECT_TRUE(drawsTheCharacters(dialogLook.getAlertWindowMessageFont(), question));
    EXPECT_TRUE(drawsTheCharacters(dialogLook.getAlertWindowTitleFont(), question));
    juce::TextEditor field;
    PresetDialogs::followTypedScript(field);
    field.setText(name, true);
    hesko::juce_compat::runMessagesFor(20); // the field tells of its change by a message
    EXPECT_TRUE(drawsTheCharacters(field.getFont(), name)) << field.getFont().getTypefaceName();

    struct Probe : juce::LookAndFeel_V4
    {
    };
    button.setButtonText("Vocal: air");
    EXPECT_EQ(lookAndFeel.getTextButtonFont(button, button.getHeight()).getTypefaceName(),
              Probe().getTextButtonFont(button, button.getHeight()).getTypefaceName())
        << "a Latin name keeps the panel's font";
}

TEST_F(EditorPresets, TheCompareButtonsSwitchAndCopy)
{
    auto& compare = child<juce::TextButton>(*editor, "compareButton");
    auto& copy = child<juce::TextButton>(*editor, "copyButton");
    EXPECT_EQ(compare.getButtonText(), "A");
    EXPECT_EQ(copy.getButtonText(), "A > B");
    compare.triggerClick();
    hesko::juce_compat::runMessagesFor(20);
    EXPECT_TRUE(processor.isComparingB());
    EXPECT_EQ(compare.getButtonText(), "B");
    EXPECT_EQ(copy.getButtonText(), "B > A");
    hesko::test::setPlain(processor, "lowAtten", 4.0f);
    copy.triggerClick();
    hesko::juce_compat::runMessagesFor(20);
    EXPECT_EQ(editor->getNotice(), "Copied to A");
    compare.triggerClick();
    hesko::juce_compat::runMessagesFor(20);
    EXPECT_EQ(plain("lowAtten"), 4.0f) << "A is B's copy";
}

// Every zoom level: the size the host hears, the panel drawn at that scale (vectors, not a stretched
// bitmap), the controls' own bounds unchanged; the choice goes with the project and becomes the
// user's default for new instances, which a project's own choice overrides.
TEST_F(EditorFixture, ZoomScalesThePanelAndIsRemembered)
{
    const auto knobBounds = child(*editor, "lowBoostKnob").getBounds();
    for (const int percent : {75, 100, 125, 150, 200})
    {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(find(linesOf(editor->zoomMenu()), juce::String(percent) + " %") != nullptr);
        ASSERT_TRUE(choose(editor->zoomMenu(), juce::String(percent) + " %"));
        EXPECT_EQ(editor->getZoom(), percent);
        EXPECT_EQ(editor->getWidth(), juce::roundToInt(Editor::panelWidth * percent / 100.0));
        EXPECT_EQ(editor->getHeight(), juce::roundToInt(Editor::panelHeight * percent / 100.0));
        EXPECT_EQ(child(*editor, "lowBoostKnob").getBounds(), knobBounds);
        EXPECT_EQ(processor.getEditorZoom(), percent);
        EXPECT_EQ(child<juce::TextButton>(*editor, "zoomButton").getButtonText(),
                  juce::String(percent) + " %");

        const auto image = snapshot(*editor);
        EXPECT_EQ(image.getWidth(), editor->getWidth());
        const float z = static_cast<float>(percent) / 100.0f;
        // The low frame's face, and the dark ground left of the panel, where the zoom puts them.
        const auto frame = image.getPixelAt(juce::roundToInt(40 * z), juce::roundToInt(250 * z));
        EXPECT_LT(channelDistance(frame, juce::Colour(0xffd5d0bd)), 30) << "frame face";
        const auto ground = image.getPixelAt(juce::roundToInt(8 * z), juce::roundToInt(200 * z));
        EXPECT_LT(channelDistance(ground, juce::Colour(0xff111315)), 12) << "ground";
        // Drawn, not stretched: the frame's one-pixel outline stays one device pixel wide at every zoom,
        // so the face is reached within two pixels of the edge.
        const int edgeX = juce::roundToInt(34 * z);
        const auto inside = image.getPixelAt(edgeX + 2, juce::roundToInt(250 * z));
        EXPECT_LT(channelDistance(inside, juce::Colour(0xffd5d0bd)), 40) << "face right inside the outline";
    }

    // A new instance opens at the user's last choice; a project that saved its own zoom wins.
    AmberslopeAudioProcessor fresh;
    std::unique_ptr<Editor> second(static_cast<Editor*>(fresh.createEditor()));
    EXPECT_EQ(second->getZoom(), 200);
    EXPECT_EQ(second->getWidth(), 2 * Editor::panelWidth);
    second.reset();
    AmberslopeAudioProcessor project;
    project.setEditorZoom(75);
    std::unique_ptr<Editor> third(static_cast<Editor*>(project.createEditor()));
    EXPECT_EQ(third->getZoom(), 75);
    EXPECT_EQ(third->getWidth(), Editor::panelWidth * 3 / 4);
    EXPECT_EQ(child<juce::TextButton>(*third, "zoomButton").getButtonText(), "75 %");
    // Any size the window's corner gives is kept as the project's, from 75 % up.
    third->setZoom(110);
    EXPECT_EQ(third->getZoom(), 110);
    EXPECT_EQ(project.getEditorZoom(), 110);
    third->setZoom(50);
    EXPECT_EQ(third->getZoom(), 110) << "never below 75 %";
    editor->setZoom(100);
}
} // namespace

namespace
{
// The frames edit one EQ setting at a time: the selector in the channels' row says which (L/R in Dual,
// M/S in Mid/Side, resting in Stereo); while linked, the user's edits move both settings, never the
// host's.
TEST_F(EditorFixture, TheFramesShowOneSettingAndTheLinkMovesBoth)
{
    const auto settle = [] { hesko::juce_compat::runMessagesFor(30); };
    const auto value = [this](const char* id)
    { return processor.parameters.getRawParameterValue(id)->load(); };
    auto& first = child<juce::Button>(*editor, "firstSettingButton");
    auto& second = child<juce::Button>(*editor, "secondSettingButton");
    auto& link = child<juce::Button>(*editor, "linkButton");
    auto& knob = child<juce::Slider>(*editor, "lowBoostKnob");

    EXPECT_FALSE(second.isEnabled()) << "one setting in Stereo";
    EXPECT_TRUE(link.getToggleState()) << "linked by default";
    const struct
    {
        float mode;
        const char* firstLetter;
        const char* secondLetter;
    } modes[] = {{1.0f, "L", "R"}, {2.0f, "M", "S"}};
    for (const auto& m : modes)
    {
        hesko::test::setPlain(processor, "stereoMode", m.mode);
        settle();
        EXPECT_TRUE(second.isEnabled());
        EXPECT_EQ(first.getButtonText(), m.firstLetter);
        EXPECT_EQ(second.getButtonText(), m.secondLetter);
    }

    second.triggerClick();
    settle();
    ASSERT_TRUE(editor->showsSecondSetting());
    hesko::test::setPlain(processor, "lowBoost2", 7.0f);
    settle();
    EXPECT_NEAR(knob.getValue(), 7.0, 1e-6) << "the knob shows the side setting";
    EXPECT_EQ(value("lowBoost"), 0.0f) << "the host's move of one setting leaves the other";

    // Linked: a step from the keyboard moves both by as much.
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob));
    EXPECT_FLOAT_EQ(value("lowBoost2"), 8.0f);
    EXPECT_FLOAT_EQ(value("lowBoost"), 1.0f);

    // Unlinked: only the shown one; the project keeps the choice.
    link.triggerClick();
    settle();
    EXPECT_FALSE(processor.areSettingsLinked());
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob));
    EXPECT_FLOAT_EQ(value("lowBoost2"), 9.0f);
    EXPECT_FLOAT_EQ(value("lowBoost"), 1.0f);

    // Both settings on the curve while they differ.
    auto& curve = child<ResponseView>(*editor, "responseView");
    curve.refresh();
    EXPECT_TRUE(curve.showsSecond());

    // Back to Stereo, linked again: the frames show the one setting that plays, the curve one line,
    // and re-showing the first setting copies nothing either way.
    link.triggerClick();
    settle();
    ASSERT_TRUE(processor.areSettingsLinked());
    hesko::test::setPlain(processor, "stereoMode", 0.0f);
    settle();
    EXPECT_FALSE(editor->showsSecondSetting());
    EXPECT_NEAR(knob.getValue(), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(value("lowBoost2"), 9.0f);
    EXPECT_FLOAT_EQ(value("lowBoost"), 1.0f);
    // The host moving the shown setting while linked moves only that one.
    hesko::test::setPlain(processor, "lowBoost", 3.0f);
    settle();
    EXPECT_NEAR(knob.getValue(), 3.0, 1e-6);
    EXPECT_FLOAT_EQ(value("lowBoost2"), 9.0f);
    // A state restored with the link off shows it off.
    processor.setSettingsLinked(false);
    editor->timerCallback();
    EXPECT_FALSE(link.getToggleState());
    curve.refresh();
    EXPECT_FALSE(curve.showsSecond());
}

// A drag on `knob` by the mouse, `pixels` upwards in `steps` moves, as one gesture.
void dragUp(juce::Slider& knob, int pixels, int steps = 4)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> start = knob.getLocalBounds().getCentre().toFloat();
    const auto time = juce::Time::getCurrentTime();
    const auto at = [&](juce::Point<float> position, bool dragged)
    {
        return juce::MouseEvent(source, position, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, time, start, time, 1, dragged);
    };
    knob.mouseDown(at(start, false));
    for (int i = 1; i <= steps; ++i)
        knob.mouseDrag(at(start.translated(0.0f, -static_cast<float>(pixels * i / steps)), true));
    knob.mouseUp(at(start.translated(0.0f, -static_cast<float>(pixels)), true));
}

// LINK keeps the difference between the two settings: turning it on changes no value; a linked knob
// moves the other setting's by as much (clamped at its ends, a drag undoing its own clamp); a linked
// choice takes the same position.
TEST_F(EditorFixture, ALinkedMoveKeepsTheDifferenceBetweenTheSettings)
{
    const auto settle = [] { hesko::juce_compat::runMessagesFor(30); };
    const auto value = [this](const char* id)
    { return processor.parameters.getRawParameterValue(id)->load(); };
    auto& link = child<juce::Button>(*editor, "linkButton");
    auto& knob = child<juce::Slider>(*editor, "lowBoostKnob");
    hesko::test::setPlain(processor, "stereoMode", 2.0f);
    settle();
    ASSERT_FALSE(editor->showsSecondSetting());

    link.triggerClick(); // off
    settle();
    hesko::test::setPlain(processor, "lowBoost", 2.87f);
    hesko::test::setPlain(processor, "lowBoost2", 0.0f);
    settle();
    link.triggerClick(); // on again
    settle();
    ASSERT_TRUE(processor.areSettingsLinked());
    EXPECT_FLOAT_EQ(value("lowBoost"), 2.87f) << "turning LINK on changes nothing";
    EXPECT_FLOAT_EQ(value("lowBoost2"), 0.0f) << "turning LINK on changes nothing";

    const struct
    {
        const char* what;
        float shown, other;
        std::function<void()> move;
        float shownAfter, otherAfter;
    } cases[] = {
        {"a step from the keyboard", 3.0f, 1.0f,
         [&] { editor->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob); }, 4.0f, 2.0f},
        {"a step past the other's end", 3.0f, 9.5f,
         [&] { editor->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob); }, 4.0f, 10.0f},
        {"a step down, the other at its end", 3.0f, 0.0f,
         [&] { editor->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey), &knob); }, 2.0f, 0.0f},
        {"a double-click to the default", 6.0f, 4.0f,
         [&] { knob.setValue(knob.getDoubleClickReturnValue()); }, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hesko::test::setPlain(processor, "lowBoost", c.shown);
        hesko::test::setPlain(processor, "lowBoost2", c.other);
        settle();
        c.move();
        settle();
        EXPECT_NEAR(value("lowBoost"), c.shownAfter, 1e-4);
        EXPECT_NEAR(value("lowBoost2"), c.otherAfter, 1e-4);
    }

    // Moves in a row (steps, typed values) keep the difference past the other's end: the way back
    // brings it to where it was, until something else moves either setting.
    const auto typed = [&](float plain)
    { return [&knob, plain] { knob.setValue(plain, juce::sendNotificationSync); }; };
    const auto step = [&](int key)
    { return [this, &knob, key] { editor->keyPressed(juce::KeyPress(key), &knob); }; };
    const struct
    {
        const char* what;
        float shown, other;
        std::vector<std::pair<std::function<void()>, std::pair<float, float>>> moves;
    } rows[] = {
        {"typed to the end and back",
         8.0f,
         9.0f,
         {{typed(10.0f), {10.0f, 10.0f}}, {typed(7.0f), {7.0f, 8.0f}}}},
        {"typed past the other's start and back",
         3.0f,
         1.0f,
         {{typed(0.5f), {0.5f, 0.0f}}, {typed(2.0f), {2.0f, 0.0f}}, {typed(4.0f), {4.0f, 2.0f}}}},
        {"stepped to the end and back",
         8.0f,
         9.0f,
         {{step(juce::KeyPress::pageUpKey), {9.0f, 10.0f}},
          {step(juce::KeyPress::pageUpKey), {10.0f, 10.0f}},
          {step(juce::KeyPress::pageDownKey), {9.0f, 10.0f}},
          {step(juce::KeyPress::pageDownKey), {8.0f, 9.0f}}}},
        {"moved by something else in between",
         8.0f,
         9.0f,
         {{typed(10.0f), {10.0f, 10.0f}},
          {[&] { hesko::test::setPlain(processor, "lowBoost2", 5.0f); }, {10.0f, 5.0f}},
          {typed(9.0f), {9.0f, 4.0f}}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        hesko::test::setPlain(processor, "lowBoost", row.shown);
        hesko::test::setPlain(processor, "lowBoost2", row.other);
        settle();
        for (std::size_t m = 0; m < row.moves.size(); ++m)
        {
            SCOPED_TRACE(m);
            row.moves[m].first();
            settle();
            EXPECT_NEAR(value("lowBoost"), row.moves[m].second.first, 1e-4);
            EXPECT_NEAR(value("lowBoost2"), row.moves[m].second.second, 1e-4);
        }
    }

    // A drag moves both by as much, all the way; past the other's end it waits there, and the drag
    // back brings it to where it was.
    hesko::test::setPlain(processor, "lowBoost", 2.0f);
    hesko::test::setPlain(processor, "lowBoost2", 7.0f);
    settle();
    dragUp(knob, 60);
    settle();
    const float moved = value("lowBoost") - 2.0f;
    ASSERT_GT(moved, 1.0f);
    EXPECT_NEAR(value("lowBoost2"), std::min(10.0f, 7.0f + moved), 0.011f);
    dragUp(knob, -60);
    settle();
    EXPECT_NEAR(value("lowBoost2") - value("lowBoost"), 5.0f, 0.02f) << "the difference is back";

    // A choice takes the same position.
    auto& box = child<juce::ComboBox>(*editor, "lowFrequencyBox");
    hesko::test::setPlain(processor, "lowFrequency", 1.0f);
    hesko::test::setPlain(processor, "lowFrequency2", 0.0f);
    settle();
    box.setSelectedItemIndex(3);
    settle();
    EXPECT_FLOAT_EQ(value("lowFrequency"), 3.0f);
    EXPECT_FLOAT_EQ(value("lowFrequency2"), 3.0f);
}

// A control's right-click menu holds the host's own items for the control's parameter after the
// panel's (as VST3 hosts give them through JUCE, and the CLAP entry through CLAP's context menu): the
// host is asked for the parameter the control moves now, the second setting's while the frames show it.
TEST_F(EditorFixture, AControlsMenuHoldsTheHostsItemsForItsParameter)
{
    struct HostMenu final : juce::HostProvidedContextMenu
    {
        juce::String id;
        juce::PopupMenu getEquivalentPopupMenu() const override
        {
            juce::PopupMenu menu;
            menu.addItem("Automate " + id, [] {});
            return menu;
        }
        void showNativeMenu(juce::Point<int>) const override {}
    };
    struct HostContext final : juce::AudioProcessorEditorHostContext
    {
        mutable juce::StringArray askedFor;
        std::unique_ptr<juce::HostProvidedContextMenu>
        getContextMenuForParameter(const juce::AudioProcessorParameter* parameter) const override
        {
            auto menu = std::make_unique<HostMenu>();
            menu->id = dynamic_cast<const juce::AudioProcessorParameterWithID&>(*parameter).paramID;
            askedFor.add(menu->id);
            return menu;
        }
    };
    const auto texts = [](const juce::PopupMenu& menu)
    {
        juce::StringArray result;
        for (const auto& line : linesOf(menu))
            result.add(line.text);
        return result;
    };
    auto& knob = child<juce::Slider>(*editor, "lowBoostKnob");
    EXPECT_EQ(texts(editor->contextMenuFor(knob)), juce::StringArray(ValueEntry::menuItemText()))
        << "a host that offers nothing";

    HostContext context;
    editor->setHostContext(&context);
    EXPECT_EQ(texts(editor->contextMenuFor(knob)),
              juce::StringArray(ValueEntry::menuItemText(), "Automate lowBoost"));
    hesko::test::setPlain(processor, "stereoMode", 1.0f);
    hesko::juce_compat::runMessagesFor(30);
    child<juce::Button>(*editor, "secondSettingButton").triggerClick();
    hesko::juce_compat::runMessagesFor(30);
    ASSERT_TRUE(editor->showsSecondSetting());
    EXPECT_EQ(texts(editor->contextMenuFor(knob)).joinIntoString("|"),
              ValueEntry::menuItemText() + "|Automate lowBoost2");
    EXPECT_EQ(context.askedFor.joinIntoString("|"), "lowBoost|lowBoost2");
    editor->setHostContext(nullptr);
}

// The meters and the drive lamp show what the audio thread measured; Auto Gain's correction is read out
// beside its switch.
TEST_F(EditorFixture, TheMetersAndTheCorrectionShowWhatThePathMeasured)
{
    processor.setPlayConfigDetails(2, 2, 48000.0, 512);
    hesko::test::setPlain(processor, "lowBoost", 10.0f);
    hesko::test::setPlain(processor, "autoGain", 1.0f);
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i, 0.5f * std::sin(0.13f * static_cast<float>(block * 512 + i)));
        processor.processBlock(buffer, midi);
    }
    editor->refreshMeters();
    auto& in = child<LevelMeterView>(*editor, "inputMeter");
    EXPECT_NEAR(in.peakDb(0), -6.0f, 0.1f);
    EXPECT_NEAR(in.rmsDb(1), -9.0f, 0.1f);
    const auto correction = processor.getAutoGainCorrectionDb()[0];
    EXPECT_LT(correction, -1.0f) << "a low boost is turned down";
    EXPECT_EQ(child<juce::Label>(*editor, "autoGainReading").getText(),
              ChannelsRow::correctionText(correction, {}, false))
        << "the panel's figure is the audio path's";
}

// The read-out beside Auto Gain shows the correction before any audio has run, per setting when two
// are heard, in tenths of a dB with a true minus sign and no sign at zero.
TEST_F(EditorFixture, TheCorrectionReadsOutWithoutAudioAndInTenths)
{
    const juce::String minus(juce::CharPointer_UTF8("\xe2\x88\x92"));
    const struct
    {
        double first;
        std::optional<double> second;
        bool midSide;
        juce::String text;
    } cases[] = {
        {0.0, {}, false, "0.0 dB"},
        {-0.04, {}, false, "0.0 dB"},
        {-0.0, {}, false, "0.0 dB"},
        {2.16, {}, false, "+2.2 dB"},
        {-1.84, {}, false, minus + "1.8 dB"},
        {-1.84, -4.4, true, "M " + minus + "1.8 S " + minus + "4.4 dB"},
        {0.02, 3.0, false, "L 0.0 R +3.0 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChannelsRow::correctionText(c.first, c.second, c.midSide), c.text) << c.text;

    // Nothing played: the figure is there all the same.
    hesko::test::setPlain(processor, "stereoMode", 1.0f);
    hesko::test::setPlain(processor, "highBoost2", 8.0f);
    hesko::juce_compat::runMessagesFor(30);
    editor->refreshMeters();
    const auto text = child<juce::Label>(*editor, "autoGainReading").getText();
    EXPECT_TRUE(text.startsWith("L 0.0 R " + minus)) << text;
}
} // namespace

namespace
{
// The read-out beside Auto Gain is what the audio path applies, at every rate and in both Qualities,
// for settings whose loudness changes with the rate the circuits run at (a boost or cut near the top of
// the band), not only where every rate agrees.
TEST_F(EditorFixture, TheCorrectionReadOutIsWhatThePathAppliesAtItsOwnRate)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, float>> plain;
    } settings[] = {
        {"16 kHz boost, sharp",
         {{"highBoostFrequency", 6.0f}, {"highBoost", 10.0f}, {"highBandwidth", 0.0f}}},
        {"20 kHz attenuation", {{"highBoost", 0.0f}, {"highAttenFrequency", 2.0f}, {"highAtten", 10.0f}}},
    };
    bool ratesDiffer = false;
    for (const auto& setting : settings)
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const float quality : {0.0f, 1.0f})
            {
                SCOPED_TRACE(juce::String(setting.what) + " at " + juce::String(rate) + " Hz, quality " +
                             juce::String(quality));
                for (const auto& [id, value] : setting.plain)
                    hesko::test::setPlain(processor, id, value);
                hesko::test::setPlain(processor, "autoGain", 1.0f);
                hesko::test::setPlain(processor, "quality", quality);
                processor.setPlayConfigDetails(2, 2, rate, 512);
                processor.prepareToPlay(rate, 512);
                juce::AudioBuffer<float> buffer(2, 512);
                juce::MidiBuffer midi;
                for (int block = 0; block < 20; ++block)
                {
                    buffer.clear();
                    processor.processBlock(buffer, midi);
                }
                editor->refreshMeters();
                const double applied = processor.getAutoGainCorrectionDb()[0];
                const auto& curve = child<ResponseView>(*editor, "responseView");
                EXPECT_NEAR(-curve.loudnessChangeDb(0), applied, 0.05);
                EXPECT_EQ(child<juce::Label>(*editor, "autoGainReading").getText(),
                          ChannelsRow::correctionText(applied, {}, false));

                hesko::dsp::circuit::RealtimePassiveEq far;
                far.prepare(192000.0, processor.requestedEqualizer());
                // (Where the figure at the curve's 192 kHz is off by more than the tolerance: the test
                // could fail.)
                ratesDiffer =
                    ratesDiffer || std::abs(-hesko::dsp::circuit::loudnessChangeDb(far) - applied) > 0.05;
                processor.releaseResources();
            }
    EXPECT_TRUE(ratesDiffer) << "the settings must be ones where the rate matters";
}
} // namespace

namespace
{
// Undo takes back each thing the panel changed as one step, whole, and Redo brings it again: the
// controls, the session beside them (preset mark, compare, link) and the frames' selection.
TEST_F(EditorPresets, UndoTakesBackEachPanelChangeAsOneStep)
{
    const auto settle = [] { hesko::juce_compat::runMessagesFor(30); };
    const auto state = [this]
    {
        return UndoHistory::State{{processor.getCurrentSetting(), processor.getSessionSnapshot()},
                                  editor->showsSecondSetting()};
    };
    const auto press = [this](const juce::KeyPress& key)
    {
        auto& knob = child<juce::Slider>(*editor, "lowBoostKnob");
        EXPECT_TRUE(editor->keyPressed(key, &knob));
    };
    const auto command = juce::ModifierKeys::commandModifier;
    const juce::KeyPress undo('z', command, 0),
        redoShift('z', command | juce::ModifierKeys::shiftModifier, 0), redoY('y', command, 0);
    auto& knob = child<juce::Slider>(*editor, "lowBoostKnob");
    hesko::test::setPlain(processor, "stereoMode", 2.0f); // Mid/Side: two settings, linked
    settle();
    EXPECT_FALSE(editor->history().canUndo()) << "the host's moves are not the panel's";

    const struct
    {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"a knob stepped from the keyboard",
         [&] { editor->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob); }},
        {"a drag, both settings moving", [&] { dragUp(knob, 80); }},
        {"a selector", [&] { child<juce::ComboBox>(*editor, "lowFrequencyBox").setSelectedItemIndex(3); }},
        {"Stereo Mode", [&] { child<juce::ComboBox>(*editor, "stereoModeBox").setSelectedItemIndex(1); }},
        {"LINK", [&] { child<juce::Button>(*editor, "linkButton").triggerClick(); }},
        {"a preset from the menu", [&] { ASSERT_TRUE(choose(editor->presets().menu(), "Vocal: air")); }},
        {"the A/B switch", [&] { child<juce::Button>(*editor, "compareButton").triggerClick(); }},
        {"a copy to the other setting", [&] { child<juce::Button>(*editor, "copyButton").triggerClick(); }},
        {"the next preset", [&] { editor->presets().step(1); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto before = state();
        c.act();
        settle();
        const auto after = state();
        ASSERT_FALSE(after == before) << "the action changed nothing";
        press(undo);
        settle();
        EXPECT_TRUE(state() == before) << "one Undo puts everything back";
        press(c.what[0] == 'a' ? redoShift : redoY);
        settle();
        EXPECT_TRUE(state() == after) << "Redo brings it again";
    }

    // Which setting the frames show is a view, like the zoom: clicks on L and R are no steps, and the
    // steps before them stay where they were.
    hesko::test::setPlain(processor, "stereoMode", 2.0f); // two settings to show (a host's move)
    settle();
    const auto undoName = editor->history().undoName();
    for (const auto* button : {"secondSettingButton", "firstSettingButton", "secondSettingButton"})
    {
        child<juce::Button>(*editor, button).triggerClick();
        settle();
    }
    EXPECT_TRUE(editor->showsSecondSetting());
    EXPECT_EQ(editor->history().undoName(), undoName);

    // Every step so far, undone in turn, leads back to where the panel began.
    int steps = 0;
    while (editor->history().canUndo() && steps < 1000)
    {
        editor->history().undo();
        ++steps;
    }
    EXPECT_EQ(steps, static_cast<int>(std::size(cases)));

    // The buttons do the same, and are greyed out when there is nothing to do.
    auto& undoButton = child<juce::Button>(*editor, "undoButton");
    auto& redoButton = child<juce::Button>(*editor, "redoButton");
    EXPECT_FALSE(undoButton.isEnabled());
    EXPECT_TRUE(redoButton.isEnabled());
    redoButton.triggerClick();
    settle();
    EXPECT_TRUE(undoButton.isEnabled());
}

// A recall from the panel over unsaved edits keeps them one Undo away and says so; a plain Save writes
// over the user's preset in one step.
TEST_F(EditorPresets, APresetOverEditsKeepsThemOneUndoAway)
{
    const auto settle = [] { hesko::juce_compat::runMessagesFor(30); };
    user->names = {"Mine"};
    editor->presets().saveAs();
    auto& knob = child<juce::Slider>(*editor, "highBoostKnob");
    editor->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob);
    settle();
    editor->timerCallback(); // the mark as the panel's timer shows it
    ASSERT_EQ(shown(), "Mine (edited)");
    const float edited = plain("highBoost");

    editor->presets().step(1); // over the edit, to the next preset round
    settle();
    EXPECT_NE(shown(), "Mine (edited)");
    EXPECT_EQ(editor->getNotice(),
              juce::String::fromUTF8("Edits to Mine replaced \xe2\x80\x94 Undo brings them back"));
    editor->history().undo();
    settle();
    EXPECT_EQ(shown(), "Mine (edited)");
    EXPECT_FLOAT_EQ(plain("highBoost"), edited);

    // Save, over "Mine", at once: no question asked, the file holds the edit, the mark is clean.
    const auto asked = user->asked.size();
    ASSERT_TRUE(choose(editor->presets().menu(), "Save \"Mine\""));
    EXPECT_EQ(user->asked.size(), asked);
    EXPECT_EQ(shown(), "Mine");
    EXPECT_FLOAT_EQ(valueIn(presetFolder().getChildFile("Mine.xml"), "highBoost"), edited);
    // A factory program cannot be saved over.
    editor->presets().step(-1);
    const auto lines = linesOf(editor->presets().menu());
    for (const auto& line : lines)
    {
        if (line.text.startsWith("Save \""))
        {
            EXPECT_FALSE(line.enabled) << line.text;
        }
    }

    // The notice speaks of the recall that replaced the edits, and of no later one.
    editor->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob);
    settle();
    editor->presets().step(1);
    settle();
    EXPECT_TRUE(editor->getNotice().startsWith("Edits to "));
    editor->presets().step(1);
    settle();
    EXPECT_EQ(editor->getNotice(), "") << "a later step over no edits";
}
} // namespace

namespace
{
// Sub-folders of the presets folder show as sub-menus, to a bounded depth, never through a link back
// up; their presets recall, step and save over where they lie.
TEST_F(EditorPresets, SubFoldersShowAsSubMenus)
{
    user->names = {"Kick"};
    editor->presets().saveAs();
    const auto top = presetFolder();
    ASSERT_TRUE(top.getChildFile("Kick.xml").existsAsFile());
    // Drums/Kick, and one preset at each level of a deep chain.
    auto folder = top.getChildFile("Drums");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    ASSERT_TRUE(top.getChildFile("Kick.xml").moveFileTo(folder.getChildFile("Kick.xml")));
    auto deep = top;
    for (int level = 1; level <= 6; ++level)
    {
        deep = deep.getChildFile("L" + juce::String(level));
        ASSERT_TRUE(deep.createDirectory().wasOk());
        ASSERT_TRUE(folder.getChildFile("Kick.xml")
                        .copyFileTo(deep.getChildFile("P" + juce::String(level) + ".xml")));
    }
    // A link from inside back to the top would list for ever.
    ASSERT_TRUE(top.createSymbolicLink(top.getChildFile("L1").getChildFile("loop"), true));

    const auto lines = linesOf(editor->presets().menu());
    ASSERT_NE(find(lines, "Drums"), nullptr) << "a sub-menu per sub-folder";
    ASSERT_NE(find(lines, "Kick"), nullptr) << "its preset, under its own name";
    for (int level = 1; level <= 6; ++level)
        EXPECT_EQ(find(lines, "P" + juce::String(level)) != nullptr,
                  level <= hesko::presets::PresetLibrary::deepestFolder)
            << "level " << level;
    EXPECT_EQ(find(lines, "loop"), nullptr);

    ASSERT_TRUE(choose(editor->presets().menu(), "Kick"));
    EXPECT_EQ(shown(), "Drums/Kick");
    hesko::test::setPlain(processor, "highBoost", 7.0f);
    ASSERT_TRUE(choose(editor->presets().menu(), "Save \"Drums/Kick\""));
    EXPECT_FLOAT_EQ(valueIn(folder.getChildFile("Kick.xml"), "highBoost"), 7.0f);
    EXPECT_FALSE(top.getChildFile("Drums%2FKick.xml").existsAsFile());
    EXPECT_FALSE(find(linesOf(editor->presets().menu()), "Rename \"Drums/Kick\"...")->enabled);
}
} // namespace

namespace
{
// A library of 2,500 presets (2,000 in the presets folder, 500 in a sub-folder) is listed whole, the
// sub-folder too, and no menu holds more presets than a screen shows: a big folder is cut into sub-menus
// of consecutive names. A preset deep inside recalls as from a short list.
TEST_F(EditorPresets, TwoThousandFiveHundredPresetsAreAllReachableInMenusThatFitTheScreen)
{
    user->names = {"Kick 0000"};
    editor->presets().saveAs();
    const auto top = presetFolder();
    const auto source = top.getChildFile("Kick 0000.xml");
    ASSERT_TRUE(source.existsAsFile());
    const auto drums = top.getChildFile("Drums");
    ASSERT_TRUE(drums.createDirectory().wasOk());
    for (int i = 1; i < 2500; ++i)
        ASSERT_TRUE(source.copyFileTo(
            (i < 2000 ? top : drums).getChildFile("Kick " + juce::String(i).paddedLeft('0', 4) + ".xml")));

    int presets = 0, topItems = 0;
    std::size_t largest = 0;
    bool drumsListed = false;
    std::function<void(const juce::PopupMenu&, int)> walk = [&](const juce::PopupMenu& menu, int depth)
    {
        std::size_t items = 0;
        for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator || item.isSectionHeader)
                continue;
            ++items;
            drumsListed = drumsListed || (item.subMenu != nullptr && item.text == "Drums");
            if (item.subMenu != nullptr)
                walk(*item.subMenu, depth + 1);
            else if (item.text.startsWith("Kick "))
                ++presets;
        }
        if (depth > 0)
            largest = std::max(largest, items);
        else
            topItems = static_cast<int>(items);
    };
    walk(editor->presets().menu(), 0);
    EXPECT_EQ(presets, 2500) << "every preset, none left out";
    EXPECT_TRUE(drumsListed);
    EXPECT_LE(largest, PresetBar::presetsPerMenu);
    EXPECT_LE(topItems, processor.getNumPrograms() + static_cast<int>(PresetBar::presetsPerMenu))
        << "the programs, a few groups and the commands";
    EXPECT_EQ(find(linesOf(editor->presets().menu()), "(none saved yet)"), nullptr);

    ASSERT_TRUE(choose(editor->presets().menu(), "Kick 1234"));
    EXPECT_EQ(shown(), "Kick 1234");
    ASSERT_TRUE(choose(editor->presets().menu(), "Kick 2345"));
    EXPECT_EQ(shown(), "Drums/Kick 2345");
}
} // namespace

namespace
{
// A question answered with Cancel changes nothing and the notice line says so.
TEST_F(EditorPresets, ACancelledQuestionSaysNothingChanged)
{
    user->names = {"Mine"};
    editor->presets().saveAs();
    const auto file = presetFolder().getChildFile("Mine.xml");
    const auto written = file.loadFileAsString();
    const struct
    {
        const char* what;
        std::vector<juce::String> names;
        std::vector<bool> answers;
        std::function<void()> ask;
        const char* notice;
    } cases[] = {
        {"Save as, cancelled", {}, {}, [&] { editor->presets().saveAs(); }, "Nothing saved"},
        {"Save as over a preset, not replaced",
         {"Mine"},
         {false},
         [&] { editor->presets().saveAs(); },
         "Nothing saved; \"Mine\" is as it was"},
        {"Rename, cancelled", {}, {}, [&] { editor->presets().renameCurrent(); }, "Nothing renamed"},
        {"Delete, cancelled",
         {},
         {},
         [&] { editor->presets().deleteCurrent(); },
         "Nothing deleted; \"Mine\" is kept"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hesko::test::setPlain(processor, "lowBoost", 3.0f);
        user->names = c.names;
        user->answers = c.answers;
        c.ask();
        EXPECT_EQ(editor->getNotice(), c.notice);
        EXPECT_EQ(file.loadFileAsString(), written);
    }
}
} // namespace

namespace
{
// The typed-value field the panel has open over a control, if any.
ValueEntry* openEntry(juce::Component& within)
{
    for (auto* part : within.getChildren())
    {
        if (auto* entry = dynamic_cast<ValueEntry*>(part); entry != nullptr && entry->isOpen())
            return entry;
        if (auto* found = openEntry(*part))
            return found;
    }
    return nullptr;
}

// Return on a focused control, or "Type a value…" from its right-click menu, opens a field that takes
// what hosts take; wrong text changes nothing and says why; a typed value is one step of Undo, and a
// linked knob takes the other setting along as a move of the knob would.
TEST_F(EditorFixture, AValueTypedIntoAControlIsAppliedOrRefusedWithTheReason)
{
    const auto settle = [] { hesko::juce_compat::runMessagesFor(30); };
    const auto value = [this](const char* id)
    { return processor.parameters.getRawParameterValue(id)->load(); };
    const struct
    {
        const char* control;
        const char* parameter;
        const char* typed;
        float expected; // unchanged when refused
        bool refused;
    } cases[] = {
        {"outputGainKnob", "outputGain",
         "\xe2\x88\x92"
         "3.5",
         -3.5f, false},
        {"outputGainKnob", "outputGain", "+3 dB", 3.0f, false},
        {"outputGainKnob", "outputGain", "loud", 3.0f, true},
        {"highBoostFrequencyBox", "highBoostFrequency", "12k", 5.0f, false},
        {"lowFrequencyBox", "lowFrequency", "60 Hz", 2.0f, false},
        {"highBoostKnob", "highBoost", "6,25", 6.25f, false},
        {"mixKnob", "mix", "70 %", 70.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.typed);
        auto& control = child(*editor, c.control);
        ASSERT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey), &control));
        auto* entry = openEntry(*editor);
        ASSERT_NE(entry, nullptr) << "Return opens the field";
        entry->getField().setText(juce::String::fromUTF8(c.typed));
        EXPECT_EQ(entry->commit(), !c.refused);
        settle();
        EXPECT_NEAR(value(c.parameter), c.expected, 1e-4);
        if (c.refused)
        {
            EXPECT_TRUE(entry->getMessage().contains("takes")) << entry->getMessage();
            entry->cancel();
        }
    }

    // A knob attached straight to its parameter moves without a gesture of its own: its typed value and
    // its key steps are steps of Undo all the same, and Redo brings them back.
    auto& output = child(*editor, "outputGainKnob");
    for (const auto& [move, expected] :
         {std::pair<std::function<void()>, float>{[&]
                                                  {
                                                      editor->keyPressed(
                                                          juce::KeyPress(juce::KeyPress::returnKey), &output);
                                                      openEntry(*editor)->getField().setText("-6");
                                                      openEntry(*editor)->commit();
                                                  },
                                                  -6.0f},
          {[&] { editor->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &output); }, -3.6f}})
    {
        const float before = value("outputGain");
        move();
        settle();
        EXPECT_NEAR(value("outputGain"), expected, 1e-4);
        editor->history().undo();
        settle();
        EXPECT_NEAR(value("outputGain"), before, 1e-4) << "undone";
        editor->history().redo();
        settle();
        EXPECT_NEAR(value("outputGain"), expected, 1e-4) << "redone";
    }

    // One Undo takes the last typed value back; the linked second setting went with the knob.
    hesko::test::setPlain(processor, "stereoMode", 1.0f);
    settle();
    auto& knob = child(*editor, "highBoostKnob");
    ASSERT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey), &knob));
    auto* entry = openEntry(*editor);
    ASSERT_NE(entry, nullptr);
    const float secondBefore = value("highBoost2");
    entry->getField().setText("8.25");
    ASSERT_TRUE(entry->commit());
    settle();
    EXPECT_FLOAT_EQ(value("highBoost"), 8.25f);
    EXPECT_FLOAT_EQ(value("highBoost2"), std::min(10.0f, secondBefore + 2.0f)) << "linked: by as much";
    editor->history().undo();
    settle();
    EXPECT_FLOAT_EQ(value("highBoost"), 6.25f);
    EXPECT_FLOAT_EQ(value("highBoost2"), secondBefore);
    // Double-click still returns a knob to its default.
    EXPECT_EQ(dynamic_cast<juce::Slider&>(knob).getDoubleClickReturnValue(), 0.0);
}

// The analyser in the response view shows the output's spectrum while audio plays: a 1 kHz tone peaks
// at 1 kHz at its level.
// What the project keeps beside the parameters, changed on the panel, marks the project changed in the
// host (VST3 hosts through JUCE, the LV2 host through a state-changed event, CLAP through its state
// extension): else a host may close without asking to save, and A/B, the link or the analyser are lost.
TEST_F(EditorFixture, ThePanelsSessionChangesMarkTheProjectChanged)
{
    struct Counting final : juce::AudioProcessorListener
    {
        int marks = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            marks += details.nonParameterStateChanged ? 1 : 0;
        }
    } counting;
    processor.addListener(&counting);
    hesko::test::setPlain(processor, "stereoMode", 2.0f);
    hesko::juce_compat::runMessagesFor(30);
    const struct
    {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"LINK", [&] { child<juce::Button>(*editor, "linkButton").triggerClick(); }}, // in Mid/Side
        {"A/B", [&] { child<juce::Button>(*editor, "compareButton").triggerClick(); }},
        {"a copy to the other", [&] { child<juce::Button>(*editor, "copyButton").triggerClick(); }},
        {"the analyser", [&] { editor->chooseAnalyserMode(SpectrumAnalyser::Mode::both); }},
        {"an Undo", [&] { editor->history().undo(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int before = counting.marks;
        c.act();
        hesko::juce_compat::runMessagesFor(30);
        EXPECT_GT(counting.marks, before);
    }
    processor.removeListener(&counting);
}

// The analyser's mode is the project's: what the menu chose is kept, and a panel opened again (or the
// project loaded elsewhere) shows it; a project that never chose shows the output.
TEST_F(EditorFixture, TheAnalysersModeIsKeptWithTheProject)
{
    EXPECT_EQ(editor->spectrum().getMode(), SpectrumAnalyser::Mode::post);
    EXPECT_EQ(processor.getAnalyserMode(), -1) << "nothing chosen, nothing kept";
    for (const auto mode :
         {SpectrumAnalyser::Mode::both, SpectrumAnalyser::Mode::off, SpectrumAnalyser::Mode::pre})
    {
        editor->chooseAnalyserMode(mode);
        EXPECT_EQ(processor.getAnalyserMode(), static_cast<int>(mode));
        editor.reset();
        editor.reset(static_cast<Editor*>(processor.createEditor()));
        EXPECT_EQ(editor->spectrum().getMode(), mode) << "the panel opened again";
    }
    EXPECT_EQ(child<juce::Button>(*editor, "analyserButton").getButtonText(), "Analyser: Input");

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    AmberslopeAudioProcessor elsewhere;
    elsewhere.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    std::unique_ptr<Editor> there(static_cast<Editor*>(elsewhere.createEditor()));
    EXPECT_EQ(there->spectrum().getMode(), SpectrumAnalyser::Mode::pre);
}

TEST_F(EditorFixture, TheAnalyserShowsTheOutputWhileAudioPlays)
{
    processor.setPlayConfigDetails(2, 2, 48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample(ch, i, 0.25f * static_cast<float>(std::sin(phase)));
        processor.processBlock(block, midi);
        if (b % 8 == 0)
            editor->refreshMeters();
    }
    editor->refreshMeters();
    auto& analyser = editor->spectrum();
    ASSERT_EQ(analyser.getMode(), SpectrumAnalyser::Mode::post) << "the output, to begin with";
    ASSERT_TRUE(analyser.hasSpectrum(SpectrumAnalyser::Stream::post));
    const auto& hz = analyser.frequencies();
    const auto& db = analyser.levelsDb(SpectrumAnalyser::Stream::post);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < hz.size() && hz[i] < 20000.0; ++i)
        if (db[i] > db[peak])
            peak = i;
    EXPECT_NEAR(std::log2(hz[peak] / 1000.0), 0.0, 1.0 / 6.0);
    EXPECT_NEAR(db[peak], 20.0 * std::log10(0.25), 1.5) << "the flat setting passes the tone at its level";
    processor.releaseResources();
}
} // namespace
