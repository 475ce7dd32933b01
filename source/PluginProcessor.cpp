// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "PluginProcessor.h"

#include "ControlLabels.h"
#include "FactoryPresets.h"
#include "ParameterIds.h"
#include "PluginEditor.h"
#include "PresetLibrary.h"
#include "StateValidation.h"
#include "dsp/Controls.h"
#include "dsp/NoiseSeeds.h"

#include <limits>

namespace
{
namespace ids = hesko::parameter_ids;
using hesko::control_profile::labelsFor;
using hesko::control_profile::Names;
using hesko::dsp::control_defaults::Controls;

// Keys of properties in the parameters' state tree: the state version, set in the constructor and
// again on each save, and the two per-instance noise seeds written by
// restoreOrStoreInstanceNoiseSeeds.
const juce::Identifier stateVersionKey("stateVersion");
const juce::Identifier leftNoiseSeedKey("leftNoiseSeed");
const juce::Identifier rightNoiseSeedKey("rightNoiseSeed");

// The controls a factory program sets; Input, Quality and Analog Noise stay as they are.
bool isEqControl(const char* id)
{
    // The ID is compared as text, so every ID other than these three counts as an EQ control,
    // including any later added to ids::all.
    return juce::String(id) != ids::quality && juce::String(id) != ids::inputGain &&
           juce::String(id) != ids::analogNoise;
}

// True when both sets agree exactly, with no tolerance, on every EQ control; Quality, Input and
// Analog Noise may differ. A restore uses it to decide whether an unnamed project's setting counts
// as edited from the defaults.
bool sameEqControls(const hesko::PlainParameterValues& a, const hesko::PlainParameterValues& b)
{
    // Index i must name the same parameter in both arrays and in ids::all, the order in which
    // readPlainValues fills a PlainParameterValues.
    for (std::size_t i = 0; i < ids::all.size(); ++i)
        if (isEqControl(ids::all[i]) && a[i] != b[i])
            return false;
    return true;
}

// Instances are numbered from 1 in creation order across the whole process.
std::atomic<std::uint64_t> nextNoiseInstanceId{1};

// The host's text for a value and the value for a typed text, in the control's own terms; a text that
// means nothing gives the default.
template <typename Attributes, typename Value> Attributes hostTexts(const char* id, Value fallback)
{
    // Both directions go through control_profile's hostText and parseHostText, so the host shows
    // and accepts the same texts as the rest of the plug-in. `id` is captured as a bare pointer,
    // so the string it points to must live as long as the parameter.
    return Attributes()
        .withStringFromValueFunction(
            [id](Value value, int)
            { return hesko::control_profile::hostText(id, static_cast<float>(value)); })
        .withValueFromStringFunction(
            [id, fallback](const juce::String& text)
            {
                // The parsed text arrives as a plain float. A bool reads as on at 0.5 or above, an
                // int choice index is truncated toward zero (2.7 gives 2), and a float is taken as
                // it is. A text that does not parse gives `fallback`, which every caller here
                // passes as the parameter's default.
                const auto parsed = hesko::control_profile::parseHostText(id, text);
                if constexpr (std::is_same_v<Value, bool>)
                    return parsed ? *parsed >= 0.5f : fallback;
                else if constexpr (std::is_same_v<Value, int>)
                    return parsed ? static_cast<int>(*parsed) : fallback;
                else
                    return parsed.value_or(fallback);
            });
}

// A linear range (skew 1.0) with a 0.01 interval, so a float parameter snaps to hundredths of its
// plain unit: 6.254 becomes 6.25.
std::unique_ptr<juce::AudioParameterFloat> makeFloat(const char* id, const char* name, float minimum,
                                                     float maximum, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id}, name, juce::NormalisableRange<float>(minimum, maximum, 0.01f, 1.0f),
        defaultValue, hostTexts<juce::AudioParameterFloatAttributes>(id, defaultValue));
}

// The label list fixes the number of positions; defaultIndex is a position in that list and also
// the value an unparsable text gives.
std::unique_ptr<juce::AudioParameterChoice> makeChoice(const char* id, const char* name,
                                                       const juce::StringArray& labels, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID{id}, name, labels, defaultIndex,
        hostTexts<juce::AudioParameterChoiceAttributes>(id, defaultIndex));
}

// A switch reads back as exactly off or on, whatever in-between value a host wrote: what the host
// reads is what the plug-in does, and a saved and restored switch reads the same as before.
class Switch final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;
    // get() compares the stored value with 0.5, so a host's 0.9 reads back as 1.0 and its 0.3 as
    // 0.0.
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

// Returned through the base-class pointer, so the layout holds it as an ordinary
// AudioParameterBool while its getValue override still applies.
std::unique_ptr<juce::AudioParameterBool> makeSwitch(const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<Switch>(juce::ParameterID{id}, name, defaultValue,
                                    hostTexts<juce::AudioParameterBoolAttributes>(id, defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout AmberslopeAudioProcessor::createParameterLayout()
{
    namespace profile = hesko::control_profile;
    // The order of the add calls gives the order of the parameters. Amounts and bandwidth share a
    // 0–10 range, Output spans −12 to +12 dB, and Input takes its bounds from Controls.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The default is a position in the profile's table, not a frequency.
    layout.add(makeChoice(ids::lowFrequency, Names::lowFrequency, labelsFor(profile::lowFrequencies),
                          Controls::lowFrequencyDefaultChoice));
    // Boost and Atten on both bands default to the same constant, Controls::amountMinimum.
    layout.add(makeFloat(ids::lowBoost, Names::lowBoost, 0.0f, 10.0f, Controls::amountMinimum));
    layout.add(makeFloat(ids::lowAtten, Names::lowAtten, 0.0f, 10.0f, Controls::amountMinimum));
    layout.add(makeChoice(ids::highBoostFrequency, Names::highBoostFrequency,
                          labelsFor(profile::highBoostFrequencies),
                          Controls::highBoostFrequencyDefaultChoice));
    layout.add(makeFloat(ids::highBoost, Names::highBoost, 0.0f, 10.0f, Controls::amountMinimum));
    layout.add(makeFloat(ids::highBandwidth, Names::highBandwidth, 0.0f, 10.0f, Controls::bandwidthDefault));
    layout.add(makeChoice(ids::highAttenFrequency, Names::highAttenFrequency,
                          labelsFor(profile::highAttenFrequencies),
                          Controls::highAttenFrequencyDefaultChoice));
    layout.add(makeFloat(ids::highAtten, Names::highAtten, 0.0f, 10.0f, Controls::amountMinimum));
    layout.add(makeSwitch(ids::eqIn, Names::eqIn, Controls::eqInDefault));
    layout.add(makeSwitch(ids::analogNoise, Names::analogNoise, Controls::analogNoiseDefault));
    layout.add(makeFloat(ids::outputGain, Names::output, -12.0f, 12.0f, Controls::outputTrimDefaultDb));
    // Appended: the IDs above keep their places.
    layout.add(makeChoice(ids::quality, Names::quality, labelsFor(profile::qualities),
                          Controls::qualityDefaultChoice));
    // mapParameters turns the Input value into a linear gain, and 1.0 there is the 0 dB case that
    // applyInputTrim skips.
    layout.add(makeFloat(ids::inputGain, Names::input, Controls::inputTrimMinimumDb,
                         Controls::inputTrimMaximumDb, Controls::inputTrimDefaultDb));
    return layout;
}

// Stereo in and out by default; isBusesLayoutSupported also accepts mono when input and output
// match. The tree has no undo manager.
AmberslopeAudioProcessor::AmberslopeAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, juce::Identifier("HeskoParameters"), createParameterLayout())
{
    // Each instance takes the next number from the process-wide counter, so two instances in one
    // process get different noise seeds. fetch_add keeps the numbers distinct when instances are
    // created on several threads at once.
    const auto seeds = hesko::dsp::NoiseSeeds::forInstance(nextNoiseInstanceId.fetch_add(1));
    leftNoiseSeed.store(seeds.left, std::memory_order_relaxed);
    rightNoiseSeed.store(seeds.right, std::memory_order_relaxed);

    parameters.state.setProperty(stateVersionKey, hesko::state::currentStateVersion, nullptr);
    // A fresh tree has no seed properties, so the seeds just drawn are written into it; a later
    // restore may replace them with a project's own.
    restoreOrStoreInstanceNoiseSeeds(parameters.state);

    // rawParameterValues[i] holds the atomic of ids::all[i], the pairing readPlainValues relies
    // on. Each parameter also reports its changes to parameterChanged, which marks the preset as
    // edited.
    for (std::size_t i = 0; i < ids::all.size(); ++i)
    {
        rawParameterValues[i] = parameters.getRawParameterValue(ids::all[i]);
        parameters.addParameterListener(ids::all[i], this);
    }
    // Compare slot B starts with the same values and preset name as A.
    otherSetting.values = readPlainValues();
    otherSetting.presetName = presetName;

    // A change of Quality switches paths on the audio thread; the host hears of the new latency from
    // the message thread, which alone may tell it.
    latencyReporter = std::make_unique<hesko::OwnedTimer>(
        [this]
        {
            // A tick that finds prepareToPlay, releaseResources or the destructor holding the lock
            // skips its report rather than block the message thread. The next tick tries again,
            // and prepareToPlay reports the latency itself.
            std::unique_lock lock(lifecycleLock, std::try_to_lock);
            if (lock.owns_lock())
                reportLatencyLocked();
        });
    // The timer fires every 20 ms. reportLatencyLocked does nothing until the processor is
    // prepared and its playing latency differs from the one last announced.
    latencyReporter->start(20);
}

AmberslopeAudioProcessor::~AmberslopeAudioProcessor()
{
    // Waits for a report under way; none starts after this.
    latencyReporter->stop();
    // The listeners are removed and both paths released under the same lock that prepareToPlay and
    // releaseResources take.
    const std::lock_guard lock(lifecycleLock);
    for (const auto* id : ids::all)
        parameters.removeParameterListener(id, this);
    for (auto& path : paths)
        path.release();
}

const juce::String AmberslopeAudioProcessor::getName() const
{
    return "Amberslope";
}

namespace
{
// 20 ms at the host rate; guarded so that an absurd rate cannot overflow the count.
int trimRampLength(double hostRate) noexcept
{
    // At 48 kHz this gives 960 samples and at 44.1 kHz 882. A NaN, zero or negative rate fails the
    // test and gives 0, a ramp with no steps. A rate of 1e12 Hz would give 2e10 samples, so the
    // count is held at one billion.
    const double samples = std::floor(0.02 * hostRate);
    if (!(samples > 0.0))
        return 0;
    return samples < 1e9 ? static_cast<int>(samples) : 1000000000;
}

// A host may hand us NaN, infinity or absurd magnitudes. One such sample would leave the over-sampler's
// filters, the circuit and the amplifier non-finite for good, or charged for seconds (1e30 takes the
// amplifier's coupling high-passes some six seconds to drain), so it becomes silence before it reaches
// them. Beyond +60 dBFS nothing is audio: hot mixes stay far below that.
constexpr double largestAudioSample = 1000.0;

// Only the first `channels` channels are scanned. A sample whose magnitude exceeds 1000 becomes 0,
// and so do NaN and infinity, because each fails the comparison; ±1000 itself passes.
template <typename Sample> void replaceNonAudioInput(juce::AudioBuffer<Sample>& buffer, int channels) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = buffer.getWritePointer(ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!(std::abs(samples[i]) <= static_cast<Sample>(largestAudioSample))) // NaN fails too
                samples[i] = Sample(0);
    }
}
} // namespace

// Each value is loaded on its own with relaxed order, so a read may mix values from before and
// after a concurrent write. updateDspParameters guards against that mix with the writer count and
// the generation.
hesko::PlainParameterValues AmberslopeAudioProcessor::readPlainValues() const noexcept
{
    hesko::PlainParameterValues plain{};
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = rawParameterValues[i]->load(std::memory_order_relaxed);
    return plain;
}

// Nearly equal targets are skipped, so a ramp under way does not restart its step count on every
// block because of a tiny floating-point difference.
void AmberslopeAudioProcessor::setTrimTarget(double gain) noexcept
{
    if (hesko::approximatelySameGain(gain, outputGainSmoother.getTargetValue()))
        return;
    outputGainSmoother.setTargetValue(gain);
}

void AmberslopeAudioProcessor::setInputTrimTarget(double gain) noexcept
{
    if (hesko::approximatelySameGain(gain, inputGainSmoother.getTargetValue()))
        return;
    inputGainSmoother.setTargetValue(gain);
}

// Opening a whole write raises the writer count and then the generation; closing raises the
// generation again and then lowers the count. A reader that overlaps any part of the write
// therefore sees either a writer or a moved generation.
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

void AmberslopeAudioProcessor::updateDspParameters() noexcept
{
    // The parameters as one whole: none is being written by a recall, and none was while reading.
    const auto generation = settingWriteGeneration.load(std::memory_order_acquire);
    // If a recall is under way, or one began or ended during the read because the generation
    // moved, playingSetting keeps the last whole setting and this block plays it; the next block
    // tries again. Single writes outside a WholeSettingWrite, such as a host moving one knob,
    // touch neither counter and are taken as they come.
    if (settingWriters.load(std::memory_order_acquire) == 0)
    {
        const auto plain = readPlainValues();
        // The fence keeps the relaxed value loads ahead of the second generation load, so a write
        // that began after the first check cannot go unseen.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (settingWriteGeneration.load(std::memory_order_relaxed) == generation)
            playingSetting = hesko::mapParameters(plain);
    }
    const auto& settings = playingSetting;
    const auto leftSeed = leftNoiseSeed.load(std::memory_order_relaxed);
    const auto rightSeed = rightNoiseSeed.load(std::memory_order_relaxed);
    // Both paths compile the setting, so that a change of Quality finds it ready.
    for (auto& path : paths)
        if (path.isPrepared())
            path.requestParameters(settings.equalizer, settings.analogNoise, leftSeed, rightSeed);

    // The trims follow the playing setting, whether it was just taken up or kept from an earlier
    // block.
    setTrimTarget(settings.outputGain);
    setInputTrimTarget(settings.inputGain);
}

void AmberslopeAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const std::lock_guard lock(lifecycleLock);
    // prepareDsp clears `prepared` first, so a throw anywhere in it leaves the processor
    // unprepared and in pass-through.
    try
    {
        prepareDsp(sampleRate, maximumExpectedSamplesPerBlock);
        dspBypassed.store(false, std::memory_order_relaxed);
    }
    catch (...)
    {
        // No circuit, no worker or no memory: pass audio through untouched and say so on the editor's
        // status line. Nothing here may throw again (release never starts the worker).
        for (auto& path : paths)
            path.release();
        prepared = false;
        dspBypassed.store(true, std::memory_order_relaxed);
        // With no DSP there is no delay, so the latency reported is zero, matching the untouched
        // pass-through.
        playingLatency.store(0, std::memory_order_relaxed);
    }
    // Only now, with the DSP complete, may the host hear of its latency.
    setLatencySamples(playingLatency.load(std::memory_order_relaxed));
    // For an LV2 host, every parameter's value goes out to listeners again after each prepare,
    // state restore and program change.
    announceParametersToLv2Host();
}

void AmberslopeAudioProcessor::prepareDsp(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    prepared = false;
    // The setting is read directly, without the generation check, and both paths are prepared on
    // it, so either path can play it at once.
    playingSetting = hesko::mapParameters(readPlainValues());
    const auto& settings = playingSetting;
    preparedSampleRate = sampleRate;
    const int channels = getTotalNumInputChannels();
    // A host that announces zero or a negative block size still gets chunks of at least one
    // sample. processAudio cuts blocks into pieces of this length, and dryPiece is sized to match.
    announcedBlockSize = std::max(maximumExpectedSamplesPerBlock, 1);
    const auto leftSeed = leftNoiseSeed.load(std::memory_order_relaxed);
    const auto rightSeed = rightNoiseSeed.load(std::memory_order_relaxed);
    // paths[n] is built for the n-th entry of the qualities table, so index 1 is the High path,
    // the index that playingPath and getCircuitHealth rely on.
    for (std::size_t n = 0; n < paths.size(); ++n)
        paths[n].prepare(hesko::control_profile::qualities[n].value, sampleRate, channels, announcedBlockSize,
                         settings.equalizer, leftSeed, rightSeed);
    playingPath = settings.quality == hesko::control_profile::Quality::high ? 1 : 0;
    playingQuality.store(paths[playingPath].getQuality(), std::memory_order_relaxed);
    const int latency = paths[playingPath].getLatency();
    playingLatency.store(latency, std::memory_order_relaxed);

    // Each dry delay line holds the longer path latency plus one sample, so either latency can be
    // read back. With latencies of 0 and 96, a line holds 97 samples: a read 96 behind the write
    // slot lands on the oldest, and a read at 0 returns the sample just written.
    std::size_t longest = 0;
    for (const auto& path : paths)
        longest = std::max(longest, static_cast<std::size_t>(path.getLatency()));
    for (auto& line : dryDelay)
        line.assign(longest + 1, 0.0);
    dryDelayPosition = 0;
    dryLatency = dryPreviousLatency = static_cast<std::size_t>(latency);
    dryGlide = 1.0;
    dryPiece.setSize(2, announcedBlockSize);
    // Five milliseconds, rounded, and never less than one sample. At 48 kHz that is 240 samples,
    // so each bypass or glide step is 1/240.
    const double fiveMilliseconds = std::max(1.0, std::round(0.005 * sampleRate));
    bypassMixStep = 1.0 / fiveMilliseconds;
    dryGlideStep = 1.0 / fiveMilliseconds;
    // The bypass mix starts where the host's last call left it, fully dry if that call was
    // bypassed, so a prepare causes no fade.
    bypassMix = lastHostBypass ? 1.0 : 0.0;

    outputGainSmoother.reset(trimRampLength(sampleRate));
    outputGainSmoother.setCurrentAndTargetValue(settings.outputGain);
    inputGainSmoother.reset(trimRampLength(sampleRate));
    inputGainSmoother.setCurrentAndTargetValue(settings.inputGain);
    qualityFadeLength = static_cast<std::size_t>(fiveMilliseconds);
    // The fade position starts at its length: fully audible and not fading.
    qualityFadePosition = qualityFadeLength;
    prepared = true;
}

bool AmberslopeAudioProcessor::reportPlayingLatency()
{
    const std::lock_guard lock(lifecycleLock);
    return reportLatencyLocked();
}

// Call with lifecycleLock held. The acquire load pairs with the release store in
// switchQualityIfFadedOut on the audio thread. Returns true only when a new latency went to the
// host.
bool AmberslopeAudioProcessor::reportLatencyLocked()
{
    const int latency = playingLatency.load(std::memory_order_acquire);
    if (!prepared || latency == getLatencySamples())
        return false;
    setLatencySamples(latency);
    return true;
}

std::size_t AmberslopeAudioProcessor::getOversamplingFactor() const noexcept
{
    // The path is found by the playing quality rather than by playingPath, which belongs to the
    // audio thread. It gives 1 when no prepared path matches, as before the first prepare.
    const auto quality = playingQuality.load(std::memory_order_relaxed);
    for (const auto& path : paths)
        if (path.isPrepared() && path.getQuality() == quality)
            return path.getOversamplingFactor();
    return 1;
}

void AmberslopeAudioProcessor::releaseResources()
{
    const std::lock_guard lock(lifecycleLock);
    // Once `prepared` is false, processAudio passes the input through untouched until the next
    // prepareToPlay.
    prepared = false;
    for (auto& path : paths)
        path.release();
}

void AmberslopeAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAudio(buffer, midi, false);
}

void AmberslopeAudioProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processAudio(buffer, midi, false);
}

// A host's bypass reaches processAudio only as a flag. Processing goes on, and mixBypass fades to
// the delayed dry input, so the latency does not change when the host bypasses.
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
    // The plug-in neither takes nor produces MIDI, so any incoming events are dropped.
    midi.clear();
    // Parameters are taken up before the prepared check, so playingSetting follows changes even
    // while audio passes straight through.
    updateDspParameters();
    // Stored for the next prepareDsp, which starts its bypass mix from this state.
    lastHostBypass = hostBypassed;
    // Not prepared yet (or released), or no circuit could be prepared: the input passes through,
    // untouched and untrimmed, and nothing is compiled or started from the audio thread.
    if (!prepared || dspBypassed.load(std::memory_order_relaxed))
        return;

    paths[playingPath].beginBlock(isNonRealtime());

    const int inputs = getTotalNumInputChannels();
    // Output channels beyond the inputs are silenced. With equal input and output sets, as
    // isBusesLayoutSupported requires, there are none.
    for (int ch = inputs; ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());

    // Only channels that carry input are cleaned and processed, capped by the number the buffer
    // actually has.
    const int processed = std::min(inputs, buffer.getNumChannels());
    replaceNonAudioInput(buffer, processed);
    auto whole =
        juce::dsp::AudioBlock<Sample>(buffer).getSubsetChannelBlock(0, static_cast<std::size_t>(processed));
    const auto total = whole.getNumSamples();
    // A 1024-sample block with an announced size of 512 and no Quality change runs as two chunks
    // of 512. If a fade-out has 100 steps left, the first chunk is 100 samples; the path then
    // switches, and the remaining 924 samples run as chunks of 512 and 412.
    const auto piece = static_cast<std::size_t>(announcedBlockSize);
    // A change of Quality switches paths at the very sample its fade-out ends, wherever the block
    // boundaries fall: the same input and automation give the same output, in any block size.
    for (std::size_t start = 0; start < total;)
    {
        switchQualityIfFadedOut();
        const auto length = std::min({piece, total - start, samplesUntilQualitySwitch()});
        processChunk(whole.getSubBlock(start, length), hostBypassed);
        start += length;
    }
    // A fade-out that ends on the block's last sample switches here, so the next block starts on
    // the new path.
    switchQualityIfFadedOut();
}

std::size_t AmberslopeAudioProcessor::samplesUntilQualitySwitch() const noexcept
{
    // The fade-out's remaining steps, then the switch.
    if (playingSetting.quality == paths[playingPath].getQuality() || qualityFadePosition == 0)
        return std::numeric_limits<std::size_t>::max();
    return qualityFadePosition;
}

void AmberslopeAudioProcessor::switchQualityIfFadedOut() noexcept
{
    if (qualityFadePosition > 0 || playingSetting.quality == paths[playingPath].getQuality())
        return;
    const auto next = 1 - playingPath;
    // While the other path is unprepared, the current path keeps playing with its fade held at
    // zero gain.
    if (!paths[next].isPrepared())
        return;
    // The new path starts from rest on the current setting: what a path prepared now would play.
    paths[next].resumeFromRest(isNonRealtime());
    playingPath = next;
    playingQuality.store(paths[next].getQuality(), std::memory_order_relaxed);
    // The release store makes the new latency visible to the timer's acquire load; the message
    // thread tells the host on a later tick.
    playingLatency.store(paths[next].getLatency(), std::memory_order_release);
    // The delayed input follows: from the old latency to the new one over the 5 ms of the fade-in.
    dryPreviousLatency = dryLatency;
    dryLatency = static_cast<std::size_t>(paths[next].getLatency());
    // A glide of 0 starts a cross-fade from the dry line read at the old delay to the line read at
    // the new one; equal latencies need no cross-fade.
    dryGlide = dryPreviousLatency == dryLatency ? 1.0 : 0.0;
}

template <typename Sample>
void AmberslopeAudioProcessor::fadeForQualityChange(juce::dsp::AudioBlock<Sample>& block) noexcept
{
    const bool muting = playingSetting.quality != paths[playingPath].getQuality();
    // Nothing to do when no change is pending and the fade is full.
    if (!muting && qualityFadePosition == qualityFadeLength)
        return;
    const double length = static_cast<double>(qualityFadeLength);
    // Each sample first moves the position one step, down while muting and up otherwise, then
    // scales by position over length. With length 240, a fade-out from full reaches zero after 240
    // samples, and the first sample on the new path plays at 1/240. The length is never zero,
    // since prepareDsp keeps it at one sample or more.
    for (std::size_t j = 0; j < block.getNumSamples(); ++j)
    {
        if (muting)
            qualityFadePosition -= qualityFadePosition > 0 ? 1 : 0;
        else
            qualityFadePosition += qualityFadePosition < qualityFadeLength ? 1 : 0;
        const double gain = static_cast<double>(qualityFadePosition) / length;
        for (std::size_t ch = 0; ch < block.getNumChannels(); ++ch)
            block.getChannelPointer(ch)[j] =
                static_cast<Sample>(static_cast<double>(block.getChannelPointer(ch)[j]) * gain);
    }
}

template <typename Sample>
void AmberslopeAudioProcessor::applyInputTrim(juce::dsp::AudioBlock<Sample>& block) noexcept
{
    // At 0 dB, still, the samples are left exactly as they are.
    if (!inputGainSmoother.isSmoothing() && inputGainSmoother.getCurrentValue() == 1.0)
        return;
    const auto channels = block.getNumChannels();
    for (std::size_t j = 0; j < block.getNumSamples(); ++j)
    {
        // The smoother advances once per sample, and every channel uses that same step.
        const double gain = inputGainSmoother.getNextValue();
        for (std::size_t ch = 0; ch < channels; ++ch)
            block.getChannelPointer(ch)[j] =
                static_cast<Sample>(static_cast<double>(block.getChannelPointer(ch)[j]) * gain);
    }
}

template <typename Sample>
void AmberslopeAudioProcessor::delayDryInput(const juce::dsp::AudioBlock<Sample>& block) noexcept
{
    // The untrimmed input is written into each channel's ring and read back dryLatency samples
    // later into dryPiece, so it lines up with the processed signal. Chunks never exceed
    // announcedBlockSize, the size of dryPiece.
    const auto length = block.getNumSamples();
    const auto channels = std::min<std::size_t>(block.getNumChannels(), dryDelay.size());
    const auto size = dryDelay[0].size();
    // Position and glide restart from the stored state for each channel, so all channels advance
    // alike; the last channel's end state is stored back.
    std::size_t position = dryDelayPosition;
    double glide = dryGlide;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        const Sample* in = block.getChannelPointer(ch);
        double* out = dryPiece.getWritePointer(static_cast<int>(ch));
        auto& line = dryDelay[ch];
        position = dryDelayPosition;
        glide = dryGlide;
        for (std::size_t i = 0; i < length; ++i)
        {
            line[position] = static_cast<double>(in[i]);
            // Adding `size` before subtracting keeps the unsigned index from wrapping. dryLatency
            // never exceeds size − 1, because the line was sized for the longer path.
            const double now = line[(position + size - dryLatency) % size];
            if (glide < 1.0)
            {
                // During a latency change, the output cross-fades linearly from the sample at the
                // old delay to the one at the new delay, one dryGlideStep per sample.
                glide = std::min(1.0, glide + dryGlideStep);
                const double before = line[(position + size - dryPreviousLatency) % size];
                out[i] = before + (now - before) * glide;
            }
            else
            {
                out[i] = now;
            }
            if (++position == size)
                position = 0;
        }
    }
    dryDelayPosition = position;
    dryGlide = glide;
}

template <typename Sample>
void AmberslopeAudioProcessor::mixBypass(juce::dsp::AudioBlock<Sample>& block, bool hostBypassed) noexcept
{
    const double target = hostBypassed ? 1.0 : 0.0;
    // The common case: not bypassed and no fade left, so the processed block stays as it is.
    if (bypassMix == 0.0 && target == 0.0)
        return; // processed, as always
    const auto channels = std::min<std::size_t>(block.getNumChannels(), dryDelay.size());
    for (std::size_t i = 0; i < block.getNumSamples(); ++i)
    {
        // The mix moves one step toward its target each sample: 5 ms from processed to delayed
        // dry, or back.
        bypassMix = hostBypassed ? std::min(1.0, bypassMix + bypassMixStep)
                                 : std::max(0.0, bypassMix - bypassMixStep);
        for (std::size_t ch = 0; ch < channels; ++ch)
        {
            auto& sample = block.getChannelPointer(ch)[i];
            const double dry = dryPiece.getSample(static_cast<int>(ch), static_cast<int>(i));
            // Fully bypassed: the delayed input itself, sample for sample.
            sample =
                static_cast<Sample>(bypassMix == 1.0 ? dry
                                                     : static_cast<double>(sample) +
                                                           (dry - static_cast<double>(sample)) * bypassMix);
        }
    }
}

template <typename Sample>
void AmberslopeAudioProcessor::processChunk(juce::dsp::AudioBlock<Sample> block, bool hostBypassed) noexcept
{
    const auto channels = block.getNumChannels();
    // The dry copy is taken before the input trim, so a bypass plays the input untrimmed, only
    // delayed.
    delayDryInput(block);
    applyInputTrim(block);
    paths[playingPath].process(block);

    // One trim value per host sample, shared by both channels.
    for (std::size_t j = 0; j < block.getNumSamples(); ++j)
    {
        // Only the first two channels are trimmed; the allowed layouts have at most two.
        const auto gain = static_cast<Sample>(outputGainSmoother.getNextValue());
        block.getChannelPointer(0)[j] *= gain;
        if (channels >= 2)
            block.getChannelPointer(1)[j] *= gain;
    }
    // The Quality fade comes after the trim and before the bypass mix, so a fully bypassed chunk
    // is unaffected by a Quality change.
    fadeForQualityChange(block);
    mixBypass(block, hostBypassed);
}

bool AmberslopeAudioProcessor::supportsDoublePrecisionProcessing() const
{
    // Doubles run through the same processAudio template as floats.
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
    // Clears the dry history and both paths, and jumps both trims to the current gains without a
    // ramp. The bypass mix, the fade position and the playing path stay as they are.
    for (auto& line : dryDelay)
        std::fill(line.begin(), line.end(), 0.0);
    for (auto& path : paths)
        path.reset();
    const auto settings = hesko::mapParameters(readPlainValues());
    outputGainSmoother.setCurrentAndTargetValue(settings.outputGain);
    inputGainSmoother.setCurrentAndTargetValue(settings.inputGain);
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
    // Program 0 is Default, followed by each factory preset in order.
    return 1 + static_cast<int>(hesko::presets::factoryPresets().size());
}

int AmberslopeAudioProcessor::getCurrentProgram()
{
    return currentProgram.load(std::memory_order_relaxed);
}

// A host that restores a project sets the program it saved after the state; the restored state
// reports that program as current, so the wrapper sees nothing to change and the settings stay.
void AmberslopeAudioProcessor::setCurrentProgram(int index)
{
    // An index outside 0 to getNumPrograms() − 1 is ignored.
    if (index < 0 || index >= getNumPrograms())
        return;
    // Starts from the current values so that Input, Quality and Analog Noise survive. Default
    // resets only the EQ controls, and applyPreset lays a factory preset over the current values.
    auto values = readPlainValues();
    if (index == 0)
    {
        const auto defaults = hesko::presets::defaultValues();
        for (std::size_t i = 0; i < ids::all.size(); ++i)
            if (isEqControl(ids::all[i]))
                values[i] = defaults[i];
    }
    else
    {
        values = hesko::presets::applyPreset(
            hesko::presets::factoryPresets()[static_cast<std::size_t>(index - 1)], values);
    }
    {
        const std::lock_guard lock(compareLock);
        presetName = getProgramName(index);
        presetFromUser = false;
    }
    // The name is set first; applySetting then writes the values and clears the edited mark.
    applySetting(values);
    currentProgram.store(index, std::memory_order_relaxed);
    announceParametersToLv2Host();
}

const juce::String AmberslopeAudioProcessor::getProgramName(int index)
{
    if (index == 0)
        return "Default";
    if (index > 0 && index < getNumPrograms())
        return hesko::presets::factoryPresets()[static_cast<std::size_t>(index - 1)].name;
    // An out-of-range index gets an empty name.
    return {};
}

// Program names are fixed, so a rename is ignored.
void AmberslopeAudioProcessor::changeProgramName(int, const juce::String&) {}

void AmberslopeAudioProcessor::selectProgram(int index)
{
    setCurrentProgram(index);
    // setCurrentProgram alone sends the host no program-change notice, so this path adds one.
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

void AmberslopeAudioProcessor::recallSetting(const hesko::PlainParameterValues& values,
                                             const juce::String& name)
{
    {
        const std::lock_guard lock(compareLock);
        presetName = name;
        // Marked as the user's, so the preset mark and a later restore can tell it from a factory
        // program.
        presetFromUser = true;
    }
    applySetting(values);
}

void AmberslopeAudioProcessor::applySetting(const hesko::PlainParameterValues& values)
{
    // For the whole loop, the audio thread keeps the last whole setting rather than a half-written
    // one.
    const WholeSettingWrite whole(*this);
    // With this flag set, parameterChanged leaves presetEdited alone for the recall's own writes.
    applyingSetting.store(true, std::memory_order_relaxed);
    for (std::size_t i = 0; i < ids::all.size(); ++i)
    {
        auto* parameter = parameters.getParameter(ids::all[i]);
        const float normalised = parameter->convertTo0to1(values[i]);
        // An unchanged parameter is skipped, so the host sees no gesture or write for it.
        if (normalised == parameter->getValue())
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(normalised);
        parameter->endChangeGesture();
    }
    applyingSetting.store(false, std::memory_order_relaxed);
    // Cleared after the writes, because the recalled setting is unedited.
    presetEdited.store(false, std::memory_order_relaxed);
}

void AmberslopeAudioProcessor::parameterChanged(const juce::String&, float)
{
    if (!applyingSetting.load(std::memory_order_relaxed))
        presetEdited.store(true, std::memory_order_relaxed);
}

AmberslopeAudioProcessor::PresetMark AmberslopeAudioProcessor::getPresetMark() const
{
    const std::lock_guard lock(compareLock);
    // Name and source are read under compareLock, the same lock switchCompare and restores take
    // when they change them.
    return {presetName, presetEdited.load(std::memory_order_relaxed), presetFromUser};
}

bool AmberslopeAudioProcessor::isComparingB() const
{
    const std::lock_guard lock(compareLock);
    return comparingB;
}

hesko::PlainParameterValues AmberslopeAudioProcessor::getOtherCompareSetting() const
{
    const std::lock_guard lock(compareLock);
    return otherSetting.values;
}

// A switch is a change of parameters like any other: the audio path cross-fades it.
void AmberslopeAudioProcessor::switchCompare()
{
    // The slots trade places under the lock: the live values and marks become the other slot, and
    // the other slot's name and source become live. Its values are written outside the lock, and
    // its edited mark is set last because applySetting clears it.
    CompareSetting target;
    {
        const std::lock_guard lock(compareLock);
        target = otherSetting;
        otherSetting = {readPlainValues(), presetName, presetEdited.load(std::memory_order_relaxed),
                        presetFromUser};
        comparingB = !comparingB;
        presetName = target.presetName;
        presetFromUser = target.presetFromUser;
    }
    applySetting(target.values);
    presetEdited.store(target.presetEdited, std::memory_order_relaxed);
}

void AmberslopeAudioProcessor::copyToOtherCompareSetting()
{
    const std::lock_guard lock(compareLock);
    // Overwrites the other slot with the live values and marks; the live side is unchanged.
    otherSetting = {readPlainValues(), presetName, presetEdited.load(std::memory_order_relaxed),
                    presetFromUser};
}

std::vector<hesko::state::ParameterRange> AmberslopeAudioProcessor::stateParameterRanges() const
{
    std::vector<hesko::state::ParameterRange> ranges;
    for (const auto* id : ids::all)
    {
        auto* parameter = parameters.getParameter(id);
        const auto& range = parameter->getNormalisableRange();
        // Quality and Input, the two appended parameters, are marked 2, and every other parameter
        // is marked 1. Each default is given in plain units.
        const bool appended = juce::String(id) == ids::quality || juce::String(id) == ids::inputGain;
        ranges.push_back({id, static_cast<double>(range.start), static_cast<double>(range.end),
                          appended ? 2 : 1,
                          static_cast<double>(range.convertFrom0to1(parameter->getDefaultValue()))});
    }
    return ranges;
}

void AmberslopeAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    namespace keys = hesko::state::keys;
    // The copy already carries the seeds; the version is set on it again and the program added.
    auto copy = parameters.copyState();
    copy.setProperty(stateVersionKey, hesko::state::currentStateVersion, nullptr);
    copy.setProperty(keys::program, currentProgram.load(std::memory_order_relaxed), nullptr);
    // Zoom 0 means none chosen and is left out of the state.
    if (const int zoom = editorZoom.load(std::memory_order_relaxed); zoom != 0)
        copy.setProperty(keys::editorZoom, zoom, nullptr);
    {
        const std::lock_guard lock(compareLock);
        copy.setProperty(keys::presetName, presetName, nullptr);
        copy.setProperty(keys::presetEdited, presetEdited.load(std::memory_order_relaxed) ? 1 : 0, nullptr);
        // The slot that is not live is saved as a 'compare' child holding one 'setting' child; its
        // 'active' property says whether A or B is live.
        juce::ValueTree compare(keys::compare);
        compare.setProperty(keys::active, comparingB ? "B" : "A", nullptr);
        juce::ValueTree setting(keys::setting);
        setting.setProperty(keys::presetName, otherSetting.presetName, nullptr);
        setting.setProperty(keys::presetEdited, otherSetting.presetEdited ? 1 : 0, nullptr);
        hesko::presets::writeSetting(setting, otherSetting.values);
        compare.appendChild(setting, nullptr);
        copy.appendChild(compare, nullptr);
    }
    // If no XML can be made from the tree, destData is left unchanged.
    if (const auto xml = copy.createXml())
        copyXmlToBinary(*xml, destData);
}

void AmberslopeAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    namespace keys = hesko::state::keys;
    // All or nothing: a state that fails any check leaves parameters, seeds and tree as they are.
    const auto reading = hesko::state::readState(data, sizeInBytes, stateParameterRanges());
    // A missing program property reads as 0, Default. A program beyond the factory list refuses
    // the whole state.
    const auto program = reading.tree ? static_cast<int>(reading.tree->getProperty(keys::program, 0)) : 0;
    if (!reading.tree || program >= getNumPrograms())
    {
        // Nothing changes; the editor says why, once.
        lastRefusedStateVersion.store(reading.statedVersion, std::memory_order_relaxed);
        // A tree that was read but names an unknown program counts as unreadable; otherwise
        // readState's own reason stands.
        lastStateRefusal.store(reading.tree ? hesko::state::Refusal::unreadable : reading.refusal,
                               std::memory_order_relaxed);
        // The count is raised last, with release, so a reader that sees the new count also sees
        // the version and reason stored before it.
        stateRefusalCount.fetch_add(1, std::memory_order_release);
        return;
    }
    lastStateRefusal.store(hesko::state::Refusal::none, std::memory_order_relaxed);
    auto restored = *reading.tree;

    // The version-3 additions live here, not in the parameters' tree. A project from before them
    // compares its setting with itself, under the default program's name.
    const auto values = hesko::presets::readSetting(restored);
    const bool named = restored.hasProperty(keys::presetName);
    // Without a stored name, the setting counts as edited exactly when its EQ controls differ from
    // the defaults.
    CompareSetting active{values, named ? restored.getProperty(keys::presetName).toString() : "Default",
                          named ? static_cast<int>(restored.getProperty(keys::presetEdited, 0)) == 1
                                : !sameEqControls(values, hesko::presets::defaultValues())};
    // A project names its preset only: a factory program's name is taken as the program's.
    active.presetFromUser = !hesko::presets::isFactoryName(active.presetName);
    CompareSetting other = active;
    bool onB = false;
    // Without a compare child, B starts as a copy of A and A is live.
    if (const auto compare = restored.getChildWithName(keys::compare); compare.isValid())
    {
        // Only the first child of the compare tree is read.
        const auto setting = compare.getChild(0);
        other = {hesko::presets::readSetting(setting), setting.getProperty(keys::presetName, "").toString(),
                 static_cast<int>(setting.getProperty(keys::presetEdited, 0)) == 1};
        other.presetFromUser = !hesko::presets::isFactoryName(other.presetName);
        onB = compare.getProperty(keys::active).toString() == "B";
        // The compare child and the added properties are stripped before replaceState, so they
        // never sit in the live tree; each save writes them afresh.
        restored.removeChild(compare, nullptr);
    }
    const int zoom = static_cast<int>(restored.getProperty(keys::editorZoom, 0));
    for (const auto* key : {keys::program, keys::presetName, keys::presetEdited, keys::editorZoom})
        restored.removeProperty(key, nullptr);

    // The seeds go into the restored tree while it is still ours alone, so that a save on another
    // thread sees the whole new state or the whole old one.
    restoreOrStoreInstanceNoiseSeeds(restored);
    {
        const std::lock_guard lock(compareLock);
        otherSetting = other;
        comparingB = onB;
        presetName = active.presetName;
        presetFromUser = active.presetFromUser;
    }
    {
        const WholeSettingWrite whole(*this);
        applyingSetting.store(true, std::memory_order_relaxed);
        // replaceState runs inside a whole write, so the audio thread never takes up a mix of old
        // and new values.
        parameters.replaceState(restored);
        // Every parameter to exactly the restored value: the tree leaves alone a parameter whose plain
        // value looks unchanged, and with it an in-between value a host set (a switch at 0.9 reads on).
        const auto restoredValues = readPlainValues();
        // Every parameter is written again from the values just restored, so each reads back
        // exactly as saved.
        for (std::size_t i = 0; i < ids::all.size(); ++i)
        {
            auto* parameter = parameters.getParameter(ids::all[i]);
            parameter->setValueNotifyingHost(parameter->convertTo0to1(restoredValues[i]));
        }
        applyingSetting.store(false, std::memory_order_relaxed);
    }
    presetEdited.store(active.presetEdited, std::memory_order_relaxed);
    currentProgram.store(program, std::memory_order_relaxed);
    // A state without a zoom keeps this instance's current zoom.
    if (zoom != 0)
        editorZoom.store(zoom, std::memory_order_relaxed);
    announceParametersToLv2Host();
}

void AmberslopeAudioProcessor::announceParametersToLv2Host()
{
    // Only the LV2 wrapper gets this resend.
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
            // A stored seed wins if it fits an unsigned 32-bit value other than 0, so a restored
            // project plays with the seeds it was saved with. Zero, 5000000000 or a missing
            // property is replaced by this instance's own seed.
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
    // Mono or stereo, the same on both sides; mono in with stereo out is refused.
    return input == output &&
           (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

bool AmberslopeAudioProcessor::isDspBypassed() const noexcept
{
    // True after a failed prepare, until a prepare succeeds.
    return dspBypassed.load(std::memory_order_relaxed);
}

hesko::dsp::circuit::CircuitHealth AmberslopeAudioProcessor::getCircuitHealth() const noexcept
{
    // The path is chosen by the playing quality, readable from any thread, rather than by
    // playingPath.
    return paths[playingQuality.load(std::memory_order_relaxed) == hesko::control_profile::Quality::high ? 1
                                                                                                         : 0]
        .getEqualizer()
        .getCircuitHealth();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrappers call this for each new instance, and each construction takes the
    // next noise number.
    return new AmberslopeAudioProcessor();
}
