// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/DialScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// Dark knobs with a printed scale (the hardware's 0-10, or the one the knob carries: see DialScale),
// dark selector boxes with a light-brown outline, and pop-up menus in the panel's colours.
class VintageLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VintageLookAndFeel();

    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    // Buttons and menu items whose text the panel's font cannot draw (preset names in any script)
    // take an installed typeface that can.
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    // A label's own font, or one that has its characters where that one lacks them.
    juce::Font getLabelFont(juce::Label& label) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    // One number printed around a knob, or the unit under it (in the captions' smaller letters).
    struct ScaleLabel
    {
        juce::Rectangle<int> box;
        juce::String text;
        bool unit = false;
    };
    // Where `scale` is printed around a knob of `radius` about `centre` that turns from `startAngle` to
    // `endAngle`: a number beside each mark, then the unit centred in the gap at the foot when it clears
    // the numbers at either end.
    static std::vector<ScaleLabel> scaleLabels(const DialScale& scale, juce::Point<float> centre,
                                               float radius, float startAngle, float endAngle,
                                               juce::Slider* knob = nullptr);
    // The largest knob, centred in `bounds`, whose printed scale stays inside them.
    static float knobRadius(const DialScale& scale, juce::Rectangle<float> bounds, float startAngle,
                            float endAngle, juce::Slider* knob = nullptr);
    // Where a host's modulator takes a knob now, along its travel (0 to 1), marked as an amber arc from
    // the pointer and a dot; nothing when it is not modulated.
    static void setModulatedProportion(juce::Slider& knob, std::optional<double> proportion);
    static std::optional<double> modulatedProportion(const juce::Slider& knob);

    // The scale's numbers: the panel's figures; and its unit.
    static juce::Font scaleFont();
    static juce::Font unitFont();

private:
    juce::String menuItemText; // the item being measured or drawn
};
