// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/StatusLine.h"

#include "JuceCompat.h"
#include "ui/PanelStyle.h"

#include <iostream>

StatusLine::StatusLine()
{
    setComponentID("statusLabel");
    setJustificationType(juce::Justification::centred);
    setFont(panel_style::figureFont());
    setColour(juce::Label::backgroundColourId, juce::Colour(0xffd8a03f));
    setColour(juce::Label::textColourId, juce::Colour(0xff241b0e));
    setTitle("DSP status");
    // Hidden until a report asks for it to be shown.
    setVisible(false);
}

void StatusLine::update(const hesko::status::StatusReport& report)
{
    // Written before the shown check, so a refused restore is logged whatever the line does.
    if (report.stateLogLine)
        std::cerr << *report.stateLogLine << '\n' << std::flush;
    if (!report.shown)
    {
        setVisible(false);
        return;
    }
    // With dontSendNotification, the label's listeners hear nothing of this change.
    setText(report.headline, juce::dontSendNotification);
    setDescription(report.errorText);
    setVisible(true);
    // Written only for a shown report, after the line is visible.
    if (report.logLine)
        std::cerr << *report.logLine << '\n' << std::flush;
}
