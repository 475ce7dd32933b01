// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/PluginProcessor.h"

#include "dsp/Controls.h"
#include "dsp/NoiseSeeds.h"
#include "plugin/PluginEditor.h"
#include "state/ControlLabels.h"
#include "state/FactoryPresets.h"
#include "state/ParameterIds.h"
#include "state/ParameterLayout.h"
#include "state/PresetLibrary.h"
#include "state/StateValidation.h"

namespace
{
namespace ids = hesko::parameter_ids;

const juce::Identifier stateVersionKey("stateVersion");
const juce::Identifier leftNoiseSeedKey("leftNoiseSeed");
const juce::Identifier rightNoiseSeedKey("rightNoiseSeed");

// Instances are numbered from 1 in creation order across the whole process.
std::atomic<std::uint64_t> nextNoiseInstanceId{1};

} // namespace

AmberslopeAudioProcessor::AmberslopeAudioProcessor(hesko::dsp::circuit::WorkerAccess workerAccess)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, juce::Identifier("HeskoParameters"), hesko::state::createParameterLayout()),
      signalPath(workerAccess)
{
    const auto seeds = hesko::dsp::NoiseSeeds::forInstance(nextNoiseInstanceId.fetch_add(1));
    leftNoiseSeed.store(seeds.left, std::memory_order_relaxed);
    rightNoiseSeed.store(seeds.right, std::memory_order_relaxed);

    parameters.state.setProperty(stateVersionKey, hesko::state::currentStateVersion, nullptr);
    restoreOrStoreInstanceNoiseSeeds(parameters.state);

    for (std::size_t i = 0; i < ids::all.size(); ++i)
    {
        rawParameterValues[i] = parameters.getRawParameterValue(ids::all[i]);
        parameters.addParameterListener(ids::all[i], this);
    }
    session.copyToOther(readPlainValues());

    // A change of Quality switches paths on the audio thread; the host hears of the new latency from
    // the message thread, which alone may tell it.
    latencyReporter = std::make_unique<hesko::OwnedTimer>(
        [this]
        {
            std::unique_lock lock(lifecycleLock, std::try_to_lock);
            if (lock.owns_lock())
                reportLatencyLocked();
        });
    latencyReporter->start(20);
}

AmberslopeAudioProcessor::~AmberslopeAudioProcessor()
{
    // Waits for a report under way; none starts after this.
    latencyReporter->stop();
    const std::lock_guard lock(lifecycleLock);
    for (const auto* id : ids::all)
        parameters.removeParameterListener(id, this);
    signalPath.release();
}

const juce::String AmberslopeAudioProcessor::getName() const
{
    return "Amberslope";
}

hesko::PlainParameterValues AmberslopeAudioProcessor::readPlainValues() const noexcept
{
    hesko::PlainParameterValues plain{};
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = rawParameterValues[i]->load(std::memory_order_relaxed);
    return plain;
}

AmberslopeAudioProcessor::WholeSettingWrite::WholeSettingWrite(AmberslopeAudioProcessor& processor) noexcept
    : owner(processor)
{
    owner.settingWriters.fetch_add(1, std::memory_order_acq_rel);
    owner.settingWriteGeneration.fetch_add(1, std::memory_order_acq_rel);
}

AmberslopeAudioProcessor::WholeSettingWrite::~WholeSettingWrite()
{
    owner.settingWriteGeneration.fetch_add(1, std::memory_order_release);
    owner.settingWriters.fetch_sub(1, std::memory_order_release);
}

hesko::SignalPath::Seeds AmberslopeAudioProcessor::noiseSeeds() const noexcept
{
    return {leftNoiseSeed.load(std::memory_order_relaxed), rightNoiseSeed.load(std::memory_order_relaxed)};
}

void AmberslopeAudioProcessor::updateDspParameters() noexcept
{
    // The parameters as one whole: none is being written by a recall, and none was while reading.
    const auto generation = settingWriteGeneration.load(std::memory_order_acquire);
    if (settingWriters.load(std::memory_order_acquire) == 0)
    {
        const auto plain = readPlainValues();
        std::atomic_thread_fence(std::memory_order_acquire);
        if (settingWriteGeneration.load(std::memory_order_relaxed) == generation)
            playingSetting = hesko::mapParameters(plain);
    }
    signalPath.setSetting(playingSetting, noiseSeeds());
}

void AmberslopeAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const std::lock_guard lock(lifecycleLock);
    prepared = false;
    try
    {
        playingSetting = hesko::mapParameters(readPlainValues());
        signalPath.prepare(sampleRate, getTotalNumInputChannels(), maximumExpectedSamplesPerBlock,
                           playingSetting, noiseSeeds());
        prepared = true;
        dspBypassed.store(false, std::memory_order_relaxed);
    }
    catch (...)
    {
        // No circuit, no worker or no memory: pass audio through untouched and say so on the editor's
        // status line. Nothing here may throw again (release never starts the worker).
        signalPath.release();
        dspBypassed.store(true, std::memory_order_relaxed);
    }
    // Only now, with the DSP complete, may the host hear of its latency.
    setLatencySamples(prepared ? signalPath.getPlayingLatency() : 0);
    announceParametersToLv2Host();
}

bool AmberslopeAudioProcessor::reportPlayingLatency()
{
    const std::lock_guard lock(lifecycleLock);
    return reportLatencyLocked();
}

bool AmberslopeAudioProcessor::reportLatencyLocked()
{
    const int latency = signalPath.getPlayingLatency();
    if (!prepared || latency == getLatencySamples())
        return false;
    setLatencySamples(latency);
    return true;
}

void AmberslopeAudioProcessor::releaseResources()
{
    const std::lock_guard lock(lifecycleLock);
    prepared = false;
    signalPath.release();
}

void AmberslopeAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAudio(buffer, midi, false);
}

void AmberslopeAudioProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processAudio(buffer, midi, false);
}

void AmberslopeAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAudio(buffer, midi, true);
}

void AmberslopeAudioProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processAudio(buffer, midi, true);
}

template <typename Sample>
void AmberslopeAudioProcessor::processAudio(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi,
                                            bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    updateDspParameters();
    // Not prepared yet (or released), or no circuit could be prepared: the input passes through,
    // untouched and untrimmed, and nothing is compiled or started from the audio thread.
    if (!prepared || dspBypassed.load(std::memory_order_relaxed))
    {
        signalPath.process(buffer, 0, hostBypassed, isNonRealtime());
        return;
    }
    const int inputs = getTotalNumInputChannels();
    for (int ch = inputs; ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());
    signalPath.process(buffer, inputs, hostBypassed, isNonRealtime());
}

bool AmberslopeAudioProcessor::supportsDoublePrecisionProcessing() const
{
    return true;
}

double AmberslopeAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool AmberslopeAudioProcessor::acceptsMidi() const
{
    return false;
}

bool AmberslopeAudioProcessor::producesMidi() const
{
    return false;
}

bool AmberslopeAudioProcessor::isMidiEffect() const
{
    return false;
}

void AmberslopeAudioProcessor::reset()
{
    signalPath.reset(hesko::mapParameters(readPlainValues()));
}

juce::AudioProcessorEditor* AmberslopeAudioProcessor::createEditor()
{
    return new AmberslopeAudioProcessorEditor(*this);
}

bool AmberslopeAudioProcessor::hasEditor() const
{
    return true;
}

int AmberslopeAudioProcessor::getNumPrograms()
{
    return 1 + static_cast<int>(hesko::presets::factoryPresets().size());
}

int AmberslopeAudioProcessor::getCurrentProgram()
{
    return session.getProgram();
}

// A host that restores a project sets the program it saved after the state; the restored state
// reports that program as current, so the wrapper sees nothing to change and the settings stay.
void AmberslopeAudioProcessor::setCurrentProgram(int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;
    session.recalling(getProgramName(index), false);
    applySetting(hesko::presets::programValues(index, readPlainValues()));
    session.setProgram(index);
    announceParametersToLv2Host();
}

const juce::String AmberslopeAudioProcessor::getProgramName(int index)
{
    if (index == 0)
        return "Default";
    if (index > 0 && index < getNumPrograms())
        return hesko::presets::factoryPresets()[static_cast<std::size_t>(index - 1)].name;
    return {};
}

void AmberslopeAudioProcessor::changeProgramName(int, const juce::String&) {}

void AmberslopeAudioProcessor::selectProgram(int index)
{
    setCurrentProgram(index);
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

void AmberslopeAudioProcessor::recallSetting(const hesko::PlainParameterValues& values,
                                             const juce::String& name)
{
    session.recalling(name, true);
    applySetting(values);
}

void AmberslopeAudioProcessor::applySetting(const hesko::PlainParameterValues& values)
{
    const WholeSettingWrite whole(*this);
    applyingSetting.store(true, std::memory_order_relaxed);
    for (std::size_t i = 0; i < ids::all.size(); ++i)
    {
        auto* parameter = parameters.getParameter(ids::all[i]);
        const float normalised = parameter->convertTo0to1(values[i]);
        if (normalised == parameter->getValue())
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(normalised);
        parameter->endChangeGesture();
    }
    applyingSetting.store(false, std::memory_order_relaxed);
    session.setEdited(false);
}

void AmberslopeAudioProcessor::parameterChanged(const juce::String&, float)
{
    if (!applyingSetting.load(std::memory_order_relaxed))
        session.markEdited();
}

// A switch is a change of parameters like any other: the audio path cross-fades it.
void AmberslopeAudioProcessor::switchCompare()
{
    const auto target = session.swap(readPlainValues());
    applySetting(target.values);
    session.setEdited(target.mark.edited);
}

std::vector<hesko::state::ParameterRange> AmberslopeAudioProcessor::stateParameterRanges() const
{
    std::vector<hesko::state::ParameterRange> ranges;
    for (const auto* id : ids::all)
    {
        auto* parameter = parameters.getParameter(id);
        const auto& range = parameter->getNormalisableRange();
        const auto position = hesko::presets::indexOf(id);
        const int since = position >= hesko::presets::indexOf(ids::stereoMode) ? 4
                          : position >= hesko::presets::indexOf(ids::quality)  ? 2
                                                                               : 1;
        const auto* startsAs = ids::counterpartOf(id);
        ranges.push_back({id, static_cast<double>(range.start), static_cast<double>(range.end), since,
                          static_cast<double>(range.convertFrom0to1(parameter->getDefaultValue())),
                          since == 4 && startsAs != nullptr ? juce::String(startsAs) : juce::String()});
    }
    return ranges;
}

void AmberslopeAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto copy = parameters.copyState();
    copy.setProperty(stateVersionKey, hesko::state::currentStateVersion, nullptr);
    session.writeTo(copy);
    if (const auto xml = copy.createXml())
        copyXmlToBinary(*xml, destData);
}

void AmberslopeAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    namespace keys = hesko::state::keys;
    // All or nothing: a state that fails any check leaves parameters, seeds and tree as they are.
    const auto reading = hesko::state::readState(data, sizeInBytes, stateParameterRanges());
    const auto program = reading.tree ? static_cast<int>(reading.tree->getProperty(keys::program, 0)) : 0;
    if (!reading.tree || program >= getNumPrograms())
    {
        // Nothing changes; the editor says why, once.
        lastRefusedStateVersion.store(reading.statedVersion, std::memory_order_relaxed);
        lastStateRefusal.store(reading.tree ? hesko::state::Refusal::unreadable : reading.refusal,
                               std::memory_order_relaxed);
        stateRefusalCount.fetch_add(1, std::memory_order_release);
        return;
    }
    lastStateRefusal.store(hesko::state::Refusal::none, std::memory_order_relaxed);
    auto restored = *reading.tree;

    // The session's part (program, preset mark, A/B, zoom) comes out; the controls remain. The seeds go
    // into the restored tree while it is still ours alone, so that a save on another thread sees the
    // whole new state or the whole old one.
    const WholeSettingWrite whole(*this);
    applyingSetting.store(true, std::memory_order_relaxed);
    session.readFrom(restored, hesko::presets::readSetting(restored));
    restoreOrStoreInstanceNoiseSeeds(restored);
    parameters.replaceState(restored);
    // Every parameter to exactly the restored value: the tree leaves alone a parameter whose plain
    // value looks unchanged, and with it an in-between value a host set (a switch at 0.9 reads on).
    const auto restoredValues = readPlainValues();
    for (std::size_t i = 0; i < ids::all.size(); ++i)
    {
        auto* parameter = parameters.getParameter(ids::all[i]);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(restoredValues[i]));
    }
    applyingSetting.store(false, std::memory_order_relaxed);
    announceParametersToLv2Host();
}

void AmberslopeAudioProcessor::announceParametersToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
}

void AmberslopeAudioProcessor::restoreOrStoreInstanceNoiseSeeds(juce::ValueTree& tree)
{
    const auto restoreOrStore = [&tree](const juce::Identifier& key, std::atomic<std::uint32_t>& seed)
    {
        if (tree.hasProperty(key))
        {
            const auto stored = static_cast<juce::int64>(tree.getProperty(key));
            if (stored >= 1 && stored <= 4294967295LL)
            {
                seed.store(static_cast<std::uint32_t>(stored), std::memory_order_relaxed);
                return;
            }
        }
        tree.setProperty(key, static_cast<juce::int64>(seed.load(std::memory_order_relaxed)), nullptr);
    };
    restoreOrStore(leftNoiseSeedKey, leftNoiseSeed);
    restoreOrStore(rightNoiseSeedKey, rightNoiseSeed);
}

bool AmberslopeAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    return input == output &&
           (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

bool AmberslopeAudioProcessor::isDspBypassed() const noexcept
{
    return dspBypassed.load(std::memory_order_relaxed);
}

hesko::dsp::circuit::CircuitHealth AmberslopeAudioProcessor::getCircuitHealth() const noexcept
{
    // With two settings heard, a failure of the second's circuit is the one to show when the first is
    // fine.
    const auto first = signalPath.getCircuitHealth();
    if (signalPath.getPlayingStereoMode() == hesko::control_profile::StereoMode::stereo)
        return first;
    const auto second = signalPath.getCircuitHealth(true);
    const bool firstFailing = first.failedSequence != 0 && first.failedSequence == first.requestedSequence;
    const bool secondFailing =
        second.failedSequence != 0 && second.failedSequence == second.requestedSequence;
    return secondFailing && !firstFailing ? second : first;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AmberslopeAudioProcessor();
}
