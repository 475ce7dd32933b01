// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/VintageLookAndFeel.h"

#include "JuceCompat.h"
#include "ui/TypefaceFallback.h"

#include <algorithm>
#include <cmath>

namespace
{
using Colour = juce::Colour;

constexpr float scaleFontHeight = 9.0f;

juce::Font bold(float height)
{
    return hesko::juce_compat::makeFont(height, juce::Font::bold);
}

// Halves to even, as the scale numbers' boxes are placed.
int nearestEven(float v)
{
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

VintageLookAndFeel::VintageLookAndFeel()
{
    setColour(juce::PopupMenu::backgroundColourId, Colour(0xff202529));
    setColour(juce::PopupMenu::textColourId, Colour(0xfff2e8cf));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, Colour(0xff6f7c86));
    setColour(juce::PopupMenu::highlightedTextColourId, Colour(0xff151817));
}

void VintageLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int,
                                      int, int, juce::ComboBox& box)
{
    const auto area =
        juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height))
            .reduced(1.0f);
    g.setColour(Colour(0x77000000));
    g.fillRoundedRectangle(area.translated(0.0f, 2.0f), 4.0f);
    g.setColour(Colour(isButtonDown ? 0xff111416 : 0xff1d2428));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(Colour(0xffc59b52));
    g.drawRoundedRectangle(area, 4.0f, 1.5f);

    auto zone = area;
    zone = zone.removeFromRight(22.0f).reduced(7.0f, 10.0f);
    juce::Path arrow;
    arrow.addTriangle(zone.getX(), zone.getY(), zone.getRight(), zone.getY(), zone.getCentreX(),
                      zone.getBottom());
    g.setColour(Colour(0xffead9aa));
    g.fillPath(arrow);

    box.setColour(juce::ComboBox::textColourId, Colour(0xfff2e8cf));
}

juce::Font VintageLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // A selector of words (Quality) in the regular weight: at small zooms a bold "i" closes up into an
    // "I" ("HIgh"). The numbers stay bold, as printed on the panel.
    const bool words = box.getNumItems() > 0 && !box.getItemText(0).containsOnly("0123456789.");
    return words ? hesko::juce_compat::makeFont(16.0f, juce::Font::plain) : bold(16.0f);
}

juce::Font VintageLookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    return fontFor(button.getButtonText(), LookAndFeel_V4::getTextButtonFont(button, buttonHeight));
}

juce::Font VintageLookAndFeel::getLabelFont(juce::Label& label)
{
    return fontFor(label.getText(), label.getFont());
}

juce::Font VintageLookAndFeel::getPopupMenuFont()
{
    return fontFor(menuItemText, LookAndFeel_V4::getPopupMenuFont());
}

void VintageLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                           const juce::Colour* textColour)
{
    const juce::ScopedValueSetter<juce::String> drawing(menuItemText, text);
    LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                      text, shortcutKeyText, icon, textColour);
}

void VintageLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth,
                                                   int& idealHeight)
{
    const juce::ScopedValueSetter<juce::String> measuring(menuItemText, text);
    LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth,
                                              idealHeight);
}

void VintageLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                          float position, float startAngle, float endAngle,
                                          juce::Slider& slider)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float diameter = std::max(std::min(w, h) - 28.0f, 18.0f);
    const float kx = static_cast<float>(x) + (w - diameter) / 2.0f;
    const float ky = static_cast<float>(y) + (h - diameter) / 2.0f;
    const float r = diameter / 2.0f;
    const float cx = kx + r;
    const float cy = ky + r;
    const juce::Rectangle<float> knob(kx, ky, diameter, diameter);

    g.setColour(Colour(0x66000000));
    g.fillEllipse(kx, ky + 3.0f, diameter, diameter);
    g.setGradientFill(juce::ColourGradient(Colour(0xff302820), kx, ky, Colour(0xff1b1713), kx + diameter,
                                           ky + diameter, false));
    g.fillEllipse(knob);
    g.setColour(Colour(0xff0b0a08));
    g.drawEllipse(knob.reduced(1.0f), 2.0f);
    g.setColour(Colour(0xff3d332a));
    g.drawEllipse(knob.reduced(0.18f * r), 1.0f);

    // A bar with fully rounded ends, pointing up at angle 0, turned about the centre.
    const float angle = startAngle + position * (endAngle - startAngle);
    const float barWidth = 0.075f * r;
    juce::Path pointer;
    pointer.addRoundedRectangle(-barWidth / 2.0f, -0.78f * r, barWidth, 0.58f * 0.78f * r, barWidth / 2.0f);
    g.setColour(Colour(0xfff2e8cf));
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));

    g.setFont(bold(scaleFontHeight));
    g.setColour(Colour(0xff151817));
    for (const auto& label : scaleLabels(DialScale::of(slider), {cx, cy}, r, startAngle, endAngle, &slider))
        g.drawFittedText(label.text, label.box, juce::Justification::centred, 1);
}

std::vector<VintageLookAndFeel::ScaleLabel>
VintageLookAndFeel::scaleLabels(const DialScale& scale, juce::Point<float> centre, float radius,
                                float startAngle, float endAngle, juce::Slider* knob)
{
    const auto font = bold(scaleFontHeight);
    // A single figure in a box of 12, wider numbers in one of 18 or as wide as they print.
    const auto widthOf = [&font](const juce::String& text)
    {
        if (text.length() <= 1)
            return 12.0f;
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, text, 0.0f, 0.0f);
        return std::max(18.0f, std::ceil(glyphs.getBoundingBox(0, -1, true).getWidth()) + 2.0f);
    };
    const float labelRadius = radius + 9.0f;
    const auto boxAt = [&](float x, float y, float boxWidth)
    {
        return juce::Rectangle<int>(nearestEven(x - boxWidth / 2.0f), nearestEven(y - 6.0f),
                                    nearestEven(boxWidth), 12);
    };

    std::vector<ScaleLabel> labels;
    for (const auto& mark : scale.marks)
    {
        const float a = startAngle + scale.proportionOf(mark, knob) * (endAngle - startAngle);
        labels.push_back({boxAt(centre.x + labelRadius * std::sin(a), centre.y - labelRadius * std::cos(a),
                                widthOf(mark.text)),
                          mark.text});
    }
    if (scale.unit.isNotEmpty() && !labels.empty())
    {
        // The unit's box is as wide as the unit prints, so it is held clear of the numbers themselves.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, scale.unit, 0.0f, 0.0f);
        const auto unit = boxAt(centre.x, centre.y + labelRadius,
                                std::ceil(glyphs.getBoundingBox(0, -1, true).getWidth()) + 2.0f);
        if (!unit.intersects(labels.front().box) && !unit.intersects(labels.back().box))
            labels.push_back({unit, scale.unit});
    }
    return labels;
}
