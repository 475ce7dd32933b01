// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/NoticeLine.h"
#include "ui/UndoHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PanelHost;

// The A/B compare in the strip: which setting plays (click for the other) and a copy of it over the
// other one, each a step of the panel's Undo. Message thread.
class CompareButtons : public juce::Component
{
public:
    // `switched` runs after a switch, for the parts that show the playing setting's preset.
    CompareButtons(PanelHost& host, NoticeLine& notices, UndoHistory& history, std::function<void()> switched);

    // The buttons' texts for the setting that plays.
    void refresh();
    void resized() override;

    juce::TextButton compareButton, copyButton;

private:
    PanelHost& host;
};
