// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "audio/SpectrumTap.h"
#include "dsp/LevelMeter.h"
#include "dsp/ProgramEqParameters.h"
#include "state/ParameterMapping.h"
#include "state/SessionSetting.h"
#include "ui/StatusDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Everything the panel's parts know of the plug-in, and all they may ask of it: the parameters they
// attach to, the presets, the compare, what the session keeps, and what the audio path measured. The
// plug-in shell implements it; a part never sees the processor. Message thread, unless said.
class PanelHost
{
public:
    virtual ~PanelHost() = default;

    // The host parameters the controls attach to.
    virtual juce::AudioProcessorValueTreeState& parameterTree() = 0;
    // The track's input channels (1 on a mono track).
    virtual int inputChannels() const = 0;

    // --- presets: the factory programs and the user's presets recalled, and what the setting came from
    using Mark = hesko::state::SessionSetting::Mark;
    virtual Mark presetMark() const = 0;
    virtual int programCount() = 0;
    virtual juce::String programName(int index) = 0;
    virtual int currentProgram() = 0;
    // A factory program, as the host's program list would select it (the host is told).
    virtual void selectProgram(int index) = 0;
    // A user preset: every control as stored, under the preset's name, unedited.
    virtual void recallSetting(const hesko::PlainParameterValues& values, const juce::String& name) = 0;
    virtual hesko::PlainParameterValues currentSetting() const = 0;
    virtual void markPresetEdited() = 0;

    // --- the A/B compare, the link, the zoom and the analyser, as the project keeps them
    virtual bool isComparingB() const = 0;
    virtual void switchCompare() = 0;
    virtual void copyToOtherCompareSetting() = 0;
    virtual bool areSettingsLinked() const = 0;
    virtual void setSettingsLinked(bool linked) = 0;
    virtual int editorZoom() const = 0;
    virtual void setEditorZoom(int percent) = 0;
    // The analyser's mode (0 off, 1 input, 2 output, 3 both; -1 none kept yet).
    virtual int analyserMode() const = 0;
    virtual void setAnalyserMode(int mode) = 0;

    // --- Undo: the whole setting and what the session keeps beside it, taken and put back at once
    struct Snapshot
    {
        hesko::PlainParameterValues values{};
        hesko::state::SessionSetting::Snapshot session;
        bool operator==(const Snapshot&) const = default;
    };
    virtual Snapshot snapshot() const = 0;
    virtual void restore(const Snapshot& snapshot) = 0;

    // --- what the curve, the read-outs and the meters show
    // The EQ records the controls ask for (the second when it is heard: Dual or Mid/Side on two
    // channels). Any thread.
    virtual hesko::dsp::ProgramEqParameters requestedEqualizer() const = 0;
    virtual std::optional<hesko::dsp::ProgramEqParameters> requestedSecondEqualizer() const = 0;
    // The rate the chosen Quality runs its circuits at (0 when nothing is prepared).
    virtual double processingRate() const = 0;
    // Levels in and out and the valve drive since the last look (one reader).
    struct Meters
    {
        hesko::dsp::LevelMeter::Reading input, output;
        float driveDb = 0.0f;
    };
    virtual Meters takeMeters() = 0;
    // The path's samples for the analyser (one reader), at the host's rate (0 when not prepared).
    virtual hesko::audio::SpectrumTap& spectrumTap() = 0;
    virtual double hostRate() const = 0;
    // What the status line reports: the DSP's health and the newest refused state.
    virtual hesko::status::StatusReport status(hesko::status::LogMemory& memory) = 0;
};
