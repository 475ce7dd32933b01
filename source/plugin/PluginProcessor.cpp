// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/PluginProcessor.h"

#include "plugin/PluginEditor.h"
#include "state/FactoryPresets.h"
#include "state/ParameterLayout.h"
#include "state/ParameterTable.h"
#include "state/StateValidation.h"

#include <utility>

namespace
{
namespace ids = hesko::parameter_ids;

const juce::Identifier stateVersionKey("stateVersion");

// Instances are numbered from 1 in creation order across the whole process.
std::atomic<std::uint64_t> nextNoiseInstanceId{1};
} // namespace

AmberslopeAudioProcessor::AmberslopeAudioProcessor(hesko::dsp::circuit::WorkerAccess workerAccess)
    : Vst3HostLink(BusesProperties()
                       .withInput("Input", juce::AudioChannelSet::stereo(), true)
                       .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, juce::Identifier("HeskoParameters"), hesko::state::createParameterLayout()),
      seeds(nextNoiseInstanceId.fetch_add(1)), signalPath(workerAccess)
{
    parameters.state.setProperty(stateVersionKey, hesko::state::currentStateVersion, nullptr);
    seeds.restoreOrStore(parameters.state);
    for (const auto* id : ids::all)
        parameters.addParameterListener(id, this);
    session.copyToOther(store.read());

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

void AmberslopeAudioProcessor::updateDspParameters() noexcept
{
    store.takeWhole(playingSetting);
    signalPath.setSetting(playingSetting, noiseSeeds());
}

void AmberslopeAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const std::lock_guard lock(lifecycleLock);
    prepared = false;
    startOver.store(false, std::memory_order_relaxed);
    try
    {
        playingSetting = hesko::mapParameters(store.readHeard());
        // The host has set its precision by now (it must, before preparing): only that one's buffers.
        signalPath.prepare(sampleRate, getTotalNumInputChannels(), maximumExpectedSamplesPerBlock,
                           playingSetting, noiseSeeds(),
                           isUsingDoublePrecision() ? hesko::QualityPath::Precision::doublePrecision
                                                    : hesko::QualityPath::Precision::single);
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

template <typename Sample>
void AmberslopeAudioProcessor::processAudio(juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi,
                                            bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    midi.clear();
    updateDspParameters();
    const hesko::dsp::AudioBlockView<Sample> view{buffer.getArrayOfWritePointers(),
                                                  static_cast<std::size_t>(buffer.getNumChannels()),
                                                  static_cast<std::size_t>(buffer.getNumSamples())};
    // Not prepared yet (or released), or no circuit could be prepared: the input passes through,
    // untouched and untrimmed, and nothing is compiled or started from the audio thread.
    if (!prepared || dspBypassed.load(std::memory_order_relaxed))
    {
        signalPath.process(view, 0, hostBypassed, isNonRealtime());
        return;
    }
    if (startOver.exchange(false, std::memory_order_acq_rel))
        signalPath.startOver();
    const int inputs = getTotalNumInputChannels();
    for (int ch = inputs; ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());
    signalPath.process(view, static_cast<std::size_t>(inputs), hostBypassed, isNonRealtime());
    // Offline nothing may wait for the message thread: a latency that moved (a Quality the host set
    // after preparing, as LV2 hosts do at their first run) is there to read as soon as the block is.
    if (std::unique_lock lock(lifecycleLock, std::defer_lock); isNonRealtime() && lock.try_lock())
        reportLatencyLocked();
}
template void AmberslopeAudioProcessor::processAudio(juce::AudioBuffer<float>&, juce::MidiBuffer&,
                                                     bool) noexcept;
template void AmberslopeAudioProcessor::processAudio(juce::AudioBuffer<double>&, juce::MidiBuffer&,
                                                     bool) noexcept;

void AmberslopeAudioProcessor::reset()
{
    signalPath.reset(hesko::mapParameters(store.readHeard()));
}

juce::AudioProcessorEditor* AmberslopeAudioProcessor::createEditor()
{
    return new AmberslopeAudioProcessorEditor(*this);
}

int AmberslopeAudioProcessor::getNumPrograms()
{
    describeProgramList();
    return hesko::presets::programCount();
}

int AmberslopeAudioProcessor::getCurrentProgram()
{
    describeProgramList();
    return session.getProgram();
}

// A host that restores a project sets the program it saved after the state; the restored state
// reports that program as current, so the wrapper sees nothing to change and the settings stay.
void AmberslopeAudioProcessor::setCurrentProgram(int index)
{
    // Hosts keep their own copies of the values: told at once on the host's message thread.
    if (recallProgram(index))
        tellHostEveryValueChanged();
}

bool AmberslopeAudioProcessor::recallProgram(int index)
{
    if (index < 0 || index >= getNumPrograms())
        return false;
    session.recalling(getProgramName(index), false);
    {
        const QuietControllers quiet(*this);
        applySetting(hesko::presets::programValues(index, store.read()));
    }
    session.setProgram(index);
    announceParametersToLv2Host();
    return true;
}

const juce::String AmberslopeAudioProcessor::getProgramName(int index)
{
    describeProgramList();
    if (index >= 0 && index < getNumPrograms())
        return hesko::presets::program(index).name;
    return {};
}

void AmberslopeAudioProcessor::selectProgram(int index)
{
    if (!recallProgram(index))
        return;
    // The host hears the choice as a move of its program parameter first, then reads every value.
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
    tellHostEveryValueChanged();
}

void AmberslopeAudioProcessor::recallSetting(const hesko::PlainParameterValues& values,
                                             const juce::String& name)
{
    session.recalling(name, true);
    applySetting(values);
}

void AmberslopeAudioProcessor::restoreSetting(const hesko::PlainParameterValues& values,
                                              const hesko::state::SessionSetting::Snapshot& snapshot)
{
    store.write(values);
    session.restore(snapshot);
}

void AmberslopeAudioProcessor::applySetting(const hesko::PlainParameterValues& values)
{
    store.write(values);
    session.setEdited(false);
}

void AmberslopeAudioProcessor::parameterChanged(const juce::String&, float)
{
    if (!store.isWriting())
        session.markEdited();
}

// A switch is a change of parameters like any other: the audio path cross-fades it.
void AmberslopeAudioProcessor::switchCompare()
{
    const auto target = session.swap(store.read());
    applySetting(target.values);
    session.setEdited(target.mark.edited);
}

void AmberslopeAudioProcessor::saveState(juce::MemoryBlock& destData, StateUse use)
{
    auto copy = parameters.copyState();
    // A preset's state carries no seeds, nor a duplicate's: whoever loads it, and however, keeps or
    // draws seeds of its own.
    if (use != StateUse::project)
        hesko::state::InstanceSeeds::forget(copy);
    copy.setProperty(stateVersionKey, hesko::state::currentStateVersion, nullptr);
    session.writeTo(copy);
    if (const auto xml = copy.createXml())
        copyXmlToBinary(*xml, destData);
}

void AmberslopeAudioProcessor::loadState(const void* data, int sizeInBytes, StateUse use)
{
    namespace keys = hesko::state::keys;
    // All or nothing: a state that fails any check leaves parameters, seeds and tree as they are.
    const auto reading = hesko::state::readState(data, sizeInBytes, hesko::state::parameterRanges());
    const auto program = reading.tree ? static_cast<int>(reading.tree->getProperty(keys::program, 0)) : 0;
    if (!reading.tree || program >= getNumPrograms())
    {
        // Nothing changes; the editor says why, once.
        refusals.refused(reading.tree ? hesko::state::Refusal::unreadable : reading.refusal,
                         reading.statedVersion);
        return;
    }
    refusals.accepted();
    auto restored = *reading.tree;

    // The session's part (program, preset mark, A/B, zoom) comes out; the controls remain. The seeds go
    // into the restored tree while it is still ours alone, so that a save on another thread sees the
    // whole new state or the whole old one.
    const hesko::state::SettingStore::WholeWrite whole(store);
    session.readFrom(restored, hesko::presets::readSetting(restored));
    if (use != StateUse::project)
        hesko::state::InstanceSeeds::forget(restored);
    if (use == StateUse::duplicate)
        seeds.renew(nextNoiseInstanceId.fetch_add(1));
    seeds.restoreOrStore(restored);
    parameters.replaceState(restored);
    store.announceEach();
    announceParametersToLv2Host();
    // A restored project plays as if the plug-in had been prepared with it, even when the host restores
    // it after preparing: nothing of the setting before is heard, nothing glides in from it.
    startOver.store(true, std::memory_order_release);
}

void AmberslopeAudioProcessor::announceParametersToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;
    // Telling is no move: the preset stays as it was (the tree's first call tells its listeners even
    // of a value that did not change).
    const hesko::state::SettingStore::WholeWrite telling(store);
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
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
