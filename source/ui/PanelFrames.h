// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/BoundControl.h"
#include "ui/PanelHost.h"
#include "ui/PanelSelector.h"
#include "ui/SettingAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The panel's upper half: the name plate with EQ In and Analog Noise, and the four frames (low
// frequency, high frequency boost, high frequency attenuation, amplifier output) with their three
// selectors and six knobs. The nine EQ controls move the setting the panel shows (and, while linked,
// the other's). Laid out at the panel's 100 % size; message thread.
class PanelFrames : public juce::Component
{
public:
    PanelFrames(PanelHost& host, juce::LookAndFeel& look);
    ~PanelFrames() override;

    // The nine EQ controls to the first or second setting's parameters; `linked` is asked at each move.
    void attachSetting(bool second, std::function<bool()> linked);
    bool attachedToSecond() const noexcept { return second; }
    std::vector<BoundControl> boundControls() const;
    // In the panel's order: the two switches, then each frame left to right.
    std::vector<juce::Component*> keyboardOrder();

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Label titleLabel, makerLabel, subtitleLabel;
    juce::ToggleButton eqInButton, analogNoiseButton;
    juce::Label lowSectionLabel, highBoostSectionLabel, highAttenSectionLabel, outputSectionLabel;
    PanelSelector lowFrequencyBox, highBoostFrequencyBox, highAttenFrequencyBox;
    juce::Slider lowBoostKnob, lowAttenKnob, highBoostKnob, highBandwidthKnob, highAttenKnob, outputGainKnob;
    juce::Label lowFrequencyCaption, highBoostFrequencyCaption, highAttenFrequencyCaption;
    juce::Label lowBoostCaption, lowAttenCaption, highBoostCaption, highBandwidthCaption, highAttenCaption,
        outputGainCaption;

private:
    PanelHost& host;
    bool second = false;
    // The EQ controls, each with the first setting's row it stands for (the second setting's is that
    // row's counterpart), and the two controls of neither setting.
    std::vector<BoundControl> settingControls, ownControls;
    // Declared after the controls: destroyed first, detaching while the controls still exist.
    std::vector<std::unique_ptr<SettingAttachment>> ownAttachments;
    std::vector<std::unique_ptr<SettingAttachment>> settingAttachments;
};
