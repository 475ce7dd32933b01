// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ParameterMapping.h"
#include "StateValidation.h"
#include "dsp/RealtimeMakeupAmplifier.h"
#include "dsp/circuit/AutomatedPassiveEq.h"
#include "dsp/circuit/CircuitHealth.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The plug-in instance the host creates: identity, buses, the host parameters, the
// per-instance noise seeds and the audio path (over-sampling, the automated passive EQ, one make-up
// amplifier per channel, down-sampling, output trim).
class AmberslopeAudioProcessor : public juce::AudioProcessor,
                                 private juce::Timer,
                                 private juce::AudioProcessorValueTreeState::Listener
{
public:
    AmberslopeAudioProcessor();
    ~AmberslopeAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    // The host's bypass: the input delayed by the reported latency, cross-faded in and out over 5 ms
    // while the DSP keeps running.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Message thread (editor timer): lock-free readings for the status line.
    bool isDspBypassed() const noexcept;
    // Why the newest state restore changed nothing (none once a later one succeeded), its stated
    // version, and how many restores were refused so far.
    hesko::state::Refusal getLastStateRefusal() const noexcept
    {
        return lastStateRefusal.load(std::memory_order_relaxed);
    }
    std::int64_t getLastRefusedStateVersion() const noexcept
    {
        return lastRefusedStateVersion.load(std::memory_order_relaxed);
    }
    std::uint64_t getStateRefusalCount() const noexcept
    {
        return stateRefusalCount.load(std::memory_order_acquire);
    }
    hesko::dsp::circuit::CircuitHealth getCircuitHealth() const noexcept;

    // Any thread: the instance's noise seeds (never 0).
    std::uint32_t getLeftNoiseSeed() const noexcept { return leftNoiseSeed.load(std::memory_order_relaxed); }
    std::uint32_t getRightNoiseSeed() const noexcept
    {
        return rightNoiseSeed.load(std::memory_order_relaxed);
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    // The ranges a restored state or a preset file must respect, in host order.
    std::vector<hesko::state::ParameterRange> stateParameterRanges() const;

    // --- presets and the A/B compare (message thread; a save on any thread reads them) ---
    // The name of the preset the setting came from and whether a control has moved since.
    struct PresetMark
    {
        juce::String name;
        bool edited = false;
    };
    PresetMark getPresetMark() const;
    // A factory program, as the host's program list would select it, and tells the host so.
    void selectProgram(int index);
    // A user preset: every control as stored, under the preset's name.
    void recallSetting(const hesko::PlainParameterValues& values, const juce::String& presetName);
    hesko::PlainParameterValues getCurrentSetting() const noexcept { return readPlainValues(); }
    void markPresetEdited() noexcept { presetEdited.store(true, std::memory_order_relaxed); }
    // A and B: two complete settings, the inactive one kept here and in the state.
    bool isComparingB() const;
    void switchCompare();
    void copyToOtherCompareSetting();
    hesko::PlainParameterValues getOtherCompareSetting() const;
    // The editor's zoom in percent as the project saved it (0: none saved, use the user's default).
    int getEditorZoom() const noexcept { return editorZoom.load(std::memory_order_relaxed); }
    void setEditorZoom(int percent) noexcept { editorZoom.store(percent, std::memory_order_relaxed); }

    // Any thread: the EQ record the current parameters ask for (what the next block will request).
    hesko::dsp::ProgramEqParameters requestedEqualizer() const noexcept
    {
        return hesko::mapParameters(readPlainValues()).equalizer;
    }

    // Audio thread, once per block before anything else: polls the parameters into the DSP.
    void updateDspParameters() noexcept;

    // Message thread: prepares again when the Quality parameter no longer matches the preparation
    // (a new latency for the host; the wrappers play silence meanwhile). True if it did.
    bool applyQualityChange();
    hesko::control_profile::Quality getPreparedQuality() const noexcept
    {
        return preparedQuality.load(std::memory_order_relaxed);
    }

    // Control thread; the over-sampling factor of the current preparation (1 when unprepared).
    std::size_t getOversamplingFactor() const noexcept { return oversamplingFactor; }

    // The host parameters; the editor attaches to them and state restore replaces their tree.
    juce::AudioProcessorValueTreeState parameters;

private:
    // Control thread: seeds from `tree` when it holds valid ones, else the instance's own into `tree`.
    void restoreOrStoreInstanceNoiseSeeds(juce::ValueTree& tree);
    // Control thread: everything prepareToPlay sets up; throws when anything cannot be.
    void prepareDsp(double sampleRate, int maximumExpectedSamplesPerBlock);

    template <typename Sample>
    void processAudio(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi,
                      juce::dsp::Oversampling<Sample>* oversampler, bool hostBypassed) noexcept;
    template <typename Sample>
    void processChunk(juce::dsp::AudioBlock<Sample> block, juce::dsp::Oversampling<Sample>& oversampler,
                      bool hostBypassed) noexcept;
    // Audio thread: the piece's input into `dryPiece`, delayed by the latency.
    template <typename Sample> void delayDryInput(const juce::dsp::AudioBlock<Sample>& block) noexcept;
    // Audio thread: the processed piece cross-faded with the delayed input, towards the host's bypass.
    template <typename Sample>
    void mixBypass(juce::dsp::AudioBlock<Sample>& block, bool hostBypassed) noexcept;
    hesko::PlainParameterValues readPlainValues() const noexcept;
    void setTrimTarget(double gain) noexcept;
    void setInputTrimTarget(double gain) noexcept;
    template <typename Sample> void applyInputTrim(juce::dsp::AudioBlock<Sample>& block) noexcept;
    template <typename Sample> void delayToWholeLatency(juce::dsp::AudioBlock<Sample>& up) noexcept;
    template <typename Sample> void fadeForQualityChange(juce::dsp::AudioBlock<Sample>& block) noexcept;
    void timerCallback() override;
    // Any thread that moves a parameter: marks the preset edited unless a recall is moving it.
    void parameterChanged(const juce::String& parameterId, float newValue) override;
    // Message thread: every control to `values`, each change a host gesture; the preset mark unedited.
    void applySetting(const hesko::PlainParameterValues& values);

    // The inactive compare setting with its preset mark, which slot is active, the preset mark of the
    // active one; guarded, since a save may come on another thread.
    struct CompareSetting
    {
        hesko::PlainParameterValues values{};
        juce::String presetName;
        bool presetEdited = false;
    };
    mutable std::mutex compareLock;
    CompareSetting otherSetting;
    bool comparingB = false;
    juce::String presetName{"Default"};
    std::atomic<bool> presetEdited{false};
    std::atomic<bool> applyingSetting{false};
    std::atomic<int> currentProgram{0};
    std::atomic<int> editorZoom{0};

    // The circuit-level EQ for both channels, compiled off the audio thread.
    hesko::dsp::circuit::AutomatedPassiveEq passiveEq;
    // Audio thread (prepared on the control thread): one valve stage per channel.
    hesko::dsp::RealtimeMakeupAmplifier leftAmplifier;
    hesko::dsp::RealtimeMakeupAmplifier rightAmplifier;

    // Written by state restore, read by the audio thread at the start of every block.
    std::atomic<std::uint32_t> leftNoiseSeed{1};
    std::atomic<std::uint32_t> rightNoiseSeed{1};
    // Audio thread: the seeds last handed to the amplifiers; 0 so that the first block re-seeds.
    std::uint32_t appliedLeftNoiseSeed = 0;
    std::uint32_t appliedRightNoiseSeed = 0;

    // Created in prepareToPlay for the announced block size, destroyed in releaseResources.
    std::unique_ptr<juce::dsp::Oversampling<float>> floatOversampler;
    std::unique_ptr<juce::dsp::Oversampling<double>> doubleOversampler;
    // Audio thread: the output and input trims as linear gains, gliding over 20 ms at the host rate.
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> outputGainSmoother;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> inputGainSmoother;
    // The Quality and host rate of the current preparation.
    std::atomic<hesko::control_profile::Quality> preparedQuality{hesko::control_profile::Quality::standard};
    double preparedSampleRate = 48000.0;
    // Audio thread (cleared on the control thread): High's plain delay at the over-sampled rate that
    // makes its latency a whole number of host samples.
    // A change of Quality: set on the message thread to fade the processed signal out before the DSP
    // is prepared again; the audio thread's fade gain and step, back to 1 after the new preparation.
    std::atomic<bool> qualityMuteRequested{false};
    double qualityFadeGain = 1.0;
    double qualityFadeStep = 1.0;
    std::array<std::array<double, 16>, 2> alignDelay{};
    std::size_t alignDelayLength = 0;
    std::size_t alignDelayPosition = 0;
    std::size_t oversamplingFactor = 1;

    std::atomic<hesko::state::Refusal> lastStateRefusal{hesko::state::Refusal::none};
    std::atomic<std::int64_t> lastRefusedStateVersion{0};
    std::atomic<std::uint64_t> stateRefusalCount{0};

    // Set when no circuit could be prepared; read by the editor on the message thread.
    std::atomic<bool> dspBypassed{false};

    // Plain parameter values, polled once per block; they point into `parameters`.
    std::array<std::atomic<float>*, 13> rawParameterValues{};

    // Audio thread (sized on the control thread): the input delayed by the reported latency, per
    // channel, and one piece of it; the bypass mix (0 processed, 1 the delayed input) and its 5 ms step.
    std::array<std::vector<double>, 2> dryDelay;
    std::size_t dryDelayPosition = 0;
    juce::AudioBuffer<double> dryPiece;
    double bypassMix = 0.0;
    double bypassMixStep = 1.0;
    bool lastHostBypass = false;

    // The block size the host announced; longer blocks are processed in pieces of this size so that
    // the over-samplers are never overrun.
    int announcedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmberslopeAudioProcessor)
};
