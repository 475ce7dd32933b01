// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/BoundControl.h"
#include "ui/DriveLamp.h"
#include "ui/LevelMeterView.h"
#include "ui/PanelHost.h"
#include "ui/PanelSelector.h"
#include "ui/SettingAttachment.h"
#include "ui/SettingSelector.h"
#include "ui/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <vector>

// The row under the frames, for the channels: Stereo Mode, which setting the frames show and the link,
// Auto Gain with what it corrects, Input, the meters in and out, Mix and the valve's drive lamp. Laid
// out at the panel's 100 % size; message thread.
class ChannelsRow : public juce::Component
{
public:
    static constexpr int height = 88;

    ChannelsRow(PanelHost& host, juce::LookAndFeel& look);
    ~ChannelsRow() override;

    // The user's pick of LINK, a step of `history`; the setting the frames show is a view, and no step.
    void recordIn(UndoHistory& history);
    // The selector's letters and whether it offers the second setting, from the mode and the track.
    void updateSettingSelector();
    // One display frame of the meters and the drive lamp, `elapsed` seconds after the last.
    void showMeters(const PanelHost::Meters& meters, double elapsedSeconds);
    // What Auto Gain corrects (or would) for each setting heard, in dB; dimmed while it is off.
    void showCorrection(double firstDb, std::optional<double> secondDb);
    // The correction as the read-out shows it: "−2.1 dB", "M −1.8 S −4.4 dB".
    static juce::String correctionText(double firstDb, std::optional<double> secondDb, bool midSide);

    // The setting's letter before a read-out ("L ", "S ") for a parameter of one setting while two are
    // heard; nothing otherwise.
    juce::String letterFor(const char* parameterId, bool secondShown) const;
    std::vector<BoundControl> boundControls();
    std::vector<juce::Component*> keyboardOrder();
    void resized() override;

    PanelSelector stereoModeBox;
    juce::Label stereoModeCaption;
    SettingSelector settingSelector;
    juce::ToggleButton autoGainButton;
    juce::Label autoGainReading;
    juce::Slider inputGainKnob, mixKnob;
    juce::Label inputGainCaption, mixCaption;
    LevelMeterView inputMeter, outputMeter;
    DriveLamp driveLamp;
    juce::Label driveCaption;

private:
    PanelHost& host;
    std::vector<std::unique_ptr<SettingAttachment>> attachments;
};
