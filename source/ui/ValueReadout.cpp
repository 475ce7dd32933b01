// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ValueReadout.h"

#include "JuceCompat.h"
#include "ui/PanelStyle.h"

// The read-out draws no text of its own until showFor sets it.
ValueReadout::ValueReadout()
{
    setComponentID("readoutLabel");
    setJustificationType(juce::Justification::centredLeft);
    setFont(panel_style::figureFont());
    setColour(juce::Label::textColourId, juce::Colour(0xfff2e8cf));
    setColour(juce::Label::backgroundColourId, juce::Colour(0xff1d2428));
    setColour(juce::Label::outlineColourId, juce::Colour(0xffc59b52));
    setAccessible(false); // the controls themselves say it
}

void ValueReadout::showFor(juce::Component* control, const juce::String& text)
{
    // The source is replaced without hiding the read-out first, so a later hideFor from the
    // control shown before does nothing: only the control last shown can hide it.
    source = control;
    setText(text, juce::dontSendNotification);
    setVisible(true);
}

void ValueReadout::hideFor(const juce::Component* control)
{
    // A null control never matches, even while no source is set.
    if (control == nullptr || control != source)
        return;
    source = nullptr;
    setVisible(false);
}
