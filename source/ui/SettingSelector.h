// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/ControlProfile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Which of the two EQ settings the panel's controls show: L or R in Dual, M or S in Mid/Side (in
// Stereo there is one, and the choice rests), and the link that makes the panel move both together.
// Message thread only.
class SettingSelector : public juce::Component
{
public:
    SettingSelector();

    // The mode decides the buttons' letters; in Stereo the first setting is shown and the buttons rest.
    void setMode(hesko::control_profile::StereoMode mode);
    bool showsSecond() const noexcept { return second; }
    hesko::control_profile::StereoMode getMode() const noexcept { return mode; }
    void showSecond(bool shown);
    bool isLinked() const noexcept { return linkButton.getToggleState(); }
    void setLinked(bool linked);

    // The user picked the other setting, or changed the link.
    std::function<void(bool second)> onShownSettingChange;
    std::function<void(bool linked)> onLinkChange;

    void resized() override;

    juce::TextButton firstButton, secondButton, linkButton;

private:
    void refreshButtons();

    hesko::control_profile::StereoMode mode = hesko::control_profile::StereoMode::stereo;
    bool second = false;
};
