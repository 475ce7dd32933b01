// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ChannelsRow.h"

#include "state/ParameterIds.h"
#include "ui/PanelStyle.h"

#include <cmath>

namespace
{
namespace ids = hesko::parameter_ids;
using StereoMode = hesko::control_profile::StereoMode;
} // namespace

// The panel_style helpers style and add each control with its caption; the attachments then tie
// the controls to the host's parameters, and the selector takes the stored link and mode from the
// host.
ChannelsRow::ChannelsRow(PanelHost& hostToUse, juce::LookAndFeel& look) : host(hostToUse)
{
    using namespace panel_style;
    selector(*this, stereoModeBox, look, stereoModeCaption, "STEREO", true);
    knob(*this, inputGainKnob, look, inputGainCaption, "INPUT", true);
    knob(*this, mixKnob, look, mixCaption, "MIX", true);
    panelSwitch(*this, autoGainButton, "AUTO GAIN");
    // Starts empty; showCorrection fills it.
    panelText(*this, autoGainReading, {}, 12.0f, 0xffead9aa, juce::Justification::centredLeft);
    autoGainReading.setFont(figureFont());
    autoGainReading.setTooltip("What Auto Gain takes off or adds for each setting");
    panelText(*this, driveCaption, "DRIVE", 12.0f, 0xfff2e8cf, juce::Justification::centred);
    inputMeter.setLabel("IN");
    outputMeter.setLabel("OUT");
    // These four have no caption helper and are added directly.
    for (auto* part :
         std::initializer_list<juce::Component*>{&settingSelector, &inputMeter, &outputMeter, &driveLamp})
        addAndMakeVisible(*part);
    // Fixed component IDs, independent of the captions' text, by which the parts can be found.
    const std::pair<juce::Component*, const char*> named[] = {
        {&stereoModeBox, "stereoModeBox"},
        {&stereoModeCaption, "stereoModeCaption"},
        {&settingSelector, "settingSelector"},
        {&settingSelector.firstButton, "firstSettingButton"},
        {&settingSelector.secondButton, "secondSettingButton"},
        {&settingSelector.linkButton, "linkButton"},
        {&autoGainButton, "autoGainButton"},
        {&autoGainReading, "autoGainReading"},
        {&inputGainKnob, "inputGainKnob"},
        {&inputGainCaption, "inputGainCaption"},
        {&mixKnob, "mixKnob"},
        {&mixCaption, "mixCaption"},
        {&inputMeter, "inputMeter"},
        {&outputMeter, "outputMeter"},
        {&driveLamp, "driveLamp"},
    };
    for (const auto& [component, id] : named)
        component->setComponentID(id);

    // The attachments live in the member for as long as the row, keeping the four controls of
    // boundControls in step with the parameter tree.
    attachments = SettingAttachment::bindEach(boundControls(), host.parameterTree());
    settingSelector.setLinked(host.areSettingsLinked());
    updateSettingSelector();
}

// The helpers gave these three controls `look`; clearing it means they hold no pointer to it while
// they are destroyed.
ChannelsRow::~ChannelsRow()
{
    stereoModeBox.setLookAndFeel(nullptr);
    inputGainKnob.setLookAndFeel(nullptr);
    mixKnob.setLookAndFeel(nullptr);
}

void ChannelsRow::recordIn(UndoHistory& history)
{
    // A change of the link becomes a step named "LINK" in `history`; `linked` is captured by
    // value, so the step keeps the value it was made with.
    settingSelector.onLinkChange = [this, &history](bool linked)
    { history.perform("LINK", [this, linked] { host.setSettingsLinked(linked); }); };
    // Which setting the frames show is a view, as the zoom is: no step of its own.
    settingSelector.firstButton.onClick = [this] { settingSelector.showSecond(false); };
    // Both buttons only change what the frames show, so nothing is recorded in `history`.
    settingSelector.secondButton.onClick = [this] { settingSelector.showSecond(true); };
}

void ChannelsRow::updateSettingSelector()
{
    // On a mono track the mode does nothing: one setting, as in Stereo.
    const auto& modes = hesko::control_profile::stereoModes;
    // A negative index (nothing selected) becomes 0 and one past the table becomes its last mode,
    // so the lookup below stays inside `modes`.
    const auto index =
        std::clamp(stereoModeBox.getSelectedItemIndex(), 0, static_cast<int>(modes.size()) - 1);
    // With fewer than two input channels, Stereo is used whatever the box shows.
    settingSelector.setMode(host.inputChannels() < 2 ? StereoMode::stereo
                                                     : modes[static_cast<std::size_t>(index)].value);
}

void ChannelsRow::showMeters(const PanelHost::Meters& meters, double elapsedSeconds)
{
    // The meters are told one or two channels: a count of 0 becomes 1, and 6 becomes 2.
    const auto channels = static_cast<std::size_t>(std::clamp(host.inputChannels(), 1, 2));
    inputMeter.show(meters.input, channels, elapsedSeconds);
    outputMeter.show(meters.output, channels, elapsedSeconds);
    driveLamp.show(meters.driveDb, elapsedSeconds);
}

juce::String ChannelsRow::correctionText(double firstDb, std::optional<double> secondDb, bool midSide)
{
    // To a tenth of a dB, with its sign (none at zero), as the trims' read-outs show decibels.
    const auto db = [](double value)
    {
        // The sign is judged after rounding to tenths: -0.04 gives 0 and prints "0.0" unsigned,
        // while -0.05 rounds away from zero to -1 and prints with the minus as "0.1".
        const auto tenths = std::lround(value * 10.0);
        // One decimal place of the absolute tenths: 2.14 gives 21, then "2.1".
        const auto magnitude = juce::String(static_cast<double>(std::abs(tenths)) / 10.0, 1);
        return tenths == 0
                   ? magnitude
                   : (tenths > 0 ? "+" : juce::String(juce::CharPointer_UTF8("\xe2\x88\x92"))) + magnitude;
    };
    // One setting heard: a single figure, as -2.14 gives "−2.1 dB".
    if (!secondDb)
        return db(firstDb) + " dB";
    // Two settings: M and S in Mid/Side, otherwise L and R, as 1.8 and -4.4 in Mid/Side give "M
    // +1.8 S −4.4 dB".
    return juce::String(midSide ? "M " : "L ") + db(firstDb) + (midSide ? " S " : " R ") + db(*secondDb) +
           " dB";
}

void ChannelsRow::showCorrection(double firstDb, std::optional<double> secondDb)
{
    const auto text = correctionText(firstDb, secondDb, settingSelector.getMode() == StereoMode::midSide);
    // Set only when the text differs, so repeated calls with the same figures leave the label
    // alone.
    if (autoGainReading.getText() != text)
        autoGainReading.setText(text, juce::dontSendNotification);
    // Kept visible at 45 % opacity while Auto Gain is off, showing what it would correct.
    autoGainReading.setAlpha(autoGainButton.getToggleState() ? 1.0f : 0.45f);
}

juce::String ChannelsRow::letterFor(const char* parameterId, bool secondShown) const
{
    const auto mode = settingSelector.getMode();
    // No letter in Stereo, nor for a parameter counterpartOf gives nothing for.
    if (mode == StereoMode::stereo || ids::counterpartOf(parameterId) == nullptr)
        return {};
    if (mode == StereoMode::midSide)
        return secondShown ? "S " : "M ";
    return secondShown ? "R " : "L ";
}

std::vector<BoundControl> ChannelsRow::boundControls()
{
    // The settings' selector, meters and lamp move no parameter and are not listed.
    return {{&stereoModeBox, ids::stereoMode},
            {&autoGainButton, ids::autoGain},
            {&inputGainKnob, ids::inputGain},
            {&mixKnob, ids::mix}};
}

std::vector<juce::Component*> ChannelsRow::keyboardOrder()
{
    // The order keyboard focus takes through the row; labels, meters and the lamp are not in it.
    return {&stereoModeBox, &settingSelector, &autoGainButton, &inputGainKnob, &mixKnob};
}

void ChannelsRow::resized()
{
    // From the left: Stereo Mode over the settings' selector and link, Auto Gain over its correction,
    // Input, the meters in over out, Mix, the drive lamp. Two lines of switches beside the knobs.
    const int W = getWidth();
    // Widths are cut so nothing reaches into the row's last 34 pixels, and never below zero: at W
    // 1100 the lamp at x 1046 keeps 20, at W 1060 it gets 0.
    const auto at = [W](int x, int y, int w, int h)
    { return juce::Rectangle<int>(x, y, std::max(std::min(w, W - 34 - x), 0), std::max(h, 0)); };
    // The two lines' tops and their height; the knobs below take the whole row height instead.
    constexpr int upper = 10, lower = 52, line = 26;
    // Each control before its caption: a caption attached to its control follows it about.
    stereoModeBox.setBounds(at(110, upper, 128, line));
    stereoModeCaption.setBounds(at(40, upper, 66, line));
    settingSelector.setBounds(at(110, lower, 128, line));
    autoGainButton.setBounds(at(258, upper, 130, line));
    autoGainReading.setBounds(at(258, lower, 172, line));
    inputGainKnob.setBounds(at(486, 0, 120, height));
    inputGainCaption.setBounds(at(430, 26, 54, 36));
    inputMeter.setBounds(at(612, 4, 262, 38));
    outputMeter.setBounds(at(612, 46, 262, 38));
    mixKnob.setBounds(at(918, 0, 110, height));
    mixCaption.setBounds(at(876, 26, 40, 36));
    driveCaption.setBounds(at(1032, 20, 48, 20));
    driveLamp.setBounds(at(1046, 46, 20, 20));
}
