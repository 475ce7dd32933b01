// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/PluginEditor.h"

#include "JuceCompat.h"
#include "plugin/PluginProcessor.h"
#include "state/ControlLabels.h"
#include "state/ParameterTable.h"
#include "ui/StripButton.h"
#include "ui/TypefaceFallback.h"
#include "ui/ZoomLevels.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
namespace ids = hesko::parameter_ids;
using Colour = juce::Colour;

juce::Font bold(float height)
{
    return hesko::juce_compat::makeFont(height, juce::Font::bold);
}

constexpr float knobStartAngle = juce::MathConstants<float>::pi * 1.18f;
constexpr float knobEndAngle = juce::MathConstants<float>::pi * 2.82f;
} // namespace

// --- the editor ---------------------------------------------------------------------------------------

AmberslopeAudioProcessorEditor::AmberslopeAudioProcessorEditor(AmberslopeAudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), processorRef(processor),
      dataFolder(hesko::presets::PresetLibrary::userDataFolder()),
      presetLibrary(hesko::presets::PresetLibrary::presetFolder(dataFolder),
                    hesko::state::parameterRanges()),
      userDefaults(dataFolder), responseCurve([this] { return connection.requestedEqualizer(); },
                                              [this] { return connection.requestedSecondEqualizer(); })
{
    setLookAndFeel(&lookAndFeel);
    setSize(panelWidth, panelHeight);

    const auto header = [this](juce::Label& label, const char* text, juce::Justification justification,
                               float height, juce::uint32 colour)
    {
        label.setText(text, juce::dontSendNotification);
        label.setJustificationType(justification);
        label.setFont(bold(height));
        label.setColour(juce::Label::textColourId, Colour(colour));
        addAndMakeVisible(label);
    };
    header(titleLabel, "AMBERSLOPE", juce::Justification::centredLeft, 34.0f, 0xfff2e8cf);
    header(makerLabel, "BY Hesko", juce::Justification::centredLeft, 12.0f, 0xffead9aa);
    header(subtitleLabel, "PASSIVE PROGRAM EQUALIZER", juce::Justification::centredRight, 16.0f, 0xffead9aa);

    configureSectionLabel(lowSectionLabel, "LOW FREQUENCY");
    configureSectionLabel(highBoostSectionLabel, "HIGH FREQUENCY BOOST");
    configureSectionLabel(highAttenSectionLabel, "HIGH FREQUENCY ATTEN");
    configureSectionLabel(outputSectionLabel, "AMPLIFIER OUTPUT");

    configureCombo(lowFrequencyBox, lowFrequencyCaption, "CPS", "Low Frequency");
    configureCombo(highBoostFrequencyBox, highBoostFrequencyCaption, "KCS", "High Boost Frequency");
    configureCombo(highAttenFrequencyBox, highAttenFrequencyCaption, "KCS", "High Attenuation Frequency");
    namespace profile = hesko::control_profile;
    lowFrequencyBox.addItemList(profile::labelsFor(profile::lowFrequencies), 1);
    highBoostFrequencyBox.addItemList(profile::labelsFor(profile::highBoostFrequencies), 1);
    highAttenFrequencyBox.addItemList(profile::labelsFor(profile::highAttenFrequencies), 1);

    configureSlider(lowBoostKnob, lowBoostCaption, "BOOST", "Low Boost", 0.0);
    configureSlider(lowAttenKnob, lowAttenCaption, "ATTEN", "Low Attenuation", 0.0);
    configureSlider(highBoostKnob, highBoostCaption, "BOOST", "High Boost", 0.0);
    configureSlider(highBandwidthKnob, highBandwidthCaption, "BANDWIDTH", "High Bandwidth", 5.0);
    configureSlider(highAttenKnob, highAttenCaption, "ATTEN", "High Attenuation", 0.0);
    configureSlider(outputGainKnob, outputGainCaption, "OUTPUT", "Output Trim", 0.0);
    configureCombo(qualityBox, qualityCaption, "QUALITY", "Quality", true);
    qualityBox.addItemList(profile::labelsFor(profile::qualities), 1);
    configureSlider(inputGainKnob, inputGainCaption, "INPUT", "Input", 0.0, true);

    eqInButton.setButtonText("EQ IN");
    analogNoiseButton.setButtonText("ANALOG NOISE");
    eqInButton.setTitle("EQ In");
    analogNoiseButton.setTitle("Analog Noise");

    // The channels' row.
    configureCombo(stereoModeBox, stereoModeCaption, "STEREO", "Stereo Mode", true);
    stereoModeBox.addItemList(profile::labelsFor(profile::stereoModes), 1);
    configureSlider(mixKnob, mixCaption, "MIX", "Mix", 100.0, true);
    autoGainButton.setButtonText("AUTO GAIN");
    autoGainButton.setTitle("Auto Gain");
    autoGainReading.setFont(bold(12.0f));
    autoGainReading.setColour(juce::Label::textColourId, Colour(0xffead9aa));
    autoGainReading.setTooltip("What Auto Gain takes off or adds for each setting");
    driveCaption.setText("DRIVE", juce::dontSendNotification);
    driveCaption.setFont(bold(12.0f));
    driveCaption.setColour(juce::Label::textColourId, Colour(0xfff2e8cf));
    driveCaption.setJustificationType(juce::Justification::centredRight);
    inputMeter.setLabel("IN");
    outputMeter.setLabel("OUT");
    for (auto* part : std::initializer_list<juce::Component*>{&settingSelector, &autoGainReading, &inputMeter,
                                                              &outputMeter, &driveLamp, &driveCaption})
        addAndMakeVisible(*part);
    settingSelector.setLinked(processorRef.areSettingsLinked());
    settingSelector.onShownSettingChange = [this](bool second) { showSecondSetting(second); };
    settingSelector.onLinkChange = [this](bool linked)
    { undoHistory.perform("LINK", [this, linked] { connection.setSettingsLinked(linked); }); };
    // The user's pick of the setting the frames show is a step of Undo; a change of mode is not.
    settingSelector.firstButton.onClick = [this]
    { undoHistory.perform("L/R", [this] { settingSelector.showSecond(false); }); };
    settingSelector.secondButton.onClick = [this]
    { undoHistory.perform("L/R", [this] { settingSelector.showSecond(true); }); };

    addChildComponent(statusLine);

    for (auto* button : {&eqInButton, &analogNoiseButton, &autoGainButton})
    {
        button->setColour(juce::ToggleButton::textColourId, Colour(0xfff2e8cf));
        button->setColour(juce::ToggleButton::tickColourId, Colour(0xffc59b52));
        button->setColour(juce::ToggleButton::tickDisabledColourId, Colour(0xff59656b));
        addAndMakeVisible(*button);
    }

    // Component IDs name each child after its member, for tools and tests that look the panel over.
    const std::pair<juce::Component*, const char*> named[] = {
        {&titleLabel, "titleLabel"},
        {&makerLabel, "makerLabel"},
        {&subtitleLabel, "subtitleLabel"},
        {&lowSectionLabel, "lowSectionLabel"},
        {&highBoostSectionLabel, "highBoostSectionLabel"},
        {&highAttenSectionLabel, "highAttenSectionLabel"},
        {&outputSectionLabel, "outputSectionLabel"},
        {&lowFrequencyBox, "lowFrequencyBox"},
        {&highBoostFrequencyBox, "highBoostFrequencyBox"},
        {&highAttenFrequencyBox, "highAttenFrequencyBox"},
        {&lowBoostKnob, "lowBoostKnob"},
        {&lowAttenKnob, "lowAttenKnob"},
        {&highBoostKnob, "highBoostKnob"},
        {&highBandwidthKnob, "highBandwidthKnob"},
        {&highAttenKnob, "highAttenKnob"},
        {&outputGainKnob, "outputGainKnob"},
        {&eqInButton, "eqInButton"},
        {&analogNoiseButton, "analogNoiseButton"},
        {&lowFrequencyCaption, "lowFrequencyCaption"},
        {&highBoostFrequencyCaption, "highBoostFrequencyCaption"},
        {&highAttenFrequencyCaption, "highAttenFrequencyCaption"},
        {&lowBoostCaption, "lowBoostCaption"},
        {&lowAttenCaption, "lowAttenCaption"},
        {&highBoostCaption, "highBoostCaption"},
        {&highBandwidthCaption, "highBandwidthCaption"},
        {&highAttenCaption, "highAttenCaption"},
        {&outputGainCaption, "outputGainCaption"},
        {&qualityBox, "qualityBox"},
        {&qualityCaption, "qualityCaption"},
        {&inputGainKnob, "inputGainKnob"},
        {&inputGainCaption, "inputGainCaption"},
        {&zoomButton, "zoomButton"},
        {&stereoModeBox, "stereoModeBox"},
        {&stereoModeCaption, "stereoModeCaption"},
        {&settingSelector, "settingSelector"},
        {&settingSelector.firstButton, "firstSettingButton"},
        {&settingSelector.secondButton, "secondSettingButton"},
        {&settingSelector.linkButton, "linkButton"},
        {&autoGainButton, "autoGainButton"},
        {&autoGainReading, "autoGainReading"},
        {&mixKnob, "mixKnob"},
        {&mixCaption, "mixCaption"},
        {&inputMeter, "inputMeter"},
        {&outputMeter, "outputMeter"},
        {&driveLamp, "driveLamp"},
    };
    for (const auto& [component, id] : named)
        component->setComponentID(id);

    auto& tree = processorRef.parameters;
    boundControls = {{&lowFrequencyBox, ids::lowFrequency},
                     {&lowBoostKnob, ids::lowBoost},
                     {&lowAttenKnob, ids::lowAtten},
                     {&highBoostFrequencyBox, ids::highBoostFrequency},
                     {&highBoostKnob, ids::highBoost},
                     {&highBandwidthKnob, ids::highBandwidth},
                     {&highAttenFrequencyBox, ids::highAttenFrequency},
                     {&highAttenKnob, ids::highAtten},
                     {&eqInButton, ids::eqIn},
                     {&outputGainKnob, ids::outputGain},
                     {&qualityBox, ids::quality},
                     {&inputGainKnob, ids::inputGain},
                     {&stereoModeBox, ids::stereoMode},
                     {&mixKnob, ids::mix}};
    attachShownSetting();
    stereoModeAttachment = std::make_unique<ComboAttachment>(tree, ids::stereoMode, stereoModeBox);
    mixAttachment = std::make_unique<SliderAttachment>(tree, ids::mix, mixKnob);
    autoGainAttachment = std::make_unique<ButtonAttachment>(tree, ids::autoGain, autoGainButton);
    outputGainAttachment = std::make_unique<SliderAttachment>(tree, ids::outputGain, outputGainKnob);
    qualityAttachment = std::make_unique<ComboAttachment>(tree, ids::quality, qualityBox);
    inputGainAttachment = std::make_unique<SliderAttachment>(tree, ids::inputGain, inputGainKnob);
    analogNoiseAttachment = std::make_unique<ButtonAttachment>(tree, ids::analogNoise, analogNoiseButton);
    // The selectors' text takes its font from their items, which the attachments have just added.
    for (auto* box :
         {&lowFrequencyBox, &highBoostFrequencyBox, &highAttenFrequencyBox, &qualityBox, &stereoModeBox})
        box->sendLookAndFeelChange();

    for (const auto& [control, id] : boundControls)
    {
        if (control == &eqInButton)
            continue;
        // With its children: a selector's number is a label of its own over the body.
        control->addMouseListener(this, true);
        const juce::String parameterId(id);
        if (auto* knob = dynamic_cast<juce::Slider*>(control))
        {
            // Screen readers hear the read-out's text (set after the attachment, which sets its own).
            knob->textFromValueFunction = [parameterId](double value)
            { return hesko::control_profile::valueReadout(parameterId, static_cast<float>(value)); };
            knob->onValueChange = [this, knob]
            {
                if (readout.getSource() == knob)
                    showReadout(knob);
            };
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*>(control))
        {
            // A selector's items are bare numbers, as printed on the panel; screen readers hear the unit
            // in its description.
            const auto describe = [this, box]
            {
                const auto* shownId = parameterOf(box);
                box->setDescription(hesko::control_profile::valueReadout(
                    shownId, processorRef.parameters.getRawParameterValue(shownId)->load()));
                if (readout.getSource() == box)
                    showReadout(box);
            };
            box->onChange = [describe, this, box]
            {
                if (box == &stereoModeBox)
                    updateSettingSelector();
                describe();
                // A change made from the keyboard is shown like one made with the mouse.
                if (box->hasKeyboardFocus(true))
                    showReadout(box);
            };
            describe();
        }
    }
    // The selector's letters follow the mode the project holds (the attachment set the box before it
    // had its callback).
    updateSettingSelector();
    // The strip's parts: presets, the A/B compare and the zoom.
    addAndMakeVisible(presetBar);
    addAndMakeVisible(compareButtons);
    styleStripButton(undoButton, "Undo", "Undo");
    styleStripButton(redoButton, "Redo", "Redo");
    undoButton.setComponentID("undoButton");
    redoButton.setComponentID("redoButton");
    undoButton.onClick = [this] { undoHistory.undo(); };
    redoButton.onClick = [this] { undoHistory.redo(); };
    undoHistory.onChange = [this]
    {
        undoButton.setEnabled(undoHistory.canUndo());
        redoButton.setEnabled(undoHistory.canRedo());
        undoButton.setTooltip("Undo " + undoHistory.undoName() + " (Ctrl+Z)");
        redoButton.setTooltip("Redo " + undoHistory.redoName() + " (Ctrl+Shift+Z)");
    };
    undoHistory.onChange();
    undoHistory.watch(processorRef.getParameters());
    addAndMakeVisible(undoButton);
    addAndMakeVisible(redoButton);
    styleStripButton(zoomButton, {}, "Zoom");
    zoomButton.onClick = [this] { showMenu(zoomMenu(), &zoomButton); };
    addAndMakeVisible(zoomButton);

    addChildComponent(notices);

    // Keyboard use, in panel order: the two switches, then each frame left to right, then the strip.
    // The preset bar's buttons come in its place, in their own order.
    int order = 1;
    for (auto* control :
         std::initializer_list<juce::Component*>{&eqInButton,      &analogNoiseButton, &lowFrequencyBox,
                                                 &lowBoostKnob,    &lowAttenKnob,      &highBoostFrequencyBox,
                                                 &highBoostKnob,   &highBandwidthKnob, &highAttenFrequencyBox,
                                                 &highAttenKnob,   &outputGainKnob,    &stereoModeBox,
                                                 &settingSelector, &autoGainButton,    &mixKnob,
                                                 &presetBar,       &compareButtons,    &zoomButton,
                                                 &qualityBox,      &inputGainKnob})
    {
        control->setExplicitFocusOrder(order++);
        if (control == &presetBar || control == &compareButtons || control == &settingSelector)
            continue;
        control->setWantsKeyboardFocus(true);
        control->addKeyListener(this);
    }
    for (auto* button :
         {&presetBar.previousButton, &presetBar.presetButton, &presetBar.nextButton,
          &compareButtons.compareButton, &compareButtons.copyButton, &settingSelector.firstButton,
          &settingSelector.secondButton, &settingSelector.linkButton})
        button->addKeyListener(this);
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    juce::Desktop::getInstance().addFocusChangeListener(this);

    responseCurve.setComponentID("responseCurve");
    addAndMakeVisible(responseCurve);

    addChildComponent(readout);
    notices.toFront(false);
    statusLine.toFront(false);

    const int savedZoom = processorRef.getEditorZoom();
    // Never wider or taller than the screen; the project keeps its own choice for a larger one.
    zoomPercent = fittingZoom(savedZoom != 0 ? savedZoom : userDefaults.readZoom());
    setSize(juce::roundToInt(panelWidth * zoomPercent / 100.0),
            juce::roundToInt(panelHeight * zoomPercent / 100.0));
    resized();
    refreshPresetControls();
    startTimer(200);
    refreshCorrectionReadout();
    meterTimer.tick = [this] { refreshMeters(); };
    meterTimer.startTimerHz(30);
}

// --- the two EQ settings ----------------------------------------------------------------------------

void AmberslopeAudioProcessorEditor::attachShownSetting()
{
    const bool second = settingSelector.showsSecond();
    framesShowSecond = second;
    const auto& setting = second ? ids::secondSetting : ids::firstSetting;
    // The nine controls in the order of the settings' ID lists.
    const std::array<juce::Component*, 9> controls{&lowFrequencyBox,       &lowBoostKnob,  &lowAttenKnob,
                                                   &highBoostFrequencyBox, &highBoostKnob, &highBandwidthKnob,
                                                   &highAttenFrequencyBox, &highAttenKnob, &eqInButton};
    for (auto& bound : boundControls)
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (bound.control == controls[i])
                bound.parameterId = setting[i];
    // Detached first: a control is never bound to two parameters at once.
    for (auto& attachment : settingAttachments)
        attachment.reset();
    const auto& other = second ? ids::firstSetting : ids::secondSetting;
    const auto linked = [this] { return processorRef.areSettingsLinked(); };
    for (std::size_t i = 0; i < controls.size(); ++i)
    {
        auto& shownParameter = *processorRef.parameters.getParameter(setting[i]);
        auto& counterpart = *processorRef.parameters.getParameter(other[i]);
        if (auto* knob = dynamic_cast<juce::Slider*>(controls[i]))
            settingAttachments[i] = SettingAttachment::forSlider(shownParameter, counterpart, linked, *knob);
        else if (auto* box = dynamic_cast<juce::ComboBox*>(controls[i]))
            settingAttachments[i] = SettingAttachment::forComboBox(shownParameter, counterpart, linked, *box);
        else if (auto* button = dynamic_cast<juce::Button*>(controls[i]))
            settingAttachments[i] =
                SettingAttachment::forButton(shownParameter, counterpart, linked, *button);
    }
}

void AmberslopeAudioProcessorEditor::updateSettingSelector()
{
    // On a mono track the mode does nothing: one setting, as in Stereo.
    using hesko::control_profile::StereoMode;
    const auto index = static_cast<std::size_t>(std::clamp(stereoModeBox.getSelectedItemIndex(), 0, 2));
    settingSelector.setMode(processorRef.getTotalNumInputChannels() < 2
                                ? StereoMode::stereo
                                : hesko::control_profile::stereoModes[index].value);
}

void AmberslopeAudioProcessorEditor::putBack(const UndoHistory::State& state)
{
    connection.restore(state.setting);
    settingSelector.setLinked(state.setting.session.linked);
    showSecondSetting(state.showsSecond);
    refreshPresetControls();
}

void AmberslopeAudioProcessorEditor::showSecondSetting(bool second)
{
    if (settingSelector.showsSecond() != second)
        settingSelector.showSecond(second); // comes back here through its callback
    else
        attachShownSetting();
}

void AmberslopeAudioProcessorEditor::refreshMeters()
{
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const double elapsed = lastMeterTime > 0.0 ? now - lastMeterTime : 0.0;
    lastMeterTime = now;
    const auto meters = processorRef.takeMeters();
    const auto channels = static_cast<std::size_t>(std::clamp(processorRef.getTotalNumInputChannels(), 1, 2));
    inputMeter.show(meters.input, channels, elapsed);
    outputMeter.show(meters.output, channels, elapsed);
    driveLamp.show(meters.driveDb, elapsed);

    refreshCorrectionReadout();
}

juce::String AmberslopeAudioProcessorEditor::correctionText(double firstDb, std::optional<double> secondDb,
                                                            bool midSide)
{
    // To a tenth of a dB, with its sign (none at zero), as the trims' read-outs show decibels.
    const auto db = [](double value)
    {
        const auto tenths = std::lround(value * 10.0);
        const auto magnitude = juce::String(static_cast<double>(std::abs(tenths)) / 10.0, 1);
        return tenths == 0
                   ? magnitude
                   : (tenths > 0 ? "+" : juce::String(juce::CharPointer_UTF8("\xe2\x88\x92"))) + magnitude;
    };
    if (!secondDb)
        return db(firstDb) + " dB";
    return juce::String(midSide ? "M " : "L ") + db(firstDb) + (midSide ? " S " : " R ") + db(*secondDb) +
           " dB";
}

void AmberslopeAudioProcessorEditor::refreshCorrectionReadout()
{
    // What Auto Gain corrects (or would), from the settings as the curve computed them, so it shows
    // at once, with or without audio running; per setting when two are heard; dimmed while it is off.
    // Worked out at the rate the chosen Quality runs its circuits at, as the audio path does.
    responseCurve.setLoudnessRate(connection.processingRate());
    responseCurve.refresh();
    const auto mode = settingSelector.getMode();
    using hesko::control_profile::StereoMode;
    const bool two = mode != StereoMode::stereo;
    const auto text = correctionText(-responseCurve.loudnessChangeDb(0),
                                     two ? std::optional(-responseCurve.loudnessChangeDb(1)) : std::nullopt,
                                     mode == StereoMode::midSide);
    if (autoGainReading.getText() != text)
        autoGainReading.setText(text, juce::dontSendNotification);
    autoGainReading.setAlpha(autoGainButton.getToggleState() ? 1.0f : 0.45f);
    responseCurve.setCurveNames(mode == StereoMode::midSide ? "M" : "L",
                                mode == StereoMode::midSide ? "S" : "R");
}

// --- presets, compare and zoom ----------------------------------------------------------------------

void AmberslopeAudioProcessorEditor::showMenu(juce::PopupMenu menu, juce::Component* target)
{
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(target));
}

juce::PopupMenu AmberslopeAudioProcessorEditor::zoomMenu()
{
    return zoom_levels::menu(zoom_levels::fitting(screenArea(), panelWidth, panelHeight), zoomPercent,
                             [safe = juce::Component::SafePointer(this)](int percent)
                             {
                                 if (safe != nullptr)
                                     safe->setZoom(percent);
                             });
}

juce::Rectangle<int> AmberslopeAudioProcessorEditor::screenArea() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display =
        isShowing() ? displays.getDisplayForRect(getScreenBounds()) : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

int AmberslopeAudioProcessorEditor::fittingZoom(int percent) const
{
    return zoom_levels::largestFitting(zoom_levels::fitting(screenArea(), panelWidth, panelHeight), percent);
}

void AmberslopeAudioProcessorEditor::setZoom(int percent)
{
    const auto levels = zoom_levels::fitting(screenArea(), panelWidth, panelHeight);
    if (std::find(levels.begin(), levels.end(), percent) == levels.end())
        return;
    zoomPercent = percent;
    processorRef.setEditorZoom(percent);
    // The user's default for new instances; a folder that cannot be written only costs that.
    if (const auto written = userDefaults.writeZoom(percent); written.failed())
        notices.show(written, {});
    // The host hears of the new size through the editor's own resize.
    setSize(juce::roundToInt(panelWidth * percent / 100.0), juce::roundToInt(panelHeight * percent / 100.0));
    resized();
    refreshPresetControls();
    repaint();
}

void AmberslopeAudioProcessorEditor::mouseDown(const juce::MouseEvent& event)
{
    if (event.eventComponent == this && event.mods.isPopupMenu())
        // At the pointer, drawn at the panel's zoom (a menu takes the scale of its target).
        zoomMenu().showMenuAsync(juce::PopupMenu::Options()
                                     .withTargetComponent(&titleLabel)
                                     .withTargetScreenArea({event.getScreenX(), event.getScreenY(), 1, 1}));
}

void AmberslopeAudioProcessorEditor::refreshPresetControls()
{
    presetBar.refresh();
    compareButtons.refresh();
    zoomButton.setButtonText(juce::String(zoomPercent) + " %");
}

const char* AmberslopeAudioProcessorEditor::parameterOf(const juce::Component* control) const
{
    for (const auto& bound : boundControls)
        if (bound.control == control)
            return bound.parameterId;
    return nullptr;
}

void AmberslopeAudioProcessorEditor::showReadout(juce::Component* control)
{
    const auto* id = parameterOf(control);
    if (id == nullptr)
        return;
    auto text =
        hesko::control_profile::valueReadout(id, processorRef.parameters.getRawParameterValue(id)->load());
    // With two settings heard, which one a frame's control belongs to.
    if (const auto mode = settingSelector.getMode();
        mode != hesko::control_profile::StereoMode::stereo && ids::counterpartOf(id) != nullptr)
    {
        const bool second = settingSelector.showsSecond();
        const bool midSide = mode == hesko::control_profile::StereoMode::midSide;
        text = juce::String(midSide ? (second ? "S " : "M ") : (second ? "R " : "L ")) + text;
    }
    readout.showFor(control, text);
}

bool AmberslopeAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    if (key == juce::KeyPress('z', command, 0))
        undoHistory.undo();
    else if (key == juce::KeyPress('z', command | juce::ModifierKeys::shiftModifier, 0) ||
             key == juce::KeyPress('y', command, 0))
        undoHistory.redo();
    else
        return false;
    return true;
}

bool AmberslopeAudioProcessorEditor::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return keyPressed(key);
    // Space presses a focused button or switch, as Return does.
    if (auto* button = dynamic_cast<juce::Button*>(origin);
        button != nullptr && key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        button->triggerClick();
        return true;
    }
    auto* knob = dynamic_cast<juce::Slider*>(origin);
    if (knob == nullptr)
        return false;
    const double range = knob->getMaximum() - knob->getMinimum();
    const int code = key.getKeyCode();
    double step = 0.0;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        step = 0.01 * range;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        step = -0.01 * range;
    else if (code == juce::KeyPress::pageUpKey)
        step = 0.1 * range;
    else if (code == juce::KeyPress::pageDownKey)
        step = -0.1 * range;
    else
        return false;
    knob->setValue(knob->getValue() + step, juce::sendNotificationSync);
    showReadout(knob);
    return true;
}

void AmberslopeAudioProcessorEditor::globalFocusChanged(juce::Component*)
{
    repaint();
}

void AmberslopeAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || !focused->getWantsKeyboardFocus() || !isParentOf(focused))
        return;
    // The panel's parts are laid out at 100 % and drawn through the zoom; a part's buttons (the
    // settings' selector's) lie within it.
    auto bounds = focused->getBounds();
    for (auto* part = focused->getParentComponent(); part != this; part = part->getParentComponent())
        bounds += part->getPosition();
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(zoomPercent) / 100.0f));
    paintFocusRing(g, bounds);
}

void AmberslopeAudioProcessorEditor::paintFocusRing(juce::Graphics& g, juce::Rectangle<int> around)
{
    g.setColour(Colour(0xffd8a03f));
    g.drawRoundedRectangle(around.toFloat().expanded(2.0f), 5.0f, 2.0f);
}

juce::Component* AmberslopeAudioProcessorEditor::boundControlOf(juce::Component* component) const
{
    for (auto* c = component; c != nullptr && c != this; c = c->getParentComponent())
        if (parameterOf(c) != nullptr)
            return c;
    return nullptr;
}

void AmberslopeAudioProcessorEditor::mouseEnter(const juce::MouseEvent& event)
{
    showReadout(boundControlOf(event.eventComponent));
}

void AmberslopeAudioProcessorEditor::mouseDrag(const juce::MouseEvent& event)
{
    showReadout(boundControlOf(event.eventComponent));
}

void AmberslopeAudioProcessorEditor::mouseExit(const juce::MouseEvent& event)
{
    // A drag that leaves the knob keeps its read-out until the button comes up; moving between a
    // selector's body and its number stays over the selector.
    auto* control = boundControlOf(event.eventComponent);
    if (control != nullptr && !event.mods.isAnyMouseButtonDown() && !control->isMouseOver(true))
        readout.hideFor(control);
}

void AmberslopeAudioProcessorEditor::mouseUp(const juce::MouseEvent& event)
{
    auto* control = boundControlOf(event.eventComponent);
    if (control != nullptr && !control->isMouseOver(true))
        readout.hideFor(control);
}

AmberslopeAudioProcessorEditor::~AmberslopeAudioProcessorEditor()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    // Nothing may point at the look and feel once it goes, after every child.
    setLookAndFeel(nullptr);
    for (auto* knob : {&lowBoostKnob, &lowAttenKnob, &highBoostKnob, &highBandwidthKnob, &highAttenKnob,
                       &outputGainKnob, &inputGainKnob})
        knob->setLookAndFeel(nullptr);
    for (auto* box : {&lowFrequencyBox, &highBoostFrequencyBox, &highAttenFrequencyBox, &qualityBox})
        box->setLookAndFeel(nullptr);
}

void AmberslopeAudioProcessorEditor::configureSectionLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    label.setFont(bold(14.0f));
    // The narrow high attenuation panel squeezes its title rather than cut it short.
    label.setMinimumHorizontalScale(0.5f);
    label.setColour(juce::Label::textColourId, Colour(0xff252d33));
    addAndMakeVisible(label);
}

namespace
{
// A caption above (or left of) its control: the control's title already says what it is, so screen
// readers skip it.
void configureCaption(juce::Component& parent, juce::Label& caption, juce::Component& owner,
                      const juce::String& text, float height, bool onLeft)
{
    caption.setText(text, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(bold(height));
    caption.setColour(juce::Label::textColourId, Colour(0xff151817));
    caption.setAccessible(false);
    parent.addAndMakeVisible(caption);
    caption.attachToComponent(&owner, onLeft);
    if (onLeft)
    {
        // On the panel itself, not in a frame: printed light on the dark ground.
        caption.setJustificationType(juce::Justification::centredRight);
        caption.setColour(juce::Label::textColourId, Colour(0xffead9aa));
    }
}
} // namespace

void AmberslopeAudioProcessorEditor::configureCombo(juce::ComboBox& box, juce::Label& caption,
                                                    const juce::String& captionText, const juce::String& name,
                                                    bool captionOnLeft)
{
    box.setLookAndFeel(&lookAndFeel);
    box.setJustificationType(juce::Justification::centred);
    box.setColour(juce::ComboBox::backgroundColourId, Colour(0xff1d2428));
    box.setColour(juce::ComboBox::outlineColourId, Colour(0xffc59b52));
    box.setColour(juce::ComboBox::textColourId, Colour(0xfff2e8cf));
    box.setColour(juce::ComboBox::arrowColourId, Colour(0xffead9aa));
    box.setTitle(name);
    box.setDescription(name + " selector");
    addAndMakeVisible(box);
    configureCaption(*this, caption, box, captionText, 12.5f, captionOnLeft);
}

void AmberslopeAudioProcessorEditor::configureSlider(juce::Slider& knob, juce::Label& caption,
                                                     const juce::String& captionText,
                                                     const juce::String& name, double doubleClickValue,
                                                     bool captionOnLeft)
{
    knob.setLookAndFeel(&lookAndFeel);
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setRotaryParameters(knobStartAngle, knobEndAngle, true);
    knob.setDoubleClickReturnValue(true, doubleClickValue);
    knob.setMouseDragSensitivity(220);
    knob.setTitle(name);
    knob.setDescription(name + " control");
    addAndMakeVisible(knob);
    configureCaption(*this, caption, knob, captionText, 13.0f, captionOnLeft);
}

void AmberslopeAudioProcessorEditor::resized()
{
    using Rect = juce::Rectangle<int>;
    // Laid out at 100 %, drawn through the zoom.
    const double zoom = zoomPercent / 100.0;
    const auto logical = [zoom](int size, int panel)
    { return size == juce::roundToInt(panel * zoom) ? panel : juce::roundToInt(size / zoom); };
    const int W = logical(getWidth(), panelWidth);
    const int H = logical(getHeight(), panelHeight);
    const auto centred = [](Rect area, int w, int h)
    { return Rect(area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h); };

    auto header = Rect(34, 34, std::max(W - 68, 0), std::min(std::max(H - 68, 0), 58));
    titleLabel.setBounds(header.removeFromLeft(270));
    makerLabel.setBounds(header.removeFromLeft(92));
    subtitleLabel.setBounds(header.removeFromRight(260));
    auto row = header.reduced(0, 12);
    eqInButton.setBounds(row.removeFromLeft(86).reduced(4, 0));
    analogNoiseButton.setBounds(row.reduced(4, 0));

    auto content = Rect(34, 96, std::max(W - 68, 0), std::max(H - 192 - rowHeight, 0));
    auto low = content.removeFromLeft(292).reduced(14, 18);
    auto boost = content.removeFromLeft(340).reduced(22, 18);
    auto atten = content.removeFromLeft(150).reduced(14, 18);
    auto output = content.reduced(14, 18);

    lowSectionLabel.setBounds(low.removeFromTop(24));
    highBoostSectionLabel.setBounds(boost.removeFromTop(24));
    highAttenSectionLabel.setBounds(atten.removeFromTop(24));
    outputSectionLabel.setBounds(output.removeFromTop(24));

    // A selector and two knobs side by side, captions above; each control before its caption.
    const auto band = [&](Rect inner, int selectorColumn, int selectorWidth, int knobColumn,
                          juce::ComboBox& box, juce::Label& boxCaption, juce::Slider& first,
                          juce::Label& firstCaption, juce::Slider& second, juce::Label& secondCaption)
    {
        inner.removeFromTop(12);
        auto captions = inner.removeFromTop(22);
        auto body = inner;
        box.setBounds(centred(body.removeFromLeft(selectorColumn).removeFromTop(36), selectorWidth, 36));
        boxCaption.setBounds(captions.removeFromLeft(selectorColumn));
        first.setBounds(body.removeFromLeft(knobColumn).reduced(0, 4));
        firstCaption.setBounds(captions.removeFromLeft(knobColumn));
        second.setBounds(body.reduced(0, 4));
        secondCaption.setBounds(captions);
    };
    band(low, 86, 76, 96, lowFrequencyBox, lowFrequencyCaption, lowBoostKnob, lowBoostCaption, lowAttenKnob,
         lowAttenCaption);
    band(boost, 90, 80, 104, highBoostFrequencyBox, highBoostFrequencyCaption, highBoostKnob,
         highBoostCaption, highBandwidthKnob, highBandwidthCaption);

    atten.removeFromTop(4);
    const auto attenBoxCaption = atten.removeFromTop(20);
    highAttenFrequencyBox.setBounds(centred(atten.removeFromTop(32), 78, 32));
    highAttenFrequencyCaption.setBounds(attenBoxCaption);
    atten.removeFromTop(4);
    const auto attenKnobCaption = atten.removeFromTop(20);
    highAttenKnob.setBounds(atten.reduced(4, 0));
    highAttenCaption.setBounds(attenKnobCaption);

    output.removeFromTop(12);
    const auto outputCaption = output.removeFromTop(22);
    outputGainKnob.setBounds(output.reduced(2, 4));
    outputGainCaption.setBounds(outputCaption);

    // The channels' row under the frames, from the left: Stereo Mode, the settings' selector and link,
    // Auto Gain and its correction, Mix, the meters in and out, the drive lamp.
    const int rowTop = 96 + content.getHeight() + 4;
    const auto rowAt = [&](int x, int y, int w, int h)
    { return Rect(x, rowTop + y, std::max(std::min(w, W - 90 - x), 0), std::max(h, 0)); };
    stereoModeCaption.setBounds(rowAt(86, 14, 62, 26));
    stereoModeBox.setBounds(rowAt(148, 14, 100, 26));
    settingSelector.setBounds(rowAt(262, 14, 128, 26));
    autoGainButton.setBounds(rowAt(408, 14, 106, 26));
    autoGainReading.setBounds(rowAt(514, 14, 128, 26));
    mixCaption.setBounds(rowAt(646, 4, 40, 46));
    mixKnob.setBounds(rowAt(686, 2, 50, 50));
    inputMeter.setBounds(rowAt(752, 0, 30, 56));
    outputMeter.setBounds(rowAt(788, 0, 30, 56));
    driveCaption.setBounds(rowAt(818, 16, 46, 22));
    driveLamp.setBounds(rowAt(866, 17, 20, 20));

    // The strip below the frames, from the left: the response curve (the read-out and notices over its
    // corner), the presets above the compare and zoom buttons, Quality, Input (clear of the screws).
    const int stripTop = std::max(H - 94, 0);
    const auto stripRow = [&](int x, int y, int w, int h)
    {
        return Rect(x, stripTop + y, std::max(std::min(w, W - 90 - x), 0),
                    std::min(h, std::max(H - 40 - stripTop - y, 0)));
    };
    responseCurve.setBounds(stripRow(86, 2, 280, 50));
    readout.setBounds(stripRow(90, 4, 170, 18));
    notices.setBounds(stripRow(90, 30, 272, 20));
    presetBar.setBounds(stripRow(378, 2, 266, 24));
    compareButtons.setBounds(stripRow(378, 30, 108, 22));
    undoButton.setBounds(stripRow(490, 30, 44, 22));
    redoButton.setBounds(stripRow(536, 30, 44, 22));
    zoomButton.setBounds(stripRow(584, 30, 60, 22));
    qualityBox.setBounds(stripRow(660, 26, 100, 26));
    qualityCaption.setBounds(stripRow(660, 2, 100, 22));
    qualityCaption.setJustificationType(juce::Justification::centred);
    inputGainKnob.setBounds(stripRow(836, 0, 54, 54));
    inputGainCaption.setBounds(stripRow(778, 0, 58, 54));

    const int statusHeight = std::min(std::max(H - 47, 0), 22);
    statusLine.setBounds(86, std::max(H - 47, 0) - statusHeight, std::max(W - 172, 0), statusHeight);

    const auto scale = juce::AffineTransform::scale(static_cast<float>(zoom));
    for (auto* child : getChildren())
        child->setTransform(scale);
}

void AmberslopeAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(Colour(0xff111315));
    const float zoom = static_cast<float>(zoomPercent) / 100.0f;
    g.addTransform(juce::AffineTransform::scale(zoom));
    const auto logical = [zoom](int size, int panel)
    {
        return static_cast<float>(size == juce::roundToInt(static_cast<float>(panel) * zoom)
                                      ? panel
                                      : juce::roundToInt(static_cast<float>(size) / zoom));
    };
    const float W = logical(getWidth(), panelWidth);
    const float H = logical(getHeight(), panelHeight);

    const juce::Rectangle<float> panel(16.0f, 16.0f, std::max(W - 32.0f, 0.0f), std::max(H - 32.0f, 0.0f));
    g.setGradientFill(juce::ColourGradient(Colour(0xff6f7c86), 16.0f, 16.0f, Colour(0xff2f3940), 16.0f,
                                           16.0f + panel.getHeight(), false));
    g.fillRoundedRectangle(panel, 6.0f);
    g.setColour(Colour(0x66000000));
    g.drawRoundedRectangle(panel.translated(0.0f, 2.0f), 6.0f, 3.0f);
    g.setColour(Colour(0xffb8c0c4));
    g.drawRoundedRectangle(panel, 6.0f, 1.5f);

    auto header = panel;
    header = header.removeFromTop(76.0f);
    g.setColour(Colour(0x22000000));
    g.fillRect(
        juce::Rectangle<float>(16.0f, 16.0f, panel.getWidth(), std::max(header.getHeight() - 16.0f, 0.0f)));
    g.setColour(Colour(0xffcad2d4));
    g.drawLine(header.getX() + 22.0f, header.getBottom() - 12.0f, header.getRight() - 22.0f,
               header.getBottom() - 12.0f, 1.0f);

    paintScrew(g, {34.0f, 34.0f});
    paintScrew(g, {W - 34.0f, 34.0f});
    paintScrew(g, {34.0f, H - 34.0f});
    paintScrew(g, {W - 34.0f, H - 34.0f});

    auto content = juce::Rectangle<float>(34.0f, 96.0f, std::max(W - 68.0f, 0.0f),
                                          std::max(H - 192.0f - static_cast<float>(rowHeight), 0.0f));
    const juce::Rectangle<float> frames[] = {
        content.removeFromLeft(292.0f).reduced(0.0f, 2.0f),
        content.removeFromLeft(340.0f).reduced(8.0f, 2.0f),
        content.removeFromLeft(150.0f).reduced(8.0f, 2.0f),
        content.reduced(8.0f, 2.0f),
    };
    for (const auto& frame : frames)
    {
        g.setColour(Colour(0x22000000));
        g.fillRoundedRectangle(frame.translated(0.0f, 2.0f), 6.0f);
        g.setColour(Colour(0xffd5d0bd));
        g.fillRoundedRectangle(frame, 5.0f);
        g.setColour(Colour(0xff8d897b));
        g.drawRoundedRectangle(frame, 5.0f, 1.0f);
    }
}

void AmberslopeAudioProcessorEditor::paintScrew(juce::Graphics& g, juce::Point<float> centre)
{
    const float cx = centre.x;
    const float cy = centre.y;
    g.setColour(Colour(0x66000000));
    g.fillEllipse(cx - 9.0f, cy - 7.5f, 18.0f, 18.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xffc59b52), cx - 9.0f, cy - 9.0f, Colour(0xff705331),
                                           cx + 9.0f, cy + 9.0f, false));
    g.fillEllipse(cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
    g.setColour(Colour(0xff3c2a16));
    g.drawLine(cx - 5.0f, cy, cx + 5.0f, cy, 1.6f);
}

void AmberslopeAudioProcessorEditor::timerCallback()
{
    // Presets and compare change from the host and from automation too.
    if (presetBar.presetButton.getButtonText() != presetBar.displayText())
        refreshPresetControls();
    notices.tick();
    // A restored state or another editor may have changed the link, the mode or the track.
    settingSelector.setLinked(processorRef.areSettingsLinked());
    updateSettingSelector();

    const hesko::status::StateRefusalReading refusal{processorRef.getLastStateRefusal(),
                                                     processorRef.getLastRefusedStateVersion(),
                                                     processorRef.getStateRefusalCount()};
    statusLine.update(hesko::status::decideStatus(processorRef.isDspBypassed(),
                                                  processorRef.getCircuitHealth(), statusLog, refusal));
}
