// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "audio/SignalPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
                         Seeds seeds)
{
    prepared = false;
    setting = newSetting;
    maximumPiece = std::max(maximumBlockSize, 1);
    channelCount = channels;
    for (std::size_t n = 0; n < paths.size(); ++n)
        paths[n].prepare(control_profile::qualities[n].value, hostRate, channels, maximumPiece,
                         setting.equalizer, setting.secondEqualizer, seeds.left, seeds.right);
    for (std::size_t n = 0; n < paths.size(); ++n)
        processingRates[n].store(hostRate * static_cast<double>(paths[n].getOversamplingFactor()),
                                 std::memory_order_relaxed);
    playingPath = setting.quality == control_profile::Quality::high ? 1 : 0;
    const auto mode = wantedMode();
    playingMode.store(mode, std::memory_order_relaxed);
    for (auto& path : paths)
        path.setTwoSettings(mode != control_profile::StereoMode::stereo);
    playingQuality.store(paths[playingPath].getQuality(), std::memory_order_relaxed);
    const int latency = paths[playingPath].getLatency();
    playingLatency.store(latency, std::memory_order_release);

    std::size_t longest = 0;
    for (const auto& path : paths)
        longest = std::max(longest, static_cast<std::size_t>(path.getLatency()));
    for (auto& line : dryDelay)
        line.assign(longest + 1, 0.0);
    dryDelayPosition = 0;
    dryLatency = dryPreviousLatency = static_cast<std::size_t>(latency);
    dryGlide = 1.0;
    for (auto* pieces : {&dryPiece, &matchedPiece})
        for (auto& channel : *pieces)
            channel.assign(static_cast<std::size_t>(maximumPiece), 0.0);
    matchedRunning = false;
    matchedShare = 0.0;
    matchedStep = 1.0 / std::max(1.0, std::floor(0.02 * hostRate));
    const double fiveMilliseconds = std::max(1.0, std::round(0.005 * hostRate));
    bypassMixStep = 1.0 / fiveMilliseconds;
    dryGlideStep = 1.0 / fiveMilliseconds;
    bypassMix = lastHostBypass ? 1.0 : 0.0;

    outputGain.reset(trimRampLength(hostRate), setting.outputGain);
    inputGain.reset(trimRampLength(hostRate), setting.inputGain);
    for (auto& gain : autoGain)
        gain.reset(trimRampLength(hostRate), 1.0);
    updateAutoGain(true);
    inputMeter.prepare(hostRate);
    tap.prepare();
    outputMeter.prepare(hostRate);
    mix.reset(trimRampLength(hostRate), setting.mix);
    qualityFadeLength = static_cast<std::size_t>(fiveMilliseconds);
    qualityFadePosition = qualityFadeLength;
    started = false;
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
    for (auto& line : dryDelay)
        std::fill(line.begin(), line.end(), 0.0);
    for (auto& path : paths)
        path.reset();
    matchedRunning = false;
    matchedShare = 0.0;
    outputGain.jumpTo(newSetting.outputGain);
    inputGain.jumpTo(newSetting.inputGain);
    mix.jumpTo(newSetting.mix);
    setting.autoGain = newSetting.autoGain;
    updateAutoGain(true);
    started = false;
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
    if (!prepared)
        return;
    // Offline every EQ compiles its newest request before the block (the one that plays and the ones
    // that may take over within it), so that a render never depends on the worker's timing.
    if (nonRealtime)
        for (auto& path : paths)
            if (path.isPrepared())
                path.compileNewestNow();
    if (!started)
        startOnCurrentSetting();
    processLive(buffer, channels, hostBypassed);
}

void SignalPath::startOnCurrentSetting() noexcept HESKO_NONBLOCKING
{
    // Nothing has played yet, so there is nothing to glide or fade from: a setting that came after the
    // preparation (an LV2 host sets its ports at the first run, after the plug-in prepared on its
    // defaults) plays from the first sample as it would had it come before, as an offline render of it
    // does. (Live, a circuit the worker has not compiled yet follows when it is ready, as always.)
    started = true;
    qualityFadePosition = 0;
    switchIfFadedOut();
    qualityFadePosition = qualityFadeLength;
    paths[playingPath].resumeFromRest(playingMode.load(std::memory_order_relaxed) !=
                                      control_profile::StereoMode::stereo);
    dryPreviousLatency = dryLatency;
    dryGlide = 1.0;
    outputGain.jumpTo(setting.outputGain);
    inputGain.jumpTo(setting.inputGain);
    mix.jumpTo(setting.mix);
    updateAutoGain(true);
}

template <typename Sample>
void SignalPath::processLive(dsp::AudioBlockView<Sample> buffer, std::size_t channels,
                             bool hostBypassed) noexcept HESKO_NONBLOCKING
{
    paths[playingPath].beginBlock();
    if (paths[1 - playingPath].isPrepared())
        paths[1 - playingPath].keepNewestWhileSilent();

    const auto processed = std::min({channels, buffer.numChannels, std::size_t{2}});
    replaceNonAudioInput(buffer, processed);
    const auto total = buffer.numSamples;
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

bool SignalPath::switchPending() const noexcept HESKO_NONBLOCKING
{
    return setting.quality != paths[playingPath].getQuality() ||
           wantedMode() != playingMode.load(std::memory_order_relaxed);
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
    if (qualityFadePosition > 0 || !switchPending())
        return;
    const auto mode = wantedMode();
    const bool twoSettings = mode != control_profile::StereoMode::stereo;
    matchedRunning = false; // the path starting now has cold filters
    if (setting.quality == paths[playingPath].getQuality())
    {
        playingMode.store(mode, std::memory_order_relaxed);
        // The same path in another mode: from rest, its circuits' states no longer fit the channels.
        paths[playingPath].resumeFromRest(twoSettings);
        updateAutoGain(true);
        return;
    }
    const auto next = 1 - playingPath;
    if (!paths[next].isPrepared())
        return;
    // The new path starts from rest on the current setting: what a path prepared now would play.
    paths[next].resumeFromRest(twoSettings);
    playingMode.store(mode, std::memory_order_relaxed);
    playingPath = next;
    updateAutoGain(true);
    playingQuality.store(paths[next].getQuality(), std::memory_order_relaxed);
    playingLatency.store(paths[next].getLatency(), std::memory_order_release);
    // The delayed input follows: from the old latency to the new one over the 5 ms of the fade-in.
    dryPreviousLatency = dryLatency;
    dryLatency = static_cast<std::size_t>(paths[next].getLatency());
    dryGlide = dryPreviousLatency == dryLatency ? 1.0 : 0.0;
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
    const auto length = block.numSamples;
    const auto channels = std::min<std::size_t>(block.numChannels, dryDelay.size());
    const auto size = dryDelay[0].size();
    std::size_t position = dryDelayPosition;
    double glide = dryGlide;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        const Sample* in = block.channel(ch);
        double* out = dryPiece[ch].data();
        auto& line = dryDelay[ch];
        position = dryDelayPosition;
        glide = dryGlide;
        for (std::size_t i = 0; i < length; ++i)
        {
            line[position] = static_cast<double>(in[i]);
            const double now = line[(position + size - dryLatency) % size];
            if (glide < 1.0)
            {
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
    const auto channels = std::min<std::size_t>(block.numChannels, dryDelay.size());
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
