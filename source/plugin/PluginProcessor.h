// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "JuceCompat.h"
#include "audio/SignalPath.h"
#include "dsp/circuit/CircuitHealth.h"
#include "plugin/OwnedTimer.h"
#include "plugin/Vst3HostLink.h"
#include "state/InstanceSeeds.h"
#include "state/ParameterMapping.h"
#include "state/ParameterTable.h"
#include "state/SessionSetting.h"
#include "state/SettingStore.h"
#include "state/StateValidation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// The plug-in instance the host creates: identity, buses, the host parameters, the
// per-instance noise seeds and the audio path (over-sampling, the automated passive EQ, one make-up
// amplifier per channel, down-sampling, output trim).
class AmberslopeAudioProcessor : public Vst3HostLink, private juce::AudioProcessorValueTreeState::Listener
{
public:
    // `workerAccess`: where the circuit compiler's worker comes from (the process-wide one by default;
    // a test double in tests that make it refuse to start).
    explicit AmberslopeAudioProcessor(hesko::dsp::circuit::WorkerAccess workerAccess = nullptr);
    ~AmberslopeAudioProcessor() override;

    const juce::String getName() const override { return "Amberslope"; }

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        processAudio(buffer, midi, false);
    }
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override
    {
        processAudio(buffer, midi, false);
    }
    // The host's bypass: the input delayed by the reported latency, cross-faded in and out over 5 ms
    // while the DSP keeps running.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        processAudio(buffer, midi, true);
    }
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override
    {
        processAudio(buffer, midi, true);
    }
    bool supportsDoublePrecisionProcessing() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override { saveState(destData, StateUse::project); }
    void setStateInformation(const void* data, int sizeInBytes) override
    {
        loadState(data, sizeInBytes, StateUse::project);
    }
    // What a state is for, where a host says (CLAP's state context): a project's keeps and restores the
    // instance's noise seeds; a preset's carries none, and loading one keeps the instance's own; a
    // duplicate's carries none either, and the instance that loads it draws seeds of its own, as a new
    // instance does, so that two copies never hiss alike.
    enum class StateUse
    {
        project,
        preset,
        duplicate
    };
    void saveState(juce::MemoryBlock& destData, StateUse use);
    void loadState(const void* data, int sizeInBytes, StateUse use);

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Message thread (editor timer): lock-free readings for the status line.
    bool isDspBypassed() const noexcept;
    // Why the newest state restore changed nothing (none once a later one succeeded), its stated
    // version, and how many restores were refused so far.
    hesko::state::Refusal getLastStateRefusal() const noexcept { return refusals.lastRefusal(); }
    std::int64_t getLastRefusedStateVersion() const noexcept { return refusals.lastVersion(); }
    std::uint64_t getStateRefusalCount() const noexcept { return refusals.count(); }
    hesko::dsp::circuit::CircuitHealth getCircuitHealth() const noexcept;

    // Any thread: the instance's noise seeds (never 0).
    std::uint32_t getLeftNoiseSeed() const noexcept { return seeds.left(); }
    std::uint32_t getRightNoiseSeed() const noexcept { return seeds.right(); }

    // --- presets and the A/B compare (message thread; a save on any thread reads them) ---
    // The name of the preset the setting came from and whether a control has moved since.
    using PresetMark = hesko::state::SessionSetting::Mark;
    PresetMark getPresetMark() const { return session.getMark(); }
    // A factory program, as the host's program list would select it, and tells the host so.
    void selectProgram(int index);
    // A user preset: every control as stored, under the preset's name.
    void recallSetting(const hesko::PlainParameterValues& values, const juce::String& presetName);
    hesko::PlainParameterValues getCurrentSetting() const noexcept { return store.read(); }
    // The panel's Undo: what the session keeps beside the controls, and both put back at once.
    hesko::state::SessionSetting::Snapshot getSessionSnapshot() const { return session.snapshot(); }
    void restoreSetting(const hesko::PlainParameterValues& values,
                        const hesko::state::SessionSetting::Snapshot& snapshot);
    void markPresetEdited() noexcept { session.markEdited(); }
    // A and B: two complete settings, the inactive one kept in the session and in the state.
    bool isComparingB() const { return session.isComparingB(); }
    void switchCompare();
    void copyToOtherCompareSetting() { session.copyToOther(store.read()); }
    hesko::PlainParameterValues getOtherCompareSetting() const { return session.getOtherValues(); }
    // The editor's zoom in percent as the project saved it (0: none saved, use the user's default).
    int getEditorZoom() const noexcept { return session.getZoom(); }
    void setEditorZoom(int percent) noexcept { session.setZoom(percent); }
    int getAnalyserMode() const noexcept { return session.getAnalyserMode(); }
    void setAnalyserMode(int mode) noexcept { session.setAnalyserMode(mode); }
    // Whether the panel moves both EQ settings together (the project keeps it).
    bool areSettingsLinked() const noexcept { return session.isLinked(); }
    void setSettingsLinked(bool linked) noexcept { session.setLinked(linked); }
    // Message thread, after the panel changed what the project keeps beside the parameters (A and B,
    // the link, the analyser): the host marks the project as changed, so that it asks before closing.
    void tellHostTheSessionChanged()
    {
        updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
    }
    // Any thread: what Auto Gain corrects (or would) for each setting's channel, in dB; the Stereo Mode
    // that plays.
    std::array<float, 2> getAutoGainCorrectionDb() const noexcept
    {
        return signalPath.getAutoGainCorrectionDb();
    }
    // The editor's display (one reader): levels in and out and the valve drive since its last look.
    hesko::SignalPath::Meters takeMeters() noexcept { return signalPath.takeMeters(); }
    // The analyser's samples (one reader: the editor's).
    hesko::audio::SpectrumTap& spectrumTap() noexcept { return signalPath.spectrumTap(); }

    // A host's modulation of the parameter at `index` (in host order), in its plain units: heard on top
    // of its value from the next block, which it leaves alone (see SettingStore). Any thread.
    void modulate(std::size_t index, float amount) noexcept { store.setModulation(index, amount); }
    float modulationOf(std::size_t index) const noexcept { return store.modulation(index); }
    bool isModulated() const noexcept { return store.isModulated(); }
    float modulatedValueOf(std::size_t index) const noexcept { return store.modulatedPlain(index); }

    // Any thread: the EQ record the current parameters ask for (what the next block will request, a
    // host's modulation aside: the panel draws the setting its knobs show).
    hesko::dsp::ProgramEqParameters requestedEqualizer() const noexcept
    {
        return hesko::mapParameters(store.read()).equalizer;
    }
    // Audio thread: the setting the audio path plays, taken whole at the start of the last block.
    const hesko::DspSettings& getPlayingSetting() const noexcept { return playingSetting; }

    // Audio thread, once per block before anything else: polls the parameters into the DSP. While a
    // whole setting (A/B, a program, a preset, a state) is being applied it keeps the one it has.
    void updateDspParameters() noexcept;

    // Message thread (a timer), or any thread the host does not prepare on: tells the host the latency
    // of the path that plays, once a change of Quality has switched to it. True if it changed.
    bool reportPlayingLatency();
    hesko::control_profile::Quality getPreparedQuality() const noexcept
    {
        return signalPath.getPlayingQuality();
    }

    // Before preparing: every Quality reports High's latency, Standard delayed to it (for a host that
    // hears of a latency only as it activates the plug-in: nothing then moves it while active).
    void setLatencyAlwaysLongest(bool always) noexcept { signalPath.setLatencyAlwaysLongest(always); }

    // Control thread; the over-sampling factor of the path that plays (1 when unprepared).
    std::size_t getOversamplingFactor() const noexcept { return signalPath.getOversamplingFactor(); }
    // Any thread: the rate the circuits run at in `quality` (0 when not prepared).
    double getProcessingRate(hesko::control_profile::Quality quality) const noexcept
    {
        return signalPath.getProcessingRate(quality);
    }

    // The host parameters; the editor attaches to them and state restore replaces their tree.
    juce::AudioProcessorValueTreeState parameters;

private:
    // Under the lifecycle lock.
    bool reportLatencyLocked();

    template <typename Sample>
    void processAudio(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi, bool hostBypassed) noexcept;
    hesko::SignalPath::Seeds noiseSeeds() const noexcept { return {seeds.left(), seeds.right()}; }
    // Any thread that moves a parameter: marks the preset edited unless a recall is moving it.
    void parameterChanged(const juce::String& parameterId, float newValue) override;
    // A factory program's values and name, the host not yet told. False for no such program.
    bool recallProgram(int index);
    // Message thread: every control to `values`, each change a host gesture; the preset mark unedited.
    void applySetting(const hesko::PlainParameterValues& values);
    // The LV2 host learns a control's value only from the plug-in's notifications: every control is
    // announced after the plug-in's setting changed by other means than the host's own writes.
    void announceParametersToLv2Host();

    // The parameters read and written as whole settings.
    hesko::state::SettingStore store{parameters};
    // Audio thread: the setting taken whole at the start of the last block.
    hesko::DspSettings playingSetting{};
    // The preset mark, the program, A/B and the zoom: what the session holds beside the controls.
    hesko::state::SessionSetting session;
    hesko::state::InstanceSeeds seeds;
    hesko::state::RefusalRecord refusals;

    // Everything the audio goes through, from the host's buffer back to it.
    hesko::SignalPath signalPath;
    bool prepared = false; // control thread; the audio thread reads it between preparations
    // The host's prepare, release and destruction, and the latency report from the message thread,
    // happen one at a time.
    std::mutex lifecycleLock;
    // Message thread: looks for a new latency to report; stopped for good before destruction.
    std::unique_ptr<hesko::OwnedTimer> latencyReporter;
    // Set by a restore (any thread), taken by the next block (audio thread), which starts afresh on the
    // restored setting; cleared by preparing, which starts on it anyway.
    std::atomic<bool> startOver{false};
    // Set when no circuit could be prepared; read by the editor on the message thread.
    std::atomic<bool> dspBypassed{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmberslopeAudioProcessor)
};
