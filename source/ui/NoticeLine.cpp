// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/NoticeLine.h"

#include "JuceCompat.h"
#include "ui/PanelStyle.h"

#include <iostream>

NoticeLine::NoticeLine()
{
    setComponentID("noticeLabel");
    setJustificationType(juce::Justification::centred);
    setFont(panel_style::figureFont());
    setColour(juce::Label::textColourId, juce::Colour(0xfff2e8cf));
    setColour(juce::Label::backgroundColourId, juce::Colour(0xee1d2428));
    setColour(juce::Label::outlineColourId, juce::Colour(0xffc59b52));
    // The label may squeeze the text to 60 % of its width before shortening it; the tooltip keeps
    // it whole.
    setMinimumHorizontalScale(0.6f);
}

void NoticeLine::show(const juce::Result& result, const juce::String& success)
{
    const auto text = result.failed() ? result.getErrorMessage() : success;
    // With nothing to say, whatever is already showing keeps its text and its time.
    if (text.isEmpty())
        return;
    if (result.failed())
        std::cerr << "Amberslope: " << text << std::endl;
    setText(text, juce::dontSendNotification);
    setTooltip(text);
    setVisible(true);
    // The time is counted in ticks: with the panel's 200 ms timer, 40 ticks are 8 s for a problem
    // and 15 ticks are 3 s for a confirmation.
    ticksLeft = result.failed() ? 40 : 15;
}

void NoticeLine::clear()
{
    // Zeroing the count keeps a later tick from acting on a notice that is already hidden.
    ticksLeft = 0;
    setVisible(false);
}

void NoticeLine::tick()
{
    // Counts down only while a notice is up. Reaching zero hides it once, and later ticks do
    // nothing until the next show.
    if (ticksLeft > 0 && --ticksLeft == 0)
        setVisible(false);
}
