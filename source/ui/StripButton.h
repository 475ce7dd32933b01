// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button of the panel's bar and view: dark, with the panel's light text and amber outline.
inline void styleStripButton(juce::TextButton& button, const juce::String& text, const juce::String& title)
{
    button.setButtonText(text);
    button.setTitle(title);
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1d2428));
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff6f5a35));
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xfff2e8cf));
    button.setColour(juce::TextButton::textColourOnId, juce::Colour(0xfff2e8cf));
    button.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xffc59b52));
}

// A button whose text is a figure the user reads (a zoom, a range): printed in the panel's figures.
inline void showsFigures(juce::Component& button)
{
    button.getProperties().set("figures", true);
}
inline bool isShowingFigures(const juce::Component& button)
{
    return button.getProperties()["figures"];
}
