// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "QualityPath.h"

#include <algorithm>
#include <cmath>

namespace hesko
{
namespace
{
using control_profile::Quality;

// 4x below 88.2 kHz, 2x below 176.4 kHz, none above: the DSP runs at 176.4 kHz or more.
constexpr double highQualityProcessingRate = 700000.0;
constexpr float highQualityFirstTransition = 0.045f;
constexpr float highQualityStopbandDb = -120.0f;

std::size_t oversamplingStagesFor(double hostRate) noexcept
{
    if (hostRate < 88200.0)
        return 2;
    if (hostRate < 176400.0)
        return 1;
    return 0;
}

// High quality: the valve stage's harmonics fold back far less at a higher rate, where its own
// 85-150 kHz low-passes act on them, and linear-phase filters keep the top octave's phase a pure
// delay. Stages until the DSP runs at 700 kHz or more (16x at 44.1/48 kHz).
std::size_t highQualityStagesFor(double hostRate) noexcept
{
    std::size_t stages = 0;
    for (double rate = hostRate; rate < highQualityProcessingRate && stages < 4; rate *= 2.0)
        ++stages;
    return stages;
}

template <typename Sample>
std::unique_ptr<juce::dsp::Oversampling<Sample>> makeOversampler(int channels, Quality quality,
                                                                 double hostRate)
{
    using Oversampling = juce::dsp::Oversampling<Sample>;
    const auto channelCount = static_cast<std::size_t>(std::max(channels, 1));
    if (quality == Quality::standard)
        return std::make_unique<Oversampling>(channelCount, oversamplingStagesFor(hostRate),
                                              Oversampling::filterHalfBandPolyphaseIIR, true, true);
    auto oversampler = std::make_unique<Oversampling>(channelCount);
    const auto stages = highQualityStagesFor(hostRate);
    for (std::size_t n = 0; n < stages; ++n)
    {
        // The first stage, next to the host rate, keeps the audio band to 20 kHz at 44.1 kHz; the
        // later ones have octaves of room. Images and folded products are pushed far below the noise.
        const float width = n == 0 ? highQualityFirstTransition : 0.2f;
        oversampler->addOversamplingStage(Oversampling::filterHalfBandFIREquiripple, width,
                                          highQualityStopbandDb, width, highQualityStopbandDb);
    }
    if (stages == 0)
        oversampler->addDummyOversamplingStage();
    // Not the framework's fractional delay (an all-pass that bends the top octave's phase): the latency
    // is made whole by a few samples of plain delay at the over-sampled rate instead.
    oversampler->setUsingIntegerLatency(false);
    return oversampler;
}
} // namespace

void QualityPath::prepare(Quality newQuality, double hostRate, int channels, int maximumBlockSize,
                          const dsp::ProgramEqParameters& equalizer,
                          const dsp::ProgramEqParameters& secondEqualizer, std::uint32_t leftSeed,
                          std::uint32_t rightSeed)
{
    release();
    quality = newQuality;
    auto floatSampler = makeOversampler<float>(channels, quality, hostRate);
    auto doubleSampler = makeOversampler<double>(channels, quality, hostRate);
    const auto blockSize = static_cast<std::size_t>(std::max(maximumBlockSize, 1));
    floatSampler->initProcessing(blockSize);
    doubleSampler->initProcessing(blockSize);
    floatSampler->reset();
    doubleSampler->reset();
    oversamplingFactor = floatSampler->getOversamplingFactor();
    // Linear-phase stages have whole latencies at their own rates, so the total is a whole number of
    // over-sampled samples; a plain delay of the rest makes it whole at the host rate.
    const double filterLatency = floatSampler->getLatencyInSamples();
    latency = static_cast<int>(std::ceil(filterLatency - 1e-9));
    alignDelayLength = static_cast<std::size_t>(std::lround((static_cast<double>(latency) - filterLatency) *
                                                            static_cast<double>(oversamplingFactor)));
    alignDelayLength = std::min(alignDelayLength, alignDelay[0].size());

    const double processingRate = hostRate * static_cast<double>(oversamplingFactor);
    passiveEq.prepare(processingRate, equalizer);
    secondEq.prepare(processingRate, secondEqualizer);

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
    {
        auto drySampler = makeOversampler<double>(channels, quality, hostRate);
        drySampler->initProcessing(blockSize);
        drySampler->reset();
        dryOversampler = std::move(drySampler);
    }

    floatOversampler = std::move(floatSampler);
    doubleOversampler = std::move(doubleSampler);
    reset();
}

void QualityPath::release() noexcept
{
    passiveEq.release();
    secondEq.release();
    floatOversampler.reset();
    doubleOversampler.reset();
    dryOversampler.reset();
    oversamplingFactor = 1;
    latency = 0;
}

void QualityPath::reset() noexcept
{
    passiveEq.reset();
    secondEq.reset();
    clearAroundTheEqualizer();
}

void QualityPath::resumeFromRest(bool nonRealtime, bool two) noexcept
{
    twoSettings = two;
    passiveEq.resumeFromRest(nonRealtime);
    secondEq.resumeFromRest(nonRealtime);
    clearAroundTheEqualizer();
}

void QualityPath::resetMatchedDry() noexcept
{
    if (dryOversampler != nullptr)
        dryOversampler->reset();
}

void QualityPath::matchDry(juce::dsp::AudioBlock<double> block) noexcept
{
    if (dryOversampler == nullptr)
        return;
    dryOversampler->processSamplesUp(juce::dsp::AudioBlock<const double>(block));
    dryOversampler->processSamplesDown(block);
}

void QualityPath::clearAroundTheEqualizer() noexcept
{
    for (auto& line : alignDelay)
        line.fill(0.0);
    alignDelayPosition = 0;
    leftAmplifier.reset();
    rightAmplifier.reset();
    if (floatOversampler != nullptr)
        floatOversampler->reset();
    if (doubleOversampler != nullptr)
        doubleOversampler->reset();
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

void QualityPath::beginBlock(bool nonRealtime)
{
    passiveEq.beginBlock(nonRealtime);
    // In Stereo the second setting is not heard, but it keeps its newest circuit, so that a change of
    // mode starts on it.
    if (twoSettings)
        secondEq.beginBlock(nonRealtime);
    else
        secondEq.keepNewestWhileSilent();
}

void QualityPath::keepNewestWhileSilent() noexcept
{
    passiveEq.keepNewestWhileSilent();
    secondEq.keepNewestWhileSilent();
}

void QualityPath::process(juce::dsp::AudioBlock<float> block) noexcept
{
    processAt(block, *floatOversampler);
}

void QualityPath::process(juce::dsp::AudioBlock<double> block) noexcept
{
    processAt(block, *doubleOversampler);
}

template <typename Sample> void QualityPath::delayToWholeLatency(juce::dsp::AudioBlock<Sample>& up) noexcept
{
    if (alignDelayLength == 0)
        return;
    const auto channels = std::min<std::size_t>(up.getNumChannels(), alignDelay.size());
    std::size_t position = alignDelayPosition;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        auto& line = alignDelay[ch];
        Sample* samples = up.getChannelPointer(ch);
        position = alignDelayPosition;
        for (std::size_t i = 0; i < up.getNumSamples(); ++i)
        {
            const double delayed = line[position];
            line[position] = static_cast<double>(samples[i]);
            samples[i] = static_cast<Sample>(delayed);
            if (++position == alignDelayLength)
                position = 0;
        }
    }
    alignDelayPosition = position;
}

template <typename Sample>
void QualityPath::processAt(juce::dsp::AudioBlock<Sample> block,
                            juce::dsp::Oversampling<Sample>& oversampler) noexcept
{
    using Amplifier = dsp::RealtimeMakeupAmplifier;
    const auto channels = block.getNumChannels();
    auto up = oversampler.processSamplesUp(juce::dsp::AudioBlock<const Sample>(block));
    const auto length = up.getNumSamples();
    delayToWholeLatency(up);

    if (channels == 0)
    {
        oversampler.processSamplesDown(block);
        return;
    }
    Sample* left = up.getChannelPointer(0);
    Sample* right = channels >= 2 ? up.getChannelPointer(1) : nullptr;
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

    oversampler.processSamplesDown(block);
}
} // namespace hesko
