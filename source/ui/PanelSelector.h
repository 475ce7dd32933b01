// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A switch on the panel: a selector whose arrow keys go the way the knobs' do. Up and Right step to
// the next higher position, Down and Left to the next lower one, stopping at the ends; Space or
// Alt+Down opens its list (Return types a value, as on every control).
class PanelSelector : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    bool keyPressed(const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress(juce::KeyPress::spaceKey) ||
            key == juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0))
        {
            showPopup();
            return true;
        }
        if (key.getModifiers().isAnyModifierKeyDown())
            return juce::ComboBox::keyPressed(key);
        const int code = key.getKeyCode();
        int step = 0;
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            step = 1;
        else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            step = -1;
        else
            return juce::ComboBox::keyPressed(key);
        const int index = juce::jlimit(0, getNumItems() - 1, getSelectedItemIndex() + step);
        if (index != getSelectedItemIndex())
            setSelectedItemIndex(index, juce::sendNotificationSync);
        return true;
    }
};
