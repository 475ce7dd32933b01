// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A control of the panel with the parameter it moves (the shown setting's, for the frames' controls):
// what the read-out names and screen readers hear, and what a typed value goes to.
struct BoundControl
{
    juce::Component* control = nullptr;
    const char* parameterId = nullptr;
};
