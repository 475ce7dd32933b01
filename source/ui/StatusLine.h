// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/StatusDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The amber line over the strip that says the audio is safely bypassed or a project could not be
// read; hidden while all is well. What it says, and what goes to the error stream once, comes from the
// status report. Message thread.
class StatusLine : public juce::Label
{
public:
    StatusLine();
    // Shows or hides the line as `report` says and writes its log lines.
    void update(const hesko::status::StatusReport& report);
};
