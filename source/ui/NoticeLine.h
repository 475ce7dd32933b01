// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The line in the strip that says how a command went: a confirmation for 3 s, a problem for 8 s. The
// strip may have to shorten a long message; all of it is in the tooltip and, for a problem, on the error
// stream. Message thread.
class NoticeLine : public juce::Label
{
public:
    NoticeLine();

    // The problem when `result` failed, else `success` (nothing to say when empty).
    void show(const juce::Result& result, const juce::String& success);
    // Nothing shown: what it said is about a command that another has followed.
    void clear();
    // Every 200 ms (the panel's timer): hides the line when its time is up.
    void tick();

private:
    int ticksLeft = 0;
};
