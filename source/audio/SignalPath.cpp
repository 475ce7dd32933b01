// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "audio/SignalPath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace hesko
{
namespace
{
// 20 ms at the host rate; guarded so that an absurd rate cannot overflow the count.
int trimRampLength(double hostRate) noexcept
{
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

template <typename Sample>
void replaceNonAudioInput(dsp::AudioBlockView<Sample> buffer, std::size_t channels) noexcept HESKO_NONBLOCKING
{
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        auto* samples = buffer.channel(ch);
        for (std::size_t i = 0; i < buffer.numSamples; ++i)
            if (!(std::abs(samples[i]) <= static_cast<Sample>(largestAudioSample))) // NaN fails too
                samples[i] = Sample(0);
    }
}

// A new target only when it really differs: a glide in progress is not restarted by the same value.
template <typename Smoother> void glideTo(Smoother& smoother, double gain) noexcept HESKO_NONBLOCKING
{
    if (!approximatelySameGain(gain, smoother.targetValue()))
        smoother.glideTo(gain);
}

// `length` samples of `channels` channels of `block` from `start` on, through `pointers`.
template <typename Sample>
dsp::AudioBlockView<Sample> pieceOf(dsp::AudioBlockView<Sample> block, std::size_t channels,
                                    std::size_t start, std::size_t length,
                                    std::array<Sample*, 2>& pointers) noexcept HESKO_NONBLOCKING
{
    for (std::size_t ch = 0; ch < channels; ++ch)
        pointers[ch] = block.channel(ch) + start;
    return {pointers.data(), channels, length};
}
} // namespace

void SignalPath::prepare(double hostRate, int channels, int maximumBlockSize, const DspSettings& newSetting,
                         Seeds seeds, QualityPath::Precision precision)
{
    prepared = false;
    startingOver = false;
    setting = newSetting;
    maximumPiece = std::max(maximumBlockSize, 1);
    channelCount = channels;
    preparedPrecision = precision;
    // A block of the other precision is converted into the prepared one's samples.
    const auto piece = static_cast<std::size_t>(maximumPiece);
    for (auto& channel : singleScratch)
        channel.assign(precision == QualityPath::Precision::single ? piece : 0, 0.0f);
    for (auto& channel : doubleScratch)
        channel.assign(precision == QualityPath::Precision::doublePrecision ? piece : 0, 0.0);
    for (std::size_t n = 0; n < paths.size(); ++n)
        paths[n].prepare(control_profile::oversamplings[n], hostRate, channels, maximumPiece,
                         setting.equalizer, setting.secondEqualizer, seeds.left, seeds.right, precision);
    for (std::size_t n = 0; n < paths.size(); ++n)
        processingRates[n].store(hostRate * static_cast<double>(paths[n].getOversamplingFactor()),
                                 std::memory_order_relaxed);
    playingPath = pathFor(setting.quality);
    atRest = true;
    const auto mode = wantedMode();
    playingMode.store(mode, std::memory_order_relaxed);
    for (auto& path : paths)
        path.setTwoSettings(mode != control_profile::StereoMode::stereo);
    playingQuality.store(paths[playingPath].getQuality(), std::memory_order_relaxed);
    const int latency = paths[playingPath].getLatency();
    const int reported = reportedLatencyFor(setting.quality);
    playingLatency.store(reported, std::memory_order_release);

    std::size_t longest = 0, shortest = static_cast<std::size_t>(paths[0].getLatency());
    for (const auto& path : paths)
    {
        longest = std::max(longest, static_cast<std::size_t>(path.getLatency()));
        shortest = std::min(shortest, static_cast<std::size_t>(path.getLatency()));
    }
    const double fiveMilliseconds = std::max(1.0, std::round(0.005 * hostRate));
    dryDelay.prepare(longest, fiveMilliseconds);
    dryDelay.jumpTo(static_cast<std::size_t>(latency));
    outputDelay.prepare(longest - shortest, fiveMilliseconds);
    outputDelay.jumpTo(static_cast<std::size_t>(reported - latency));
    for (auto* pieces : {&dryPiece, &matchedPiece})
        for (auto& channel : *pieces)
            channel.assign(static_cast<std::size_t>(maximumPiece), 0.0);
    matchedRunning = false;
    matchedShare = 0.0;
    matchedStep = 1.0 / std::max(1.0, std::floor(0.02 * hostRate));
    bypassMixStep = 1.0 / fiveMilliseconds;
    bypassMix = lastHostBypass ? 1.0 : 0.0;

    outputGain.reset(trimRampLength(hostRate), setting.outputGain);
    inputGain.reset(trimRampLength(hostRate), setting.inputGain);
    for (auto& gain : autoGain)
        gain.reset(trimRampLength(hostRate), 1.0);
    updateAutoGain(true);
    inputMeter.prepare(hostRate);
    outputMeter.prepare(hostRate);
    mix.reset(trimRampLength(hostRate), setting.mix);
    qualityFadeLength = static_cast<std::size_t>(fiveMilliseconds);
    qualityFadePosition = qualityFadeLength;
    quietAfterSwitch = 0;
    prepared = true;
}

void SignalPath::release() noexcept
{
    prepared = false;
    for (auto& path : paths)
        path.release();
    for (auto& rate : processingRates)
        rate.store(0.0, std::memory_order_relaxed);
}

void SignalPath::reset(const DspSettings& newSetting) noexcept
{
    startingOver = false;
    dryDelay.clear();
    outputDelay.clear();
    atRest = true;
    for (auto& path : paths)
        path.reset();
    matchedRunning = false;
    matchedShare = 0.0;
    outputGain.jumpTo(newSetting.outputGain);
    inputGain.jumpTo(newSetting.inputGain);
    mix.jumpTo(newSetting.mix);
    setting.autoGain = newSetting.autoGain;
    updateAutoGain(true);
}

void SignalPath::startOver() noexcept
{
    if (!prepared)
        return;
    reset(setting);
    startingOver = true;
}

void SignalPath::setSetting(const DspSettings& newSetting, Seeds seeds) noexcept
{
    setting = newSetting;
    // Both paths compile the setting, so that a change of Quality finds it ready.
    for (auto& path : paths)
        if (path.isPrepared())
            path.requestParameters(setting.equalizer, setting.secondEqualizer, setting.analogNoise,
                                   seeds.left, seeds.right);
    glideTo(outputGain, setting.outputGain);
    glideTo(inputGain, setting.inputGain);
    if (mix.targetValue() != setting.mix)
        mix.glideTo(setting.mix);
}

std::size_t SignalPath::pathFor(control_profile::Quality quality) const noexcept HESKO_NONBLOCKING
{
    using control_profile::Quality;
    return quality == Quality::high || (quality == Quality::automatic && offline) ? 1 : 0;
}

int SignalPath::reportedLatencyFor(control_profile::Quality quality) const noexcept HESKO_NONBLOCKING
{
    if (quality == control_profile::Quality::automatic || latencyAlwaysLongest)
        return std::max(paths[0].getLatency(), paths[1].getLatency());
    return paths[pathFor(quality)].getLatency();
}

control_profile::StereoMode SignalPath::wantedMode() const noexcept HESKO_NONBLOCKING
{
    return channelCount >= 2 ? setting.stereoMode : control_profile::StereoMode::stereo;
}

void SignalPath::updateAutoGain(bool jump) noexcept HESKO_NONBLOCKING
{
    if (!paths[playingPath].isPrepared())
        return;
    for (std::size_t channel = 0; channel < autoGain.size(); ++channel)
    {
        // A circuit's loudness is finite and within tens of dB; anything else corrects nothing.
        const double changeDb = paths[playingPath].getHeardLoudnessChangeDb(channel);
        const double correctionDb = std::isfinite(changeDb) ? std::clamp(-changeDb, -40.0, 40.0) : 0.0;
        autoGainCorrectionDb[channel].store(static_cast<float>(correctionDb), std::memory_order_relaxed);
        const double gain = setting.autoGain ? std::pow(10.0, correctionDb / 20.0) : 1.0;
        if (jump)
            autoGain[channel].jumpTo(gain);
        else
            glideTo(autoGain[channel], gain);
    }
}

std::size_t SignalPath::getOversamplingFactor() const noexcept
{
    const auto quality = playingQuality.load(std::memory_order_relaxed);
    for (const auto& path : paths)
        if (path.isPrepared() && path.getQuality() == quality)
            return path.getOversamplingFactor();
    return 1;
}

dsp::circuit::CircuitHealth SignalPath::getCircuitHealth(bool second) const noexcept
{
    const auto quality = playingQuality.load(std::memory_order_relaxed);
    const auto& path = paths[quality == control_profile::Quality::high ? 1 : 0];
    return (second ? path.getSecondEqualizer() : path.getEqualizer()).getCircuitHealth();
}

void SignalPath::process(dsp::AudioBlockView<float> buffer, std::size_t channels, bool hostBypassed,
                         bool nonRealtime) noexcept
{
    processAll(buffer, channels, hostBypassed, nonRealtime);
}

void SignalPath::process(dsp::AudioBlockView<double> buffer, std::size_t channels, bool hostBypassed,
                         bool nonRealtime) noexcept
{
    processAll(buffer, channels, hostBypassed, nonRealtime);
}

template <typename Sample>
void SignalPath::processAll(dsp::AudioBlockView<Sample> buffer, std::size_t channels, bool hostBypassed,
                            bool nonRealtime) noexcept
{
    lastHostBypass = hostBypassed;
    offline = nonRealtime;
    if (!prepared)
        return;
    if constexpr (std::is_same_v<Sample, double>)
    {
        if (preparedPrecision == QualityPath::Precision::single)
        {
            processConverted(buffer, channels, hostBypassed, nonRealtime, singleScratch);
            return;
        }
    }
    else
    {
        if (preparedPrecision == QualityPath::Precision::doublePrecision)
        {
            processConverted(buffer, channels, hostBypassed, nonRealtime, doubleScratch);
            return;
        }
    }
    // Offline every EQ compiles its newest request before the block (the one that plays and the ones
    // that may take over within it), so that a render never depends on the worker's timing.
    if (nonRealtime)
        for (auto& path : paths)
            if (path.isPrepared())
                path.compileNewestNow();
    processLive(buffer, channels, hostBypassed);
}

template <typename Sample, typename Prepared>
void SignalPath::processConverted(dsp::AudioBlockView<Sample> buffer, std::size_t channels, bool hostBypassed,
                                  bool nonRealtime, std::array<std::vector<Prepared>, 2>& scratch) noexcept
{
    const auto count = std::min<std::size_t>(buffer.numChannels, scratch.size());
    const auto longest = static_cast<std::size_t>(maximumPiece);
    for (std::size_t start = 0; start < buffer.numSamples; start += longest)
    {
        const auto length = std::min(longest, buffer.numSamples - start);
        std::array<Prepared*, 2> pointers{};
        for (std::size_t ch = 0; ch < count; ++ch)
        {
            pointers[ch] = scratch[ch].data();
            std::transform(buffer.channel(ch) + start, buffer.channel(ch) + start + length, pointers[ch],
                           [](Sample x) { return static_cast<Prepared>(x); });
        }
        processAll(dsp::AudioBlockView<Prepared>{pointers.data(), count, length}, std::min(channels, count),
                   hostBypassed, nonRealtime);
        for (std::size_t ch = 0; ch < count; ++ch)
            std::transform(pointers[ch], pointers[ch] + length, buffer.channel(ch) + start,
                           [](Prepared x) { return static_cast<Sample>(x); });
    }
}

template <typename Sample>
void SignalPath::processLive(dsp::AudioBlockView<Sample> buffer, std::size_t channels,
                             bool hostBypassed) noexcept HESKO_NONBLOCKING
{
    const auto total = buffer.numSamples;
    if (startingOver)
    {
        for (auto& path : paths)
            if (path.isPrepared())
                path.keepNewestWhileSilent();
        const auto& wanted = paths[pathFor(setting.quality)];
        if (wanted.isPrepared() && !wanted.isOnNewestRequests())
        {
            for (std::size_t ch = 0; ch < buffer.numChannels; ++ch)
                std::fill_n(buffer.channel(ch), total, Sample{});
            return;
        }
        startingOver = false;
    }
    if (atRest && total > 0)
    {
        startOnWantedPath();
        atRest = false;
    }
    paths[playingPath].beginBlock();
    if (paths[1 - playingPath].isPrepared())
        paths[1 - playingPath].keepNewestWhileSilent();

    const auto processed = std::min({channels, buffer.numChannels, std::size_t{2}});
    replaceNonAudioInput(buffer, processed);
    const auto longest = static_cast<std::size_t>(maximumPiece);
    // A change of Quality switches paths at the very sample its fade-out ends, wherever the block
    // boundaries fall: the same input and automation give the same output, in any block size.
    for (std::size_t start = 0; start < total;)
    {
        switchIfFadedOut();
        updateAutoGain(false);
        const auto length = std::min({longest, total - start, samplesUntilSwitch()});
        std::array<Sample*, 2> pointers{};
        processPiece(pieceOf(buffer, processed, start, length, pointers), hostBypassed);
        start += length;
    }
    switchIfFadedOut();
}

void SignalPath::startOnWantedPath() noexcept HESKO_NONBLOCKING
{
    const auto wanted = pathFor(setting.quality);
    if (wanted != playingPath && paths[wanted].isPrepared())
    {
        // Both paths are at rest on the current setting, as a path prepared now would be.
        playingPath = wanted;
        playingQuality.store(paths[wanted].getQuality(), std::memory_order_relaxed);
        dryDelay.jumpTo(static_cast<std::size_t>(paths[wanted].getLatency()));
    }
    // Nor is there anything to glide from: a setting that came after the preparation (an LV2 host sets
    // its ports at the first run, after the plug-in prepared on its defaults) plays from the first sample
    // as it would had it come before, as an offline render of it does: the circuits the newest compiled
    // (live, one the worker has not compiled yet follows when it is ready, as always), the mode, the
    // trims and the Mix.
    const auto mode = wantedMode();
    playingMode.store(mode, std::memory_order_relaxed);
    paths[playingPath].resumeFromRest(mode != control_profile::StereoMode::stereo);
    outputGain.jumpTo(setting.outputGain);
    inputGain.jumpTo(setting.inputGain);
    mix.jumpTo(setting.mix);
    updateAutoGain(true);
    const int reported = reportedLatencyFor(setting.quality);
    outputDelay.jumpTo(static_cast<std::size_t>(reported - paths[playingPath].getLatency()));
    playingLatency.store(reported, std::memory_order_release);
}

bool SignalPath::switchPending() const noexcept HESKO_NONBLOCKING
{
    return pathFor(setting.quality) != playingPath ||
           wantedMode() != playingMode.load(std::memory_order_relaxed);
}

void SignalPath::followOutputDelay() noexcept HESKO_NONBLOCKING
{
    const int pathLatency = paths[playingPath].getLatency();
    const auto extra = static_cast<std::size_t>(reportedLatencyFor(setting.quality) - pathLatency);
    // A longer delay waits until the line holds that much of the past (it rests while none is wanted).
    if (extra != outputDelay.delay() && (extra < outputDelay.delay() || outputDelay.holdsPast(extra)))
        outputDelay.glideTo(extra);
    playingLatency.store(pathLatency + static_cast<int>(outputDelay.delay()), std::memory_order_release);
}

std::size_t SignalPath::samplesUntilSwitch() const noexcept HESKO_NONBLOCKING
{
    // The fade-out's remaining steps, then the switch.
    if (!switchPending() || qualityFadePosition == 0)
        return std::numeric_limits<std::size_t>::max();
    return qualityFadePosition;
}

void SignalPath::switchIfFadedOut() noexcept HESKO_NONBLOCKING
{
    if (!switchPending())
    {
        followOutputDelay();
        return;
    }
    if (qualityFadePosition > 0)
        return;
    const auto mode = wantedMode();
    const bool twoSettings = mode != control_profile::StereoMode::stereo;
    matchedRunning = false; // the path starting now has cold filters
    const auto next = pathFor(setting.quality);
    // A path from rest gives only its filters' faint ringing until the input reaches its output: the
    // fade-in starts then, so that the music comes in faded rather than at once.
    quietAfterSwitch = static_cast<std::size_t>(paths[next].getLatency());
    if (next == playingPath)
    {
        playingMode.store(mode, std::memory_order_relaxed);
        // The same path in another mode: from rest, its circuits' states no longer fit the channels.
        paths[playingPath].resumeFromRest(twoSettings);
        updateAutoGain(true);
        followOutputDelay();
        return;
    }
    if (!paths[next].isPrepared())
        return;
    // The new path starts from rest on the current setting: what a path prepared now would play.
    paths[next].resumeFromRest(twoSettings);
    playingMode.store(mode, std::memory_order_relaxed);
    playingPath = next;
    updateAutoGain(true);
    playingQuality.store(paths[next].getQuality(), std::memory_order_relaxed);
    // The delayed input follows: from the old latency to the new one over the 5 ms of the fade-in.
    dryDelay.glideTo(static_cast<std::size_t>(paths[next].getLatency()));
    followOutputDelay();
}

template <typename Sample>
void SignalPath::processPiece(dsp::AudioBlockView<Sample> block, bool hostBypassed) noexcept HESKO_NONBLOCKING
{
    const auto channels = block.numChannels;
    delayDryInput(block);
    matchDryInput(block);
    measure(inputMeter, block);
    tap.write(audio::SpectrumTap::Stream::pre, {block.channels, block.numChannels, block.numSamples});
    applyInputTrim(block);
    const bool midSide =
        channels >= 2 && playingMode.load(std::memory_order_relaxed) == control_profile::StereoMode::midSide;
    if (midSide)
        for (std::size_t j = 0; j < block.numSamples; ++j)
        {
            // M = (L + R) / 2, S = (L - R) / 2; decoded as L = M + S, R = M - S.
            auto& left = block.channel(0)[j];
            auto& right = block.channel(1)[j];
            const double l = static_cast<double>(left), r = static_cast<double>(right);
            left = static_cast<Sample>(0.5 * (l + r));
            right = static_cast<Sample>(0.5 * (l - r));
        }
    paths[playingPath].process(block);
    // The largest since the editor's last look, which takes it and leaves 0.
    const auto drive = static_cast<float>(paths[playingPath].takeDriveDb());
    for (float seen = drivePeakDb.load(std::memory_order_relaxed);
         drive > seen && !drivePeakDb.compare_exchange_weak(seen, drive, std::memory_order_relaxed);)
    {
    }
    applyAutoGain(block);
    if (midSide)
        for (std::size_t j = 0; j < block.numSamples; ++j)
        {
            auto& mid = block.channel(0)[j];
            auto& side = block.channel(1)[j];
            const double m = static_cast<double>(mid), d = static_cast<double>(side);
            mid = static_cast<Sample>(m + d);
            side = static_cast<Sample>(m - d);
        }

    // One trim value per host sample, shared by both channels.
    for (std::size_t j = 0; j < block.numSamples; ++j)
    {
        const auto gain = static_cast<Sample>(outputGain.next());
        block.channel(0)[j] *= gain;
        if (channels >= 2)
            block.channel(1)[j] *= gain;
    }
    fadeForQualityChange(block);
    mixWithDelayedInput(block, hostBypassed);
    // Through the line while Auto may want it, so that it holds the past when the delay starts to glide.
    if (setting.quality == control_profile::Quality::automatic || latencyAlwaysLongest ||
        outputDelay.delay() > 0 || outputDelay.isGliding())
        outputDelay.process(block.channels, block.channels, block.numChannels, block.numSamples);
    else
        outputDelay.rest();
    measure(outputMeter, block);
    tap.write(audio::SpectrumTap::Stream::post, {block.channels, block.numChannels, block.numSamples});
}

template <typename Sample>
void SignalPath::measure(dsp::LevelMeter& meter, dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING
{
    const Sample* channels[2] = {block.channel(0), block.numChannels > 1 ? block.channel(1) : nullptr};
    meter.measure(channels, std::min<std::size_t>(block.numChannels, 2), block.numSamples);
}

template <typename Sample>
void SignalPath::applyAutoGain(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING
{
    const auto channels = std::min<std::size_t>(block.numChannels, autoGain.size());
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        auto& gain = autoGain[ch];
        // At unity, still (Auto Gain off), the samples are left exactly as they are.
        if (!gain.isGliding() && gain.value() == 1.0)
            continue;
        Sample* samples = block.channel(ch);
        for (std::size_t j = 0; j < block.numSamples; ++j)
            samples[j] = static_cast<Sample>(static_cast<double>(samples[j]) * gain.next());
    }
    if (channels == 1)
        autoGain[1].skip(static_cast<int>(block.numSamples));
}

template <typename Sample>
void SignalPath::fadeForQualityChange(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING
{
    const bool muting = switchPending();
    if (!muting && qualityFadePosition == qualityFadeLength)
        return;
    const double length = static_cast<double>(qualityFadeLength);
    for (std::size_t j = 0; j < block.numSamples; ++j)
    {
        if (muting)
            qualityFadePosition -= qualityFadePosition > 0 ? 1 : 0;
        else if (quietAfterSwitch > 0)
            --quietAfterSwitch;
        else
            qualityFadePosition += qualityFadePosition < qualityFadeLength ? 1 : 0;
        const double gain = static_cast<double>(qualityFadePosition) / length;
        for (std::size_t ch = 0; ch < block.numChannels; ++ch)
            block.channel(ch)[j] = static_cast<Sample>(static_cast<double>(block.channel(ch)[j]) * gain);
    }
}

template <typename Sample>
void SignalPath::applyInputTrim(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING
{
    // At 0 dB, still, the samples are left exactly as they are.
    if (!inputGain.isGliding() && inputGain.value() == 1.0)
        return;
    const auto channels = block.numChannels;
    for (std::size_t j = 0; j < block.numSamples; ++j)
    {
        const double gain = inputGain.next();
        for (std::size_t ch = 0; ch < channels; ++ch)
            block.channel(ch)[j] = static_cast<Sample>(static_cast<double>(block.channel(ch)[j]) * gain);
    }
}

template <typename Sample>
void SignalPath::delayDryInput(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING
{
    std::array<double*, 2> pieces{dryPiece[0].data(), dryPiece[1].data()};
    dryDelay.process(block.channels, pieces.data(), block.numChannels, block.numSamples);
}

template <typename Sample>
void SignalPath::matchDryInput(dsp::AudioBlockView<Sample> block) noexcept HESKO_NONBLOCKING
{
    auto& path = paths[playingPath];
    const bool blending = mix.isGliding() || mix.targetValue() < 1.0;
    if (!path.hasMatchedDry() || !blending)
    {
        matchedRunning = false;
        return;
    }
    if (!matchedRunning)
    {
        // Cold filters: their share rises from nothing while they settle.
        path.resetMatchedDry();
        matchedShare = 0.0;
        matchedRunning = true;
    }
    const auto channels = std::min<std::size_t>(block.numChannels, 2);
    const auto length = block.numSamples;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        const Sample* in = block.channel(ch);
        double* out = matchedPiece[ch].data();
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<double>(in[i]);
    }
    std::array<double*, 2> pointers{matchedPiece[0].data(), matchedPiece[1].data()};
    path.matchDry({pointers.data(), channels, length});
}

template <typename Sample>
void SignalPath::mixWithDelayedInput(dsp::AudioBlockView<Sample> block,
                                     bool hostBypassed) noexcept HESKO_NONBLOCKING
{
    const double target = hostBypassed ? 1.0 : 0.0;
    if (bypassMix == 0.0 && target == 0.0 && !mix.isGliding() && mix.value() == 1.0)
        return; // processed, as always
    const auto channels = std::min<std::size_t>(block.numChannels, dryPiece.size());
    for (std::size_t i = 0; i < block.numSamples; ++i)
    {
        bypassMix = hostBypassed ? std::min(1.0, bypassMix + bypassMixStep)
                                 : std::max(0.0, bypassMix - bypassMixStep);
        const double processed = mix.next();
        if (matchedRunning)
        {
            const bool restingAtZero = processed == 0.0 && !mix.isGliding();
            matchedShare = restingAtZero ? std::max(0.0, matchedShare - matchedStep)
                                         : std::min(1.0, matchedShare + matchedStep);
        }
        const double share = matchedRunning ? matchedShare : 0.0;
        for (std::size_t ch = 0; ch < channels; ++ch)
        {
            auto& sample = block.channel(ch)[i];
            // The input delayed by the latency: what the host's bypass gives, and 0 % Mix.
            const double delayed = dryPiece[ch][i];
            if (bypassMix == 1.0 || (processed == 0.0 && share == 0.0))
            {
                sample = static_cast<Sample>(delayed);
                continue;
            }
            double mixed = static_cast<double>(sample);
            if (processed < 1.0)
            {
                const double matched = matchedPiece[ch][i];
                const double dry = share > 0.0 ? delayed + (matched - delayed) * share : delayed;
                mixed = dry + (mixed - dry) * processed;
            }
            sample = static_cast<Sample>(mixed + (delayed - mixed) * bypassMix);
        }
    }
}
} // namespace hesko
