// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/VintageLookAndFeel.h"

#include "JuceCompat.h"
#include "ui/PanelStyle.h"
#include "ui/StripButton.h"
#include "ui/TypefaceFallback.h"

#include <algorithm>
#include <cmath>

namespace
{
using Colour = juce::Colour;

// Halves to even, as the scale numbers' boxes are placed.
int nearestEven(float v)
{
    // std::nearbyint follows the current rounding mode; under the default round-to-nearest mode,
    // 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

VintageLookAndFeel::VintageLookAndFeel()
{
    // Only the pop-up menu colours are set on the look-and-feel; the knobs and selector boxes take
    // theirs directly in the drawing methods below.
    setColour(juce::PopupMenu::backgroundColourId, Colour(0xff202529));
    setColour(juce::PopupMenu::textColourId, Colour(0xfff2e8cf));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, Colour(0xff6f7c86));
    setColour(juce::PopupMenu::highlightedTextColourId, Colour(0xff151817));
}

void VintageLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int,
                                      int, int, juce::ComboBox& box)
{
    // The box is inset by one pixel so its 1.5-pixel outline is not clipped at the component's
    // edges; the shadow is the same shape moved 2 pixels down and drawn first, so the body covers
    // all of it but its lower rim.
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
    // The arrow's zone is the rightmost 22 pixels, reduced by 7 across and 10 down: on a box 30
    // high (28 after the inset) that leaves 8 by 8, and the triangle points down from its top
    // edge.
    zone = zone.removeFromRight(22.0f).reduced(7.0f, 10.0f);
    juce::Path arrow;
    arrow.addTriangle(zone.getX(), zone.getY(), zone.getRight(), zone.getY(), zone.getCentreX(),
                      zone.getBottom());
    g.setColour(Colour(0xffead9aa));
    g.fillPath(arrow);

    // The text colour is set on each box as it is drawn, so every box painted through this
    // look-and-feel carries it without being set up elsewhere.
    box.setColour(juce::ComboBox::textColourId, Colour(0xfff2e8cf));
}

juce::Font VintageLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // A selector of words (Quality) in the regular weight: at small zooms a bold "i" closes up into an
    // "I" ("HIgh"). The numbers stay bold, as printed on the panel.
    const bool words = box.getNumItems() > 0 && !box.getItemText(0).containsOnly("0123456789.");
    // A box with no items counts as figures; item text such as "12" or "3.5" holds only digits and
    // points and keeps the figure font, while "High" gets the plain 16-point font.
    return words ? hesko::juce_compat::makeFont(16.0f, juce::Font::plain) : panel_style::figureFont();
}

juce::Font VintageLookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    // Buttons showing figures keep the panel's figure font and skip the fallback.
    if (isShowingFigures(button))
        return panel_style::figureFont();
    return fontFor(button.getButtonText(), LookAndFeel_V4::getTextButtonFont(button, buttonHeight));
}

juce::Font VintageLookAndFeel::getLabelFont(juce::Label& label)
{
    return fontFor(label.getText(), label.getFont());
}

juce::Font VintageLookAndFeel::getPopupMenuFont()
{
    // This call receives no item text, so it reads menuItemText, which the two overrides below set
    // for the length of each drawing or measuring call.
    return fontFor(menuItemText, LookAndFeel_V4::getPopupMenuFont());
}

void VintageLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                           const juce::Colour* textColour)
{
    // The item's text is held in menuItemText only for this call and the previous value comes back
    // on return, so the base class's lookup of the menu font while drawing sees this item's text.
    const juce::ScopedValueSetter<juce::String> drawing(menuItemText, text);
    LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                      text, shortcutKeyText, icon, textColour);
}

void VintageLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth,
                                                   int& idealHeight)
{
    // The same holds while measuring, so an item is sized in the font it will be drawn in;
    // otherwise a fallback font could be drawn into a box measured for the panel font.
    const juce::ScopedValueSetter<juce::String> measuring(menuItemText, text);
    LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth,
                                              idealHeight);
}

void VintageLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                          float position, float startAngle, float endAngle,
                                          juce::Slider& slider)
{
    const auto scale = DialScale::of(slider);
    const juce::Rectangle<float> bounds(static_cast<float>(x), static_cast<float>(y),
                                        static_cast<float>(width), static_cast<float>(height));
    // The knob shrinks until its printed numbers fit the slider's bounds; its centre stays at the
    // centre of those bounds.
    const float r = knobRadius(scale, bounds, startAngle, endAngle, &slider);
    const float diameter = 2.0f * r;
    const float cx = bounds.getCentreX();
    const float cy = bounds.getCentreY();
    const float kx = cx - r;
    const float ky = cy - r;
    const juce::Rectangle<float> knob(kx, ky, diameter, diameter);

    // Shadow first (the same circle 3 pixels lower), then the body with a diagonal gradient, a
    // dark rim one pixel in, and a thin ring 18 % of the radius inside the edge.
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
    // The bar is 7.5 % of the radius wide but never under 2 pixels: a radius of 20 gives 1.5,
    // raised to 2; a radius of 40 gives 3.
    const float barWidth = std::max(0.075f * r, 2.0f);
    juce::Path pointer;
    // Before turning, the bar runs from 0.78 r above the centre down to 0.78 r × 0.42 above it;
    // with r = 40 that is from 31.2 to about 13.1 pixels up, its corner radius of half the width
    // rounding both ends.
    pointer.addRoundedRectangle(-barWidth / 2.0f, -0.78f * r, barWidth, 0.58f * 0.78f * r, barWidth / 2.0f);
    g.setColour(Colour(0xfff2e8cf));
    // Rotation before translation turns the bar about the knob's centre; a positive angle turns
    // clockwise on screen, so the point 0.78 r up lands at (cx + 0.78 r sin a, cy − 0.78 r cos a),
    // the same convention the dot below uses.
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));

    if (const auto modulated = modulatedProportion(slider))
    {
        // The modulated position: an arc just outside the rim from the pointer's angle, and a dot.
        const float to = startAngle + static_cast<float>(std::clamp(*modulated, 0.0, 1.0)) * (endAngle - startAngle);
        juce::Path arc;
        // Arc angles run clockwise from twelve o'clock as the pointer's do; taking the smaller
        // angle first draws the arc whichever way the modulation moves from the pointer, 1.5
        // pixels outside the rim.
        arc.addCentredArc(cx, cy, r + 1.5f, r + 1.5f, 0.0f, std::min(angle, to), std::max(angle, to), true);
        g.setColour(Colour(0xffd8a03f));
        g.strokePath(arc, juce::PathStrokeType(2.0f));
        // The dot has a radius of one bar width and its centre one bar width inside the pointer's
        // tip radius, so its outer edge meets the circle the tip reaches.
        const float dot = 0.78f * r - barWidth;
        g.fillEllipse(cx + dot * std::sin(to) - barWidth, cy - dot * std::cos(to) - barWidth, 2.0f * barWidth,
                      2.0f * barWidth);
    }

    g.setColour(Colour(0xff151817));
    for (const auto& label : scaleLabels(scale, {cx, cy}, r, startAngle, endAngle, &slider))
    {
        g.setFont(label.unit ? unitFont() : scaleFont());
        g.drawText(label.text, label.box, juce::Justification::centred, false);
    }
}

void VintageLookAndFeel::setModulatedProportion(juce::Slider& knob, std::optional<double> proportion)
{
    // The value lives in the slider's own property set, so it persists between paints with no
    // member per knob; removing the key is what makes modulatedProportion return nothing.
    if (proportion)
        knob.getProperties().set("modulated", *proportion);
    else
        knob.getProperties().remove("modulated");
}

std::optional<double> VintageLookAndFeel::modulatedProportion(const juce::Slider& knob)
{
    const auto& value = knob.getProperties()["modulated"];
    // A key never set reads as a void var; any other value is converted to double.
    return value.isVoid() ? std::nullopt : std::optional<double>(static_cast<double>(value));
}

juce::Font VintageLookAndFeel::scaleFont()
{
    return panel_style::figureFont();
}

juce::Font VintageLookAndFeel::unitFont()
{
    return panel_style::bold(11.0f);
}

namespace
{
// A number's box around a knob: as wide as it prints, as high as the figures' line.
juce::Point<float> labelSize(const juce::Font& font, const juce::String& text)
{
    // The width comes from the glyphs' bounding box including trailing whitespace, rounded up with
    // 2 pixels to spare; the height is the font's height rounded up.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return {std::ceil(glyphs.getBoundingBox(0, -1, true).getWidth()) + 2.0f, std::ceil(font.getHeight())};
}

// How far from the knob's centre a box of `size` stands at angle `a` so that it clears the rim by `gap`.
float labelDistance(float radius, float a, juce::Point<float> size)
{
    constexpr float gap = 3.0f;
    // The box's half-width counts by |sin a| and its half-height by |cos a|: at the top only the
    // half-height adds, at either side only the half-width. A 20 by 12 box at the top of a knob of
    // radius 30 stands 30 + 3 + 6 = 39 from the centre.
    return radius + gap + std::abs(std::sin(a)) * size.x / 2.0f + std::abs(std::cos(a)) * size.y / 2.0f;
}
} // namespace

float VintageLookAndFeel::knobRadius(const DialScale& scale, juce::Rectangle<float> bounds, float startAngle,
                                     float endAngle, juce::Slider* knob)
{
    // Each number's box, pushed out with the rim, must stay inside the knob's bounds (one pixel spare
    // for the boxes' rounding): the largest radius that keeps every one in.
    const auto font = scaleFont();
    const float halfW = bounds.getWidth() / 2.0f - 1.0f, halfH = bounds.getHeight() / 2.0f - 1.0f;
    // The loop starts from the largest circle that fits and each mark can only lower it.
    float radius = std::min(halfW, halfH);
    for (const auto& mark : scale.marks)
    {
        const auto size = labelSize(font, mark.text);
        const float a = startAngle + scale.proportionOf(mark, knob) * (endAngle - startAngle);
        const float s = std::abs(std::sin(a)), c = std::abs(std::cos(a));
        // distance = radius + offset; the box reaches distance * s + w/2 across, distance * c + h/2 up.
        const float offset = labelDistance(0.0f, a, size);
        // Solving (radius + offset) × s + w/2 ≤ halfW for the radius; skipped when the mark stands
        // almost straight up or down, where the box's horizontal reach does not depend on the
        // radius and the division would blow up.
        if (s > 1e-3f)
            radius = std::min(radius, (halfW - size.x / 2.0f) / s - offset);
        // The same bound vertically, skipped for marks almost exactly at the sides.
        if (c > 1e-3f)
            radius = std::min(radius, (halfH - size.y / 2.0f) / c - offset);
    }
    // Never under 6 pixels, so cramped bounds or wide numbers still leave a visible knob, though
    // its numbers may then spill past the bounds.
    return std::max(radius, 6.0f);
}

std::vector<VintageLookAndFeel::ScaleLabel>
VintageLookAndFeel::scaleLabels(const DialScale& scale, juce::Point<float> centre, float radius,
                                float startAngle, float endAngle, juce::Slider* knob)
{
    const auto font = scaleFont();
    // Each box is centred on the computed point, and its corner and size are rounded the same way
    // as nearestEven rounds.
    const auto boxAt = [](float x, float y, juce::Point<float> size)
    {
        return juce::Rectangle<int>(nearestEven(x - size.x / 2.0f), nearestEven(y - size.y / 2.0f),
                                    nearestEven(size.x), nearestEven(size.y));
    };

    std::vector<ScaleLabel> labels;
    for (const auto& mark : scale.marks)
    {
        const float a = startAngle + scale.proportionOf(mark, knob) * (endAngle - startAngle);
        const auto size = labelSize(font, mark.text);
        const float d = labelDistance(radius, a, size);
        // The box's centre lies at distance d along the mark's angle; y subtracts the cosine
        // because screen y grows downward.
        labels.push_back(
            {boxAt(centre.x + d * std::sin(a), centre.y - d * std::cos(a), size), mark.text, false});
    }
    if (scale.unit.isNotEmpty() && !labels.empty())
    {
        // The unit, centred at the foot, where it clears the numbers at either end.
        const auto size = labelSize(unitFont(), scale.unit);
        // labelDistance at angle 0 is the distance upward to clear the rim, so adding it to the
        // centre's y puts the unit the same distance below.
        const auto unit = boxAt(centre.x, centre.y + labelDistance(radius, 0.0f, size), size);
        // Only the first and last numbers' boxes are checked; if the unit touches either, it is
        // left off entirely rather than moved.
        if (!unit.intersects(labels.front().box) && !unit.intersects(labels.back().box))
            labels.push_back({unit, scale.unit, true});
    }
    return labels;
}
