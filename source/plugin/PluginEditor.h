// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "plugin/PanelConnection.h"
#include "state/PresetLibrary.h"
#include "state/UserDefaults.h"
#include "ui/ChannelsRow.h"
#include "ui/ControlStrip.h"
#include "ui/NoticeLine.h"
#include "ui/PanelControls.h"
#include "ui/PanelFrames.h"
#include "ui/ResponseView.h"
#include "ui/SpectrumAnalyser.h"
#include "ui/StatusDisplay.h"
#include "ui/StatusLine.h"
#include "ui/UndoHistory.h"
#include "ui/ValueReadout.h"
#include "ui/VintageLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class AmberslopeAudioProcessor;

// The front panel, 1120 x 700 at 100 % and resizable in proportion from 75 % to the screen: the bar of
// presets, compare, Undo, Quality, zoom and analyser (ControlStrip), the frames (PanelFrames), the
// channels' row (ChannelsRow), the response view with the analyser behind it across the panel, and the
// lines that say what happened. The parts see the plug-in only through PanelConnection. Children keep their
// 100 % bounds and are drawn through a scale, so everything stays vector-sharp at any size. Message thread
// only.
class AmberslopeAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int panelWidth = 1120, panelHeight = 700;
    // The response view at 100 %: across the panel, under the channels' row.
    static constexpr int viewWidth = panelWidth - 68, viewHeight = 276;

    explicit AmberslopeAudioProcessorEditor(AmberslopeAudioProcessor& processor);
    ~AmberslopeAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    // Message thread, every 200 ms: presets, link and mode as the project holds them, the status line.
    void timerCallback() override;
    // A right-click on the panel itself offers the zoom levels; the controls' pointer events go to them.
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override { controls.mouseEnter(event); }
    void mouseExit(const juce::MouseEvent& event) override { controls.mouseExit(event); }

    // Zoom in percent: a level of the menu (75, 100, 125, 150, 200 where they fit), or any size the
    // window's corner gives. The project keeps it; a menu choice is also the user's default.
    void setZoom(int percent);
    int getZoom() const noexcept { return juce::roundToInt(scale * 100.0); }
    juce::PopupMenu zoomMenu();

    // Which EQ setting the frames show (the second: right or side).
    void showSecondSetting(bool second);
    bool showsSecondSetting() const noexcept { return frames.attachedToSecond(); }
    // Message thread, at the display rate: meters, drive lamp, Auto Gain's read-out, the analyser.
    void refreshMeters();
    // Message thread: each knob's mark of where a host's modulator takes its parameter.
    void showModulation();

    PresetBar& presets() noexcept { return strip.presetBar; }
    // The notice line's text while it shows.
    juce::String getNotice() const { return notices.isVisible() ? notices.getText() : juce::String(); }
    UndoHistory& history() noexcept { return undoHistory; }
    SpectrumAnalyser& spectrum() noexcept { return analyser; }
    // As the analyser's menu chooses: shown, and kept with the project.
    void chooseAnalyserMode(SpectrumAnalyser::Mode mode) { strip.chooseAnalyserMode(mode); }
    // The parameter a control of the panel moves (for the frames', the shown setting's), or nullptr.
    const char* parameterOf(const juce::Component& control) const { return controls.parameterOf(&control); }
    // A control's right-click menu: the panel's items, then the host's for its parameter.
    juce::PopupMenu contextMenuFor(juce::Component& control) { return controls.contextMenuFor(control); }

    // The panel's keys: Tab through the controls, arrows and Page Up/Down on knobs, Return to type a
    // value, Space on buttons, and Undo/Redo anywhere.
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin)
    {
        return controls.keyPressed(key, origin);
    }
    bool keyPressed(const juce::KeyPress& key) override { return controls.keyPressed(key, this); }

private:
    void putBack(const UndoHistory::State& state);
    void refreshPresetControls() { strip.refresh(getZoom()); }
    int fittingPercent(int percent) const;

    AmberslopeAudioProcessor& processorRef;
    PanelConnection connection{processorRef}; // what the panel's parts see of the plug-in
    VintageLookAndFeel lookAndFeel;           // outlives every part below
    juce::TooltipWindow tooltips{this};
    juce::File dataFolder;
    hesko::presets::PresetLibrary presetLibrary;
    hesko::presets::UserDefaults userDefaults;
    double scale = 1.0;
    bool laidOut = false;
    bool keyboardOffered = false; // the standalone's window gave the panel the keyboard
    bool modulationShown = false; // some knob may carry a modulation's mark

    NoticeLine notices;
    ValueReadout readout;
    StatusLine statusLine;
    hesko::status::LogMemory statusLog; // what the status display last wrote to the error stream
    PanelFrames frames{connection, lookAndFeel};
    ChannelsRow row{connection, lookAndFeel};
    UndoHistory undoHistory{[this] {
                                return UndoHistory::State{connection.snapshot(), showsSecondSetting()};
                            },
                            [this](const UndoHistory::State& state) { putBack(state); }};
    ControlStrip strip{connection, lookAndFeel, presetLibrary, notices, undoHistory};
    SpectrumAnalyser analyser{connection.spectrumTap()};
    ResponseView responseView{[this] { return connection.requestedEqualizer(); },
                              [this] { return connection.requestedSecondEqualizer(); }};
    PanelControls controls{connection, readout};
    struct MeterTimer : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    } meterTimer;
    double lastMeterTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmberslopeAudioProcessorEditor)
};
