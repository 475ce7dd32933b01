// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/PanelConnection.h"

#include "plugin/PluginProcessor.h"

juce::AudioProcessorValueTreeState& PanelConnection::parameterTree()
{
    return processor.parameters;
}

int PanelConnection::inputChannels() const
{
    return processor.getTotalNumInputChannels();
}

PanelHost::Mark PanelConnection::presetMark() const
{
    return processor.getPresetMark();
}

int PanelConnection::programCount()
{
    return processor.getNumPrograms();
}

juce::String PanelConnection::programName(int index)
{
    return processor.getProgramName(index);
}

int PanelConnection::currentProgram()
{
    return processor.getCurrentProgram();
}

void PanelConnection::selectProgram(int index)
{
    processor.selectProgram(index);
}

void PanelConnection::recallSetting(const hesko::PlainParameterValues& values, const juce::String& name)
{
    processor.recallSetting(values, name);
}

hesko::PlainParameterValues PanelConnection::currentSetting() const
{
    return processor.getCurrentSetting();
}

void PanelConnection::markPresetEdited()
{
    processor.markPresetEdited();
}

bool PanelConnection::isComparingB() const
{
    return processor.isComparingB();
}

void PanelConnection::switchCompare()
{
    processor.switchCompare();
    // The compare slot is part of the session, so the host is told at once; the zoom setter below
    // tells it nothing.
    processor.tellHostTheSessionChanged();
}

void PanelConnection::copyToOtherCompareSetting()
{
    processor.copyToOtherCompareSetting();
    processor.tellHostTheSessionChanged();
}

bool PanelConnection::areSettingsLinked() const
{
    return processor.areSettingsLinked();
}

void PanelConnection::setSettingsLinked(bool linked)
{
    processor.setSettingsLinked(linked);
    processor.tellHostTheSessionChanged();
}

int PanelConnection::editorZoom() const
{
    return processor.getEditorZoom();
}

void PanelConnection::setEditorZoom(int percent)
{
    // Only stored here: unlike the compare, link and analyser setters, no session change is
    // reported to the host.
    processor.setEditorZoom(percent);
}

int PanelConnection::analyserMode() const
{
    return processor.getAnalyserMode();
}

void PanelConnection::setAnalyserMode(int mode)
{
    processor.setAnalyserMode(mode);
    processor.tellHostTheSessionChanged();
}

PanelHost::Snapshot PanelConnection::snapshot() const
{
    // Pairs the parameter values with the session state so that restore() below can hand both back
    // to the processor together.
    return {processor.getCurrentSetting(), processor.getSessionSnapshot()};
}

void PanelConnection::restore(const Snapshot& snapshot)
{
    processor.restoreSetting(snapshot.values, snapshot.session);
    // A restore replaces the whole setting and session, so the host hears of it just as it does
    // for the single switches above.
    processor.tellHostTheSessionChanged();
}

hesko::dsp::ProgramEqParameters PanelConnection::requestedEqualizer() const
{
    return processor.requestedEqualizer();
}

std::optional<hesko::dsp::ProgramEqParameters> PanelConnection::requestedSecondEqualizer() const
{
    // The plain values go through mapParameters to read the stereo mode; for example, stereo on
    // any input, or a non-stereo mode on a one-channel input, gives nullopt, and mid-side on two
    // channels gives the second equalizer.
    const auto setting = hesko::mapParameters(processor.getCurrentSetting());
    if (setting.stereoMode == hesko::control_profile::StereoMode::stereo || inputChannels() < 2)
        return std::nullopt;
    return setting.secondEqualizer;
}

double PanelConnection::processingRate() const
{
    // The rate depends on the Quality in the current setting, so it is mapped again on each call
    // rather than cached.
    return processor.getProcessingRate(hesko::mapParameters(processor.getCurrentSetting()).quality);
}

PanelHost::Meters PanelConnection::takeMeters()
{
    const auto meters = processor.takeMeters();
    // Copies the processor's reading into the panel's own Meters type, field by field.
    return {meters.input, meters.output, meters.driveDb};
}

hesko::audio::SpectrumTap& PanelConnection::spectrumTap()
{
    return processor.spectrumTap();
}

double PanelConnection::hostRate() const
{
    // The host's sample rate, which can differ from processingRate(): that one follows the chosen
    // Quality.
    return processor.getSampleRate();
}

hesko::status::StatusReport PanelConnection::status(hesko::status::LogMemory& memory)
{
    // Gathers the last refusal, its state version and the running count into one reading for
    // decideStatus.
    const hesko::status::StateRefusalReading refusal{processor.getLastStateRefusal(),
                                                     processor.getLastRefusedStateVersion(),
                                                     processor.getStateRefusalCount()};
    return hesko::status::decideStatus(processor.isDspBypassed(), processor.getCircuitHealth(), memory,
                                       refusal);
}
