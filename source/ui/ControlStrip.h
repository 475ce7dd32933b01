// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/PresetLibrary.h"
#include "ui/BoundControl.h"
#include "ui/CompareButtons.h"
#include "ui/NoticeLine.h"
#include "ui/PanelHost.h"
#include "ui/PanelSelector.h"
#include "ui/PresetBar.h"
#include "ui/SettingAttachment.h"
#include "ui/SpectrumAnalyser.h"
#include "ui/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// The bar along the panel's top edge: the presets, the A/B compare, Undo and Redo, Quality, the zoom
// and the analyser's choice. Laid out at the panel's 100 % size, across the panel's width; message
// thread.
class ControlStrip : public juce::Component
{
public:
    static constexpr int height = 32;

    ControlStrip(PanelHost& host, juce::LookAndFeel& look, hesko::presets::PresetLibrary& library,
                 NoticeLine& notices, UndoHistory& history);
    ~ControlStrip() override;

    // The analyser the strip's button switches (off, input, output or both); output to begin with.
    void setAnalyser(SpectrumAnalyser& analyser);
    // What the analyser's menu does: the spectra shown, kept with the project.
    void chooseAnalyserMode(SpectrumAnalyser::Mode mode);
    // After the analyser's mode changed (its scale and legend with it).
    std::function<void()> onAnalyserModeChange;
    // The preset and compare buttons' texts, and the zoom's, brought up to date.
    void refresh(int zoomPercent);

    std::vector<BoundControl> boundControls();
    std::vector<juce::Component*> keyboardOrder();
    void resized() override;

    PresetBar presetBar;
    CompareButtons compareButtons;
    juce::TextButton undoButton, redoButton, zoomButton, analyserButton;
    PanelSelector qualityBox;
    juce::Label qualityCaption;

private:
    void showAnalyserMenu();

    PanelHost& panelHost;
    UndoHistory& history;
    SpectrumAnalyser* analyser = nullptr;
    std::vector<std::unique_ptr<SettingAttachment>> attachments;
};
