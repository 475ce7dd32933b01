// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "plugin/PanelConnection.h"
#include "state/PresetLibrary.h"
#include "state/UserDefaults.h"
#include "ui/CompareButtons.h"
#include "ui/DriveLamp.h"
#include "ui/LevelMeterView.h"
#include "ui/NoticeLine.h"
#include "ui/PanelSelector.h"
#include "ui/PresetBar.h"
#include "ui/ResponseCurve.h"
#include "ui/SettingAttachment.h"
#include "ui/SettingSelector.h"
#include "ui/StatusDisplay.h"
#include "ui/StatusLine.h"
#include "ui/UndoHistory.h"
#include "ui/ValueReadout.h"
#include "ui/VintageLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AmberslopeAudioProcessor;

// The 980 x 500 front panel, zoomed as a whole: header, four framed sections with three selectors and
// six knobs, two switches, a row for the channels (Stereo Mode, which setting the frames show and the
// link, Auto Gain, Mix, the meters and the drive lamp), a strip below (response curve, presets, A/B
// compare, zoom, Quality, Input) and a status line (over the strip while it shows). Every control is bound to
// a host parameter through the framework's attachments. Children keep their 100 % bounds and are drawn
// through a scale, so everything stays vector-sharp at any zoom. Message thread only.
class AmberslopeAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Timer,
                                       private juce::KeyListener,
                                       private juce::FocusChangeListener
{
public:
    static constexpr int panelWidth = 980;
    static constexpr int panelHeight = 500;
    // The channels' row between the frames and the strip.
    static constexpr int rowHeight = 70;

    explicit AmberslopeAudioProcessorEditor(AmberslopeAudioProcessor& processor);
    ~AmberslopeAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // Message thread, every 200 ms: shows or hides the status line and logs each new failure once.
    void timerCallback() override;

    // The value read-out in the strip: the control under the mouse (or being dragged) and its value in
    // its own unit; gone when the mouse leaves.
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    // A right-click on the panel itself offers the zoom levels.
    void mouseDown(const juce::MouseEvent& event) override;

    // Zoom in percent (75, 100, 125, 150 or 200): the editor's size, the project's choice and the
    // user's default for new instances. A level larger than the screen the panel is on is not offered;
    // a project's larger choice is shown at the largest that fits.
    void setZoom(int percent);
    int getZoom() const noexcept { return zoomPercent; }
    juce::PopupMenu zoomMenu();

    // Which EQ setting the frames show (the second: right or side), as the selector in the row says.
    void showSecondSetting(bool second);
    bool showsSecondSetting() const noexcept { return settingSelector.showsSecond(); }
    // Message thread, at the display rate: the meters, the drive lamp and Auto Gain's read-out.
    void refreshMeters();
    // The correction as the read-out beside Auto Gain shows it: "−2.1 dB", "M −1.8 S −4.4 dB".
    static juce::String correctionText(double firstDb, std::optional<double> secondDb, bool midSide);

    // The presets in the strip, and the line that says how a command went.
    PresetBar& presets() noexcept { return presetBar; }
    juce::String getNotice() const { return notices.getText(); }

    // Keyboard: Tab goes through the controls in panel order; a focused knob moves by 1 % of its
    // range on the arrow keys and 10 % on Page Up/Down (selectors step on the arrows themselves).
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    // Anywhere in the panel: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo.
    bool keyPressed(const juce::KeyPress& key) override;
    // The panel's Undo and Redo, for the buttons, the keys and tests.
    UndoHistory& history() noexcept { return undoHistory; }
    // The ring around the control that has the keyboard focus, in the panel's amber.
    void paintOverChildren(juce::Graphics& g) override;
    static void paintFocusRing(juce::Graphics& g, juce::Rectangle<int> around);

    static void paintScrew(juce::Graphics& g, juce::Point<float> centre);

private:
    void configureSectionLabel(juce::Label& label, const juce::String& text);
    void configureCombo(juce::ComboBox& box, juce::Label& caption, const juce::String& captionText,
                        const juce::String& name, bool captionOnLeft = false);
    void configureSlider(juce::Slider& knob, juce::Label& caption, const juce::String& captionText,
                         const juce::String& name, double doubleClickValue, bool captionOnLeft = false);

    void refreshPresetControls();
    void putBack(const UndoHistory::State& state);
    // The nine EQ controls attached to the shown setting's parameters (and, while linked, the user's
    // moves to the other setting's too).
    void attachShownSetting();
    // The selector's letters and whether it offers the second setting, from the mode and the track.
    void updateSettingSelector();
    void refreshCorrectionReadout();
    void showMenu(juce::PopupMenu menu, juce::Component* target);

    AmberslopeAudioProcessor& processorRef;
    PanelConnection connection{processorRef}; // what the panel's parts see of the plug-in
    VintageLookAndFeel lookAndFeel;     // outlives every child below
    juce::TooltipWindow tooltips{this}; // the notice's whole text on hovering it

    juce::File dataFolder;
    hesko::presets::PresetLibrary presetLibrary;
    hesko::presets::UserDefaults userDefaults;
    int zoomPercent = 100;

    juce::Label titleLabel, makerLabel, subtitleLabel;
    juce::Label lowSectionLabel, highBoostSectionLabel, highAttenSectionLabel, outputSectionLabel;
    PanelSelector lowFrequencyBox, highBoostFrequencyBox, highAttenFrequencyBox;
    juce::Slider lowBoostKnob, lowAttenKnob, highBoostKnob, highBandwidthKnob, highAttenKnob, outputGainKnob;
    // The strip below the four frames.
    PanelSelector qualityBox;
    juce::Slider inputGainKnob;
    juce::Label qualityCaption, inputGainCaption;
    juce::ToggleButton eqInButton, analogNoiseButton;
    juce::Label lowFrequencyCaption, highBoostFrequencyCaption, highAttenFrequencyCaption;
    juce::Label lowBoostCaption, lowAttenCaption, highBoostCaption, highBandwidthCaption, highAttenCaption,
        outputGainCaption;
    juce::TextButton zoomButton;
    StatusLine statusLine;
    ValueReadout readout;
    NoticeLine notices;
    // Which setting the frames show, as Undo keeps it.
    bool framesShowSecond = false;
    UndoHistory undoHistory{[this] { return UndoHistory::State{connection.snapshot(), framesShowSecond}; },
                            [this](const UndoHistory::State& state) { putBack(state); }};
    juce::TextButton undoButton, redoButton;
    PresetBar presetBar{connection, presetLibrary, notices, undoHistory};
    CompareButtons compareButtons{connection, notices, undoHistory, [this] { presetBar.refresh(); }};
    ResponseCurve responseCurve;
    // The channels' row.
    PanelSelector stereoModeBox;
    juce::Label stereoModeCaption;
    SettingSelector settingSelector;
    juce::ToggleButton autoGainButton;
    juce::Label autoGainReading;
    juce::Slider mixKnob;
    juce::Label mixCaption;
    LevelMeterView inputMeter, outputMeter;
    DriveLamp driveLamp;
    juce::Label driveCaption;
    struct MeterTimer : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    } meterTimer;
    double lastMeterTime = 0.0;

    // Every control with its parameter, for the read-out and the screen readers' value texts.
    struct BoundControl
    {
        juce::Component* control;
        const char* parameterId;
    };
    std::vector<BoundControl> boundControls;
    const char* parameterOf(const juce::Component* control) const;
    // The bound control that `component` is or lies within (a selector's text is a child of it).
    juce::Component* boundControlOf(juce::Component* component) const;
    juce::Rectangle<int> screenArea() const;
    int fittingZoom(int percent) const;
    void showReadout(juce::Component* control);
    void globalFocusChanged(juce::Component* focused) override;

    // What the status display last wrote to the error stream.
    hesko::status::LogMemory statusLog;

    using ComboAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    // Declared after the controls: destroyed first, detaching while the controls still exist.
    std::unique_ptr<ComboAttachment> qualityAttachment, stereoModeAttachment;
    std::unique_ptr<SliderAttachment> outputGainAttachment, inputGainAttachment, mixAttachment;
    std::unique_ptr<ButtonAttachment> analogNoiseAttachment, autoGainAttachment;
    // The frames' nine EQ controls, in the order of the settings' ID lists.
    std::array<std::unique_ptr<SettingAttachment>, 9> settingAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmberslopeAudioProcessorEditor)
};
