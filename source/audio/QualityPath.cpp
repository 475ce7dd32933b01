// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "QualityPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace hesko
{
namespace
{
using control_profile::Quality;

// The same channels, read only.
template <typename Sample>
dsp::AudioBlockView<const Sample> readOnly(dsp::AudioBlockView<Sample> block,
                                           std::array<const Sample*, 2>& pointers) noexcept HESKO_NONBLOCKING
{
    const auto channels = std::min<std::size_t>(block.numChannels, pointers.size());
    for (std::size_t ch = 0; ch < channels; ++ch)
        pointers[ch] = block.channel(ch);
    return {pointers.data(), channels, block.numSamples};
}
} // namespace

void QualityPath::prepare(Quality newQuality, double hostRate, int channels, int maximumBlockSize,
                          const dsp::ProgramEqParameters& equalizer,
                          const dsp::ProgramEqParameters& secondEqualizer, std::uint32_t leftSeed,
                          std::uint32_t rightSeed, Precision precision)
{
    release();
    quality = newQuality;
    const auto design = dsp::OversamplerDesign::forQuality(quality, hostRate);
    const auto channelCount = static_cast<std::size_t>(std::max(channels, 1));
    const auto blockSize = static_cast<std::size_t>(std::max(maximumBlockSize, 1));
    // Only the precision the host uses: High's buffers at 16x are most of an instance's memory.
    if (precision != Precision::doublePrecision)
        floatOversampler.prepare(design, channelCount, blockSize);
    if (precision != Precision::single)
        doubleOversampler.prepare(design, channelCount, blockSize);
    const bool doubleOnly = precision == Precision::doublePrecision;
    oversamplingFactor = doubleOnly ? doubleOversampler.getFactor() : floatOversampler.getFactor();
    // Linear-phase stages have whole latencies at their own rates, so the total is a whole number of
    // over-sampled samples; a plain delay of the rest makes it whole at the host rate. Standard's
    // all-pass delay has already made it whole.
    const double filterLatency = doubleOnly ? doubleOversampler.getLatency() : floatOversampler.getLatency();
    latency = static_cast<int>(std::ceil(filterLatency - 1e-9));
    alignDelayLength = static_cast<std::size_t>(std::lround((static_cast<double>(latency) - filterLatency) *
                                                            static_cast<double>(oversamplingFactor)));
    alignDelayLength = std::min(alignDelayLength, alignDelay[0].size());

    const double processingRate = hostRate * static_cast<double>(oversamplingFactor);
    // The replay records what the EQs are given: single precision when the host's samples are (exactly
    // those values), and one channel for the second setting's, which only ever runs one.
    const bool single = precision == Precision::single;
    passiveEq.prepare(processingRate, equalizer, {single, false});
    secondEq.prepare(processingRate, secondEqualizer, {single, true});

    const double noiseGain = std::sqrt(static_cast<double>(oversamplingFactor));
    for (auto* amplifier : {&leftAmplifier, &rightAmplifier})
    {
        amplifier->prepare(processingRate);
        amplifier->setNoiseCalibrationGain(noiseGain);
    }
    leftAmplifier.setNoiseSeed(leftSeed);
    rightAmplifier.setNoiseSeed(rightSeed);
    appliedLeftSeed = leftSeed;
    appliedRightSeed = rightSeed;

    if (quality == Quality::standard)
        dryOversampler.prepare(design, channelCount, blockSize);

    reset();
    prepared = true;
}

void QualityPath::release() noexcept
{
    prepared = false;
    passiveEq.release();
    secondEq.release();
    floatOversampler.release();
    doubleOversampler.release();
    dryOversampler.release();
    oversamplingFactor = 1;
    latency = 0;
}

void QualityPath::reset() noexcept
{
    passiveEq.reset();
    secondEq.reset();
    clearAroundTheEqualizer();
}

void QualityPath::resumeFromRest(bool two) noexcept HESKO_NONBLOCKING
{
    twoSettings = two;
    passiveEq.resumeFromRestOnNewest();
    secondEq.resumeFromRestOnNewest();
    clearAroundTheEqualizer();
}

void QualityPath::resetMatchedDry() noexcept HESKO_NONBLOCKING
{
    dryOversampler.reset();
}

void QualityPath::matchDry(dsp::AudioBlockView<double> block) noexcept HESKO_NONBLOCKING
{
    if (!dryOversampler.isPrepared())
        return;
    std::array<const double*, 2> input{};
    dryOversampler.processUp(readOnly(block, input));
    dryOversampler.processDown(block);
}

void QualityPath::clearAroundTheEqualizer() noexcept HESKO_NONBLOCKING
{
    for (auto& line : alignDelay)
        line.fill(0.0);
    leftAmplifier.reset();
    rightAmplifier.reset();
    floatOversampler.reset();
    doubleOversampler.reset();
}

void QualityPath::requestParameters(const dsp::ProgramEqParameters& equalizer,
                                    const dsp::ProgramEqParameters& secondEqualizer, bool analogNoise,
                                    std::uint32_t leftSeed, std::uint32_t rightSeed) noexcept
{
    passiveEq.requestParameters(equalizer);
    secondEq.requestParameters(secondEqualizer);
    leftAmplifier.setAnalogNoiseEnabled(analogNoise);
    rightAmplifier.setAnalogNoiseEnabled(analogNoise);
    if (leftSeed != appliedLeftSeed)
    {
        leftAmplifier.setNoiseSeed(leftSeed);
        appliedLeftSeed = leftSeed;
    }
    if (rightSeed != appliedRightSeed)
    {
        rightAmplifier.setNoiseSeed(rightSeed);
        appliedRightSeed = rightSeed;
    }
}

void QualityPath::compileNewestNow()
{
    passiveEq.compileNewestNow();
    secondEq.compileNewestNow();
}

void QualityPath::beginBlock() noexcept HESKO_NONBLOCKING
{
    passiveEq.takeNewest();
    // In Stereo the second setting is not heard, but it keeps its newest circuit, so that a change of
    // mode starts on it.
    if (twoSettings)
        secondEq.takeNewest();
    else
        secondEq.keepNewestWhileSilent();
}

void QualityPath::keepNewestWhileSilent() noexcept HESKO_NONBLOCKING
{
    passiveEq.keepNewestWhileSilent();
    secondEq.keepNewestWhileSilent();
}

void QualityPath::process(dsp::AudioBlockView<float> block) noexcept HESKO_NONBLOCKING
{
    processAt(block, floatOversampler);
}

void QualityPath::process(dsp::AudioBlockView<double> block) noexcept HESKO_NONBLOCKING
{
    processAt(block, doubleOversampler);
}

template <typename Sample>
void QualityPath::delayToWholeLatency(dsp::AudioBlockView<Sample> up) noexcept HESKO_NONBLOCKING
{
    const std::size_t delay = alignDelayLength;
    if (delay == 0)
        return;
    // The line holds the last `delay` samples, oldest first: the block moves up by that much in one go
    // and the line fills the gap (a sample loop at this rate costs High dearly).
    const auto channels = std::min<std::size_t>(up.numChannels, alignDelay.size());
    const std::size_t length = up.numSamples;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        auto& line = alignDelay[ch];
        Sample* samples = up.channel(ch);
        std::array<double, std::tuple_size_v<std::decay_t<decltype(line)>>> newest{};
        const std::size_t kept = std::min(delay, length);
        for (std::size_t k = 0; k < kept; ++k)
            newest[k] = static_cast<double>(samples[length - kept + k]);
        if (length > delay)
            std::memmove(samples + delay, samples, (length - delay) * sizeof(Sample));
        for (std::size_t k = 0; k < kept; ++k)
            samples[k] = static_cast<Sample>(line[k]);
        // What the block did not take stays in the line, ahead of the block's newest samples.
        std::copy(line.begin() + static_cast<std::ptrdiff_t>(kept),
                  line.begin() + static_cast<std::ptrdiff_t>(delay), line.begin());
        std::copy_n(newest.begin(), kept, line.begin() + static_cast<std::ptrdiff_t>(delay - kept));
    }
}

template <typename Sample>
void QualityPath::processAt(dsp::AudioBlockView<Sample> hostBlock,
                            dsp::Oversampler<Sample>& oversampler) noexcept HESKO_NONBLOCKING
{
    using Amplifier = dsp::RealtimeMakeupAmplifier;
    if (!oversampler.isPrepared())
    {
        // A precision the host said it would not use: silence rather than anything unprepared.
        for (std::size_t ch = 0; ch < hostBlock.numChannels; ++ch)
            std::fill_n(hostBlock.channel(ch), hostBlock.numSamples, Sample{});
        return;
    }
    std::array<const Sample*, 2> input{};
    const auto channels = hostBlock.numChannels;
    auto up = oversampler.processUp(readOnly(hostBlock, input));
    const auto length = up.numSamples;
    delayToWholeLatency(up);

    if (channels == 0)
    {
        oversampler.processDown(hostBlock);
        return;
    }
    Sample* left = up.channel(0);
    Sample* right = channels >= 2 ? up.channel(1) : nullptr;
    // The EQ's double results go to the amplifiers unnarrowed, a few dozen frames at a time so that
    // the amplifier pair keeps its state in registers. A mono track runs in the pair's first lane (bit
    // for bit what one lane alone gives); the idle second lane costs nothing beside it.
    constexpr std::size_t frames = 64;
    double l[frames];
    double r[frames];
    for (std::size_t start = 0; start < length; start += frames)
    {
        const auto count = std::min(frames, length - start);
        if (right == nullptr)
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                l[i] = passiveEq.processSample(static_cast<double>(left[start + i]));
                r[i] = 0.0;
            }
        }
        else if (twoSettings)
        {
            // Two circuits, each on one lane: independent chains the processor runs side by side.
            for (std::size_t i = 0; i < count; ++i)
            {
                l[i] = passiveEq.processSample(static_cast<double>(left[start + i]));
                r[i] = secondEq.processSample(static_cast<double>(right[start + i]));
            }
        }
        else
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                const auto out = passiveEq.processStereoSample(static_cast<double>(left[start + i]),
                                                               static_cast<double>(right[start + i]));
                l[i] = out.first;
                r[i] = out.second;
            }
        }
        Amplifier::processStereoBlock(leftAmplifier, rightAmplifier, l, r, count);
        for (std::size_t i = 0; i < count; ++i)
            left[start + i] = static_cast<Sample>(l[i]);
        if (right != nullptr)
            for (std::size_t i = 0; i < count; ++i)
                right[start + i] = static_cast<Sample>(r[i]);
    }

    oversampler.processDown(hostBlock);
}
} // namespace hesko
