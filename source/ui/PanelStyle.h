// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

// How the panel's parts dress their controls, so that every part looks like the one panel: bold
// captions printed dark in a frame or light on the panel, the dark selectors with amber rims, the
// knobs' travel, the screws and the focus ring. Message thread.
namespace panel_style
{
juce::Font bold(float height);

// Every figure a user reads on the panel (dial numerals, meter scales, read-outs, selectors' values)
// is printed at least this high at 100 %: a height at which the digits of the system's bold sans
// stand 10 px tall, whatever typeface the system gives.
float figureHeight();
juce::Font figureFont();
// How tall the digits of `font` print, in pixels: their outlines' height, as a ruler would find it.
float digitHeight(const juce::Font& font);

// A caption above (or left of) `owner`: the control's title already says what it is, so screen
// readers skip it.
void caption(juce::Component& parent, juce::Label& caption, juce::Component& owner, const juce::String& text,
             float height, bool onLeft);
void selector(juce::Component& parent, juce::ComboBox& box, juce::LookAndFeel& look, juce::Label& caption,
              const juce::String& captionText, bool captionOnLeft = false);
void knob(juce::Component& parent, juce::Slider& knob, juce::LookAndFeel& look, juce::Label& caption,
          const juce::String& captionText, bool captionOnLeft = false);
// A frame's title, printed dark on the frame.
void sectionLabel(juce::Component& parent, juce::Label& label, const juce::String& text);
// A switch printed light on the panel.
void panelSwitch(juce::Component& parent, juce::ToggleButton& button, const juce::String& text);
// A control as the parameter `row` it moves (again whenever the frames change setting): its title and
// description are the row's name, a selector's items the row's labels, and a knob returns to the row's
// default on a double-click and carries the row's scale.
void showRow(juce::Component& control, const hesko::parameters::Parameter& row);
// A label printed on the panel itself.
void panelText(juce::Component& parent, juce::Label& label, const juce::String& text, float height,
               juce::uint32 colour, juce::Justification justification);

void paintScrew(juce::Graphics& g, juce::Point<float> centre);
// The panel's plate, `width` by `height` at 100 %: the brushed face, its rim, the top bar's shade, the
// name plate's rule, and a screw in each corner.
void paintPanel(juce::Graphics& g, float width, float height);
// The plate's face at height `y` of a panel `height` high (its gradient runs from top to bottom).
juce::Colour panelColourAt(float y, float height);
// The ring around the control that has the keyboard focus, in the panel's amber.
void paintFocusRing(juce::Graphics& g, juce::Rectangle<int> around);
} // namespace panel_style
