// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The read-out in the strip: the exact value of the control under the mouse (or being dragged, or moved
// from the keyboard) in its own unit; gone when the mouse leaves. Screen readers hear the controls
// themselves, so it is not announced. Message thread.
class ValueReadout : public juce::Label
{
public:
    ValueReadout();

    // Shows `text` for `control`, which the read-out follows from then on.
    void showFor(juce::Component* control, const juce::String& text);
    // Hides it if it shows `control`'s value.
    void hideFor(const juce::Component* control);
    juce::Component* getSource() const noexcept { return source; }

private:
    juce::Component* source = nullptr;
};
