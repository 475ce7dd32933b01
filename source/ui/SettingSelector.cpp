// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/SettingSelector.h"

#include "ui/StripButton.h"

namespace
{
// Newer framework versions leave a disabled button's state alone: the state is set while enabled.
void showToggle(juce::Button& button, bool on)
{
    // The button's own enabled state comes back afterwards, so a button resting in Stereo stays
    // disabled yet still shows the right toggle.
    const bool enabled = button.isEnabled();
    button.setEnabled(true);
    button.setToggleState(on, juce::dontSendNotification);
    button.setEnabled(enabled);
}
} // namespace

SettingSelector::SettingSelector()
{
    styleStripButton(firstButton, "L", "First setting");
    styleStripButton(secondButton, "R", "Second setting");
    styleStripButton(linkButton, "LINK", "Link the settings");
    for (auto* button : {&firstButton, &secondButton})
    {
        // Clicks never toggle the two setting buttons: only refreshButtons sets their state, so
        // what they show always follows `second`.
        button->setRadioGroupId(1);
        button->setClickingTogglesState(false);
    }
    linkButton.setClickingTogglesState(true);
    linkButton.setToggleState(true, juce::dontSendNotification);
    linkButton.setTooltip("Linked: the panel moves both settings together");
    // Each click goes through showSecond, which refuses the second setting in Stereo and calls
    // back only on a real change.
    firstButton.onClick = [this] { showSecond(false); };
    secondButton.onClick = [this] { showSecond(true); };
    linkButton.onClick = [this]
    {
        if (onLinkChange != nullptr)
            onLinkChange(linkButton.getToggleState());
    };
    for (auto* button : {&firstButton, &secondButton, &linkButton})
        addAndMakeVisible(*button);
    // Letters and enabled states for the starting Stereo mode, before any setMode call.
    refreshButtons();
}

void SettingSelector::setMode(hesko::control_profile::StereoMode newMode)
{
    if (newMode == mode)
        return;
    mode = newMode;
    // Going to Stereo falls back to the first setting, and showSecond reports that change to
    // onShownSettingChange.
    if (mode == hesko::control_profile::StereoMode::stereo && second)
        showSecond(false);
    refreshButtons();
}

void SettingSelector::showSecond(bool shown)
{
    const bool allowed = mode != hesko::control_profile::StereoMode::stereo;
    // In Stereo, showSecond(true) leaves `second` false; if it already was, `changed` is false and
    // no callback fires.
    const bool changed = (shown && allowed) != second;
    second = shown && allowed;
    refreshButtons();
    if (changed && onShownSettingChange != nullptr)
        onShownSettingChange(second);
}

void SettingSelector::setLinked(bool linked)
{
    // Unlike a click, this calls no onLinkChange.
    if (linked != linkButton.getToggleState())
        showToggle(linkButton, linked);
}

void SettingSelector::refreshButtons()
{
    using hesko::control_profile::StereoMode;
    const bool midSide = mode == StereoMode::midSide;
    firstButton.setButtonText(midSide ? "M" : "L");
    secondButton.setButtonText(midSide ? "S" : "R");
    firstButton.setTitle(midSide ? "Mid setting" : "Left setting");
    secondButton.setTitle(midSide ? "Side setting" : "Right setting");
    // In Stereo all three buttons rest, the link included.
    const bool two = mode != StereoMode::stereo;
    for (auto* button : {&firstButton, &secondButton, &linkButton})
        button->setEnabled(two);
    showToggle(firstButton, !second);
    showToggle(secondButton, second);
}

void SettingSelector::resized()
{
    auto area = getLocalBounds();
    // Each letter button is the height plus 6 px wide: at height 20, two 26 px buttons, a 6 px
    // gap, and the link takes the rest.
    const int letter = area.getHeight() + 6;
    firstButton.setBounds(area.removeFromLeft(letter));
    secondButton.setBounds(area.removeFromLeft(letter));
    area.removeFromLeft(6);
    linkButton.setBounds(area);
}
