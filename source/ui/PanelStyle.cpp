// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/PanelStyle.h"

#include "JuceCompat.h"
#include "ui/DialScale.h"

#include <algorithm>
#include <cmath>

namespace panel_style
{
namespace
{
using Colour = juce::Colour;
// The knob travels from 1.18π to 2.82π, a sweep of 1.64π (about 295 degrees) centred on 2π. The
// sweep is therefore symmetric about the top, with the gap at the bottom.
constexpr float knobStartAngle = juce::MathConstants<float>::pi * 1.18f;
constexpr float knobEndAngle = juce::MathConstants<float>::pi * 2.82f;
} // namespace

juce::Font bold(float height)
{
    return hesko::juce_compat::makeFont(height, juce::Font::bold);
}

// Gives the height of the digits' ink, measured from their outlines, which leaves out the font's
// ascent and descent. The bounds cover all ten digits at once.
float digitHeight(const juce::Font& font)
{
    juce::GlyphArrangement digits;
    digits.addLineOfText(font, "0123456789", 0.0f, 0.0f);
    juce::Path outlines;
    digits.createPath(outlines);
    return outlines.getBounds().getHeight();
}

float figureHeight()
{
    // Measured once at a large size, where the outlines' proportions are the typeface's own; a half
    // pixel over 10 so that no rounding brings a digit under it.
    static const float height = []
    {
        constexpr float probe = 40.0f;
        const float digits = digitHeight(bold(probe));
        if (!(digits > 0.0f))
            return 16.0f;
        // Scales the probe size so that the digits measure 10.5, rounds up to a half point and
        // holds the result between 12 and 22. E.g. if the digits measure 29 at size 40, then 40 ×
        // 10.5 / 29 is 14.48, which gives 14.5. A zero or NaN measure falls back to 16.
        return std::clamp(std::ceil(probe * 10.5f / digits * 2.0f) / 2.0f, 12.0f, 22.0f);
    }();
    return height;
}

juce::Font figureFont()
{
    return bold(figureHeight());
}

// Styles a caption, adds it to `parent` and ties it to `owner`: above it by default, or at its
// left when onLeft, which also switches to right-justified light text. The caption is hidden from
// accessibility, since showRow gives the control its own title.
void caption(juce::Component& parent, juce::Label& caption, juce::Component& owner, const juce::String& text,
             float height, bool onLeft)
{
    caption.setText(text, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(bold(height));
    caption.setColour(juce::Label::textColourId, Colour(0xff151817));
    caption.setAccessible(false);
    parent.addAndMakeVisible(caption);
    caption.attachToComponent(&owner, onLeft);
    if (onLeft)
    {
        // On the panel itself, not in a frame: printed light on the dark ground.
        caption.setJustificationType(juce::Justification::centredRight);
        caption.setColour(juce::Label::textColourId, Colour(0xffead9aa));
    }
}

// The look and feel is set on the box here; PanelFrames' destructor clears it again before the
// look and feel goes.
void selector(juce::Component& parent, juce::ComboBox& box, juce::LookAndFeel& look, juce::Label& label,
              const juce::String& captionText, bool captionOnLeft)
{
    box.setLookAndFeel(&look);
    box.setJustificationType(juce::Justification::centred);
    box.setColour(juce::ComboBox::backgroundColourId, Colour(0xff1d2428));
    box.setColour(juce::ComboBox::outlineColourId, Colour(0xffc59b52));
    box.setColour(juce::ComboBox::textColourId, Colour(0xfff2e8cf));
    box.setColour(juce::ComboBox::arrowColourId, Colour(0xffead9aa));
    parent.addAndMakeVisible(box);
    caption(parent, label, box, captionText, 12.5f, captionOnLeft);
}

// Makes a rotary knob with no text box that stops at its ends and turns when dragged either way.
// The value 220 sets the drag distance in pixels for the full range.
void knob(juce::Component& parent, juce::Slider& knob, juce::LookAndFeel& look, juce::Label& label,
          const juce::String& captionText, bool captionOnLeft)
{
    knob.setLookAndFeel(&look);
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setRotaryParameters(knobStartAngle, knobEndAngle, true);
    knob.setMouseDragSensitivity(220);
    parent.addAndMakeVisible(knob);
    caption(parent, label, knob, captionText, 13.0f, captionOnLeft);
}

// Gives a control what its parameter row says. Every control gets its title; a knob gets its
// description, a double-click return to the row's default and its dial scale; a selector gets its
// description and items.
void showRow(juce::Component& control, const hesko::parameters::Parameter& row)
{
    const auto text = [](std::string_view utf8)
    { return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size())); };
    const auto name = text(row.name);
    control.setTitle(name);
    if (auto* knob = dynamic_cast<juce::Slider*>(&control))
    {
        knob->setDescription(name + " control");
        knob->setDoubleClickReturnValue(true, static_cast<double>(row.defaultValue));
        DialScale::attach(*knob, row.id);
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*>(&control))
    {
        box->setDescription(name + " selector");
        juce::StringArray labels;
        for (const auto label : row.labels)
            labels.add(text(label));
        // Reads back the items the box holds now, so they can be compared with the row's labels.
        juce::StringArray items;
        for (int i = 0; i < box->getNumItems(); ++i)
            items.add(box->getItemText(i));
        // The other setting's switch has the same positions: the items stay, and with them the choice.
        if (items != labels)
        {
            box->clear(juce::dontSendNotification);
            // Item ids run from 1 in label order, so position i has id i + 1.
            box->addItemList(labels, 1);
        }
    }
}

void sectionLabel(juce::Component& parent, juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    label.setFont(bold(14.0f));
    // The narrow high attenuation panel squeezes its title rather than cut it short.
    label.setMinimumHorizontalScale(0.5f);
    label.setColour(juce::Label::textColourId, Colour(0xff252d33));
    parent.addAndMakeVisible(label);
}

void panelSwitch(juce::Component& parent, juce::ToggleButton& button, const juce::String& text)
{
    button.setButtonText(text);
    button.setColour(juce::ToggleButton::textColourId, Colour(0xfff2e8cf));
    button.setColour(juce::ToggleButton::tickColourId, Colour(0xffc59b52));
    button.setColour(juce::ToggleButton::tickDisabledColourId, Colour(0xff59656b));
    parent.addAndMakeVisible(button);
}

void panelText(juce::Component& parent, juce::Label& label, const juce::String& text, float height,
               juce::uint32 colour, juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(justification);
    label.setFont(bold(height));
    label.setColour(juce::Label::textColourId, Colour(colour));
    parent.addAndMakeVisible(label);
}

// Draws an 18-wide head centred on `centre`, over a shadow of the same size 1.5 lower, shaded
// diagonally and crossed by a horizontal slot 10 wide.
void paintScrew(juce::Graphics& g, juce::Point<float> centre)
{
    const float cx = centre.x;
    const float cy = centre.y;
    g.setColour(Colour(0x66000000));
    g.fillEllipse(cx - 9.0f, cy - 7.5f, 18.0f, 18.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xffc59b52), cx - 9.0f, cy - 9.0f, Colour(0xff705331),
                                           cx + 9.0f, cy + 9.0f, false));
    g.fillEllipse(cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    g.setColour(Colour(0xff3c2a16));
    g.drawLine(cx - 5.0f, cy, cx + 5.0f, cy, 1.6f);
}

namespace
{
const Colour faceTop(0xff6f7c86), faceBottom(0xff2f3940);
}

// Returns the face's colour at height y, matching paintPanel's gradient, which runs from y 16 to
// 16 above the bottom. E.g. for height 432 the span is 400, so y 216 gives the halfway blend;
// above or below the face, the colour holds at its end value. The span never falls under 1, so a
// tiny height does not divide by zero.
juce::Colour panelColourAt(float y, float height)
{
    const float span = std::max(height - 32.0f, 1.0f);
    return faceTop.interpolatedWith(faceBottom, std::clamp((y - 16.0f) / span, 0.0f, 1.0f));
}

// The face is inset 16 on every side and its size is never negative. Over it go its shadow outline
// 2 lower, its light edge, the darker preset bar across its top 36 with a line at y 52, the rule
// at y 106, and a screw 34 in from each corner.
void paintPanel(juce::Graphics& g, float W, float H)
{
    const juce::Rectangle<float> panel(16.0f, 16.0f, std::max(W - 32.0f, 0.0f), std::max(H - 32.0f, 0.0f));
    g.setGradientFill(
        juce::ColourGradient(faceTop, 16.0f, 16.0f, faceBottom, 16.0f, 16.0f + panel.getHeight(), false));
    g.fillRoundedRectangle(panel, 6.0f);
    g.setColour(Colour(0x66000000));
    g.drawRoundedRectangle(panel.translated(0.0f, 2.0f), 6.0f, 3.0f);
    g.setColour(Colour(0xffb8c0c4));
    g.drawRoundedRectangle(panel, 6.0f, 1.5f);
    // The bar of presets along the top, a shade darker, and the rule under the name plate.
    g.setColour(Colour(0x33000000));
    g.fillRect(juce::Rectangle<float>(16.0f, 16.0f, panel.getWidth(), std::min(36.0f, panel.getHeight())));
    g.setColour(Colour(0x22000000));
    g.drawHorizontalLine(52, 16.0f, 16.0f + panel.getWidth());
    g.setColour(Colour(0xffcad2d4));
    g.drawLine(38.0f, 106.0f, W - 38.0f, 106.0f, 1.0f);
    for (const auto& screw :
         {juce::Point<float>{34.0f, 34.0f}, {W - 34.0f, 34.0f}, {34.0f, H - 34.0f}, {W - 34.0f, H - 34.0f}})
        paintScrew(g, screw);
}

// The ring is drawn 2 outside the given bounds, so it does not cover the control's own edge.
void paintFocusRing(juce::Graphics& g, juce::Rectangle<int> around)
{
    g.setColour(Colour(0xffd8a03f));
    g.drawRoundedRectangle(around.toFloat().expanded(2.0f), 5.0f, 2.0f);
}
} // namespace panel_style
