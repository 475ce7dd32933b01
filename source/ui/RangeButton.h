// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/StripButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdlib>

// The response view's level range: ±6, ±12 or ±24 dB, the next one at each click, Return or Space
// (a plain button takes only Return). It shows the range it stands at. Message thread only.
class RangeButton : public juce::TextButton
{
public:
    static constexpr std::array<int, 3> rangesDb{6, 12, 24};

    RangeButton()
    {
        styleStripButton(*this, textOf(getRangeDb()), "Response range");
        showsFigures(*this);
        setTooltip("The response view's level range; click for the next");
        setWantsKeyboardFocus(true);
    }

    int getRangeDb() const noexcept { return rangesDb[index]; }
    // Takes the nearest of the ranges (a saved figure from elsewhere still lands on one).
    void setRangeDb(int db)
    {
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < rangesDb.size(); ++i)
            if (std::abs(rangesDb[i] - db) < std::abs(rangesDb[nearest] - db))
                nearest = i;
        index = nearest;
        setButtonText(textOf(getRangeDb()));
    }

    static juce::String textOf(int db)
    {
        return juce::String(juce::CharPointer_UTF8("\xc2\xb1")) + juce::String(db) + " dB";
    }

    bool keyPressed(const juce::KeyPress& key) override
    {
        if (isEnabled() && key.isKeyCode(juce::KeyPress::spaceKey))
        {
            triggerClick();
            return true;
        }
        return juce::TextButton::keyPressed(key);
    }

protected:
    // Before the click's listeners hear of it, so they read the new range.
    void clicked() override { setRangeDb(rangesDb[(index + 1) % rangesDb.size()]); }

private:
    std::size_t index = 1;
};
