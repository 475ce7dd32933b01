// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/PanelHost.h"

class AmberslopeAudioProcessor;

// The panel's one way into the plug-in: what its parts may know and ask, answered by the processor.
// Message thread, unless the interface says otherwise.
class PanelConnection final : public PanelHost
{
public:
    explicit PanelConnection(AmberslopeAudioProcessor& processor) : processor(processor) {}

    juce::AudioProcessorValueTreeState& parameterTree() override;
    int inputChannels() const override;
    Mark presetMark() const override;
    int programCount() override;
    juce::String programName(int index) override;
    int currentProgram() override;
    void selectProgram(int index) override;
    void recallSetting(const hesko::PlainParameterValues& values, const juce::String& name) override;
    hesko::PlainParameterValues currentSetting() const override;
    void markPresetEdited() override;
    bool isComparingB() const override;
    void switchCompare() override;
    void copyToOtherCompareSetting() override;
    bool areSettingsLinked() const override;
    void setSettingsLinked(bool linked) override;
    int editorZoom() const override;
    void setEditorZoom(int percent) override;
    int analyserMode() const override;
    void setAnalyserMode(int mode) override;
    Snapshot snapshot() const override;
    void restore(const Snapshot& snapshot) override;
    hesko::dsp::ProgramEqParameters requestedEqualizer() const override;
    std::optional<hesko::dsp::ProgramEqParameters> requestedSecondEqualizer() const override;
    double processingRate() const override;
    Meters takeMeters() override;
    hesko::audio::SpectrumTap& spectrumTap() override;
    double hostRate() const override;
    hesko::status::StatusReport status(hesko::status::LogMemory& memory) override;

private:
    AmberslopeAudioProcessor& processor;
};
