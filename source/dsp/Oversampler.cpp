// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "Oversampler.h"

#include "HalfBandDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace hesko::dsp
{
namespace
{
template <typename Sample> std::vector<Sample> narrowed(const std::vector<double>& values)
{
    return std::vector<Sample>(values.begin(), values.end());
}

// One first-order all-pass section at the lower rate, (a + z^-1) / (1 + a z^-1), in the form with one
// state and one coefficient.
template <typename Sample> inline Sample allpass(Sample a, Sample input, Sample& state) noexcept
{
    const Sample output = a * input + state;
    state = input - a * output;
    return output;
}

template <typename Sample>
inline Sample throughBranch(const Sample* coefficients, Sample* states, std::size_t count,
                            Sample input) noexcept
{
    for (std::size_t n = 0; n < count; ++n)
        input = allpass(coefficients[n], input, states[n]);
    return input;
}

// The polyphase half-band's group delay at low frequencies, in samples at its higher rate: the phase slope
// taken a little above DC, of A0(z^2) + z^-1 A1(z^2) with the coefficients as the filter runs them.
template <typename Sample>
double allpassHalfBandDelay(const std::vector<Sample>& direct, const std::vector<Sample>& delayed)
{
    constexpr double probe = 2.0 * std::numbers::pi * 1e-4;
    const std::complex<double> z2 = std::polar(1.0, -2.0 * probe);
    auto branch = [&z2](const std::vector<Sample>& coefficients)
    {
        std::complex<double> response = 1.0;
        for (const Sample a : coefficients)
            response *= (static_cast<double>(a) + z2) / (1.0 + static_cast<double>(a) * z2);
        return response;
    };
    const std::complex<double> sum = branch(direct) + std::polar(1.0, -probe) * branch(delayed);
    return -std::arg(sum) / probe;
}

// Symmetric convolution with the even taps of a half-band of 2 (count - 1) + 2 even taps: `newest` points at
// the latest sample, the history runs back from it.
template <typename Sample>
inline Sample foldedEvenTaps(const Sample* taps, std::size_t count, const Sample* newest) noexcept
{
    const std::size_t span = 2 * count - 1;
    Sample sum = 0;
    for (std::size_t j = 0; j < count; ++j)
        sum += (newest[-static_cast<std::ptrdiff_t>(j)] +
                newest[static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(span)]) *
               taps[j];
    return sum;
}

// foldedEvenTaps for `length` outputs in a row, `newest` pointing at the first one's latest sample:
// out[i * stride] = scale * foldedEvenTaps(taps, count, newest + i). Outputs are taken two registers'
// worth at a time: each lane sums its terms in the same order as foldedEvenTaps does, so the results are
// the same to the bit, but the sums run side by side instead of one long chain of dependent additions
// after another. Wider registers are used where the processor has them (chosen when the library
// loads); no multiply-add is fused, so every processor gives the same results.
template <typename Sample> using Lanes [[gnu::vector_size(32)]] = Sample;

template <typename Sample>
inline void foldedEvenTapsRun(const Sample* taps, std::size_t count, const Sample* newest, std::size_t length,
                              Sample* out, std::size_t stride, Sample scale) noexcept
{
    using V = Lanes<Sample>;
    constexpr std::size_t width = sizeof(V) / sizeof(Sample);
    const auto span = static_cast<std::ptrdiff_t>(2 * count - 1);
    std::size_t i = 0;
    for (; i + 2 * width <= length; i += 2 * width)
    {
        V first{}, second{};
        for (std::size_t j = 0; j < count; ++j)
        {
            const V tap = V{} + taps[j];
            const Sample* later = newest + i - static_cast<std::ptrdiff_t>(j);
            const Sample* earlier = newest + i + static_cast<std::ptrdiff_t>(j) - span;
            V a, b, c, d;
            std::memcpy(&a, later, sizeof a);
            std::memcpy(&b, earlier, sizeof b);
            std::memcpy(&c, later + width, sizeof c);
            std::memcpy(&d, earlier + width, sizeof d);
            first += (a + b) * tap;
            second += (c + d) * tap;
        }
        for (std::size_t k = 0; k < width; ++k)
        {
            out[(i + k) * stride] = scale * first[k];
            out[(i + width + k) * stride] = scale * second[k];
        }
    }
    for (; i < length; ++i)
        out[i * stride] = scale * foldedEvenTaps(taps, count, newest + i);
}

// Chosen at load time by an ELF indirect function: Windows' binaries have none, and take the default.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_ADDRESS__) &&        \
    !defined(__SANITIZE_THREAD__)
#define HESKO_WIDER_VECTORS [[gnu::target_clones("avx", "default")]]
#else
#define HESKO_WIDER_VECTORS
#endif

HESKO_WIDER_VECTORS void convolveRun(const float* taps, std::size_t count, const float* newest,
                                     std::size_t length, float* out, std::size_t stride, float scale) noexcept
{
    foldedEvenTapsRun(taps, count, newest, length, out, stride, scale);
}

HESKO_WIDER_VECTORS void convolveRun(const double* taps, std::size_t count, const double* newest,
                                     std::size_t length, double* out, std::size_t stride,
                                     double scale) noexcept
{
    foldedEvenTapsRun(taps, count, newest, length, out, stride, scale);
}
} // namespace

template <typename Sample>
void Oversampler<Sample>::prepare(const OversamplerDesign& design, std::size_t channels,
                                  std::size_t blockSize)
{
    release();
    const std::size_t channelCount = std::max<std::size_t>(channels, 1);
    const std::size_t maximumInput = std::max<std::size_t>(blockSize, 1);
    std::vector<Stage> newStages(std::min(design.numStages, OversamplerDesign::maxStages));

    double filterLatency = 0.0;
    std::size_t stageInput = maximumInput;
    for (std::size_t s = 0; s < newStages.size(); ++s)
    {
        auto& stage = newStages[s];
        const auto& wanted = design.stages[s];
        stage.filter = design.filter;
        stage.maximumInput = stageInput;
        if (design.filter == OversamplerDesign::Filter::polyphaseAllpass)
        {
            const auto up = half_band::designPolyphaseAllpass(wanted.upTransition, wanted.upStopbandDb);
            const auto down = half_band::designPolyphaseAllpass(wanted.downTransition, wanted.downStopbandDb);
            stage.upDirect = narrowed<Sample>(up.direct);
            stage.upDelayed = narrowed<Sample>(up.delayed);
            stage.downDirect = narrowed<Sample>(down.direct);
            stage.downDelayed = narrowed<Sample>(down.delayed);
            stage.upStates.assign(channelCount * (up.direct.size() + up.delayed.size()), Sample{0});
            stage.downStates.assign(channelCount * (down.direct.size() + down.delayed.size()), Sample{0});
            stage.downHeld.assign(channelCount, Sample{0});
        }
        else
        {
            // Even taps h[0], h[2], .. up to the centre; the odd ones are zero but the centre's 1/2.
            auto evenHalf = [](const std::vector<double>& taps)
            {
                const std::size_t centre = taps.size() / 2;
                std::vector<Sample> half;
                for (std::size_t k = 0; k < centre; k += 2)
                    half.push_back(static_cast<Sample>(taps[k]));
                return half;
            };
            const auto upTaps = half_band::designEquiripple(wanted.upTransition, wanted.upStopbandDb);
            const auto downTaps = half_band::designEquiripple(wanted.downTransition, wanted.downStopbandDb);
            stage.upTaps = evenHalf(upTaps);
            stage.downTaps = evenHalf(downTaps);
            // An even tap reaches 2 n + 1 lower-rate samples back; the centre tap, n + 1 odd samples back.
            stage.upHistoryLength = 2 * stage.upTaps.size() - 1;
            stage.downEvenHistoryLength = 2 * stage.downTaps.size() - 1;
            stage.downOddHistoryLength = stage.downTaps.size();
            stage.upHistory.assign(channelCount * (stage.upHistoryLength + stageInput), Sample{0});
            stage.downEvenHistory.assign(channelCount * (stage.downEvenHistoryLength + stageInput),
                                         Sample{0});
            stage.downOddHistory.assign(channelCount * (stage.downOddHistoryLength + stageInput), Sample{0});
        }
        stage.buffer.assign(channelCount * 2 * stageInput, Sample{0});
        stage.bufferChannels.resize(channelCount);
        for (std::size_t ch = 0; ch < channelCount; ++ch)
            stage.bufferChannels[ch] = stage.buffer.data() + ch * 2 * stageInput;
        filterLatency += stage.latency() / static_cast<double>(std::size_t{2} << s);
        stageInput *= 2;
    }

    passBuffer.assign(newStages.empty() ? channelCount * maximumInput : 0, Sample{0});
    passChannels.assign(newStages.empty() ? channelCount : 0, nullptr);
    for (std::size_t ch = 0; ch < passChannels.size(); ++ch)
        passChannels[ch] = passBuffer.data() + ch * maximumInput;

    // The fraction that makes the latency whole, taken between 0.618 and 1.618 samples, where a first-order
    // Thiran all-pass's delay stays close to flat over the audio band.
    double fraction = 0.0;
    if (design.wholeLatency)
    {
        fraction = 1.0 - (filterLatency - std::floor(filterLatency));
        if (fraction == 1.0)
            fraction = 0.0;
        else if (fraction < 0.618)
            fraction += 1.0;
    }
    fractionalDelayOn = fraction > 0.0;
    fractionalAlpha = static_cast<Sample>((1.0 - fraction) / (1.0 + fraction));
    delayInput.assign(channelCount, Sample{0});
    delayOutput.assign(channelCount, Sample{0});

    stages = std::move(newStages);
    latency = filterLatency + fraction;
    numChannels = channelCount;
    maximumBlockSize = maximumInput;
    reset();
}

template <typename Sample> void Oversampler<Sample>::release() noexcept
{
    stages.clear();
    passBuffer.clear();
    passChannels.clear();
    delayInput.clear();
    delayOutput.clear();
    fractionalDelayOn = false;
    numChannels = 0;
    maximumBlockSize = 0;
    latency = 0.0;
}

template <typename Sample> void Oversampler<Sample>::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    std::fill(passBuffer.begin(), passBuffer.end(), Sample{0});
    std::fill(delayInput.begin(), delayInput.end(), Sample{0});
    std::fill(delayOutput.begin(), delayOutput.end(), Sample{0});
}

template <typename Sample> void Oversampler<Sample>::Stage::reset() noexcept
{
    for (auto* states :
         {&upStates, &downStates, &downHeld, &upHistory, &downEvenHistory, &downOddHistory, &buffer})
        std::fill(states->begin(), states->end(), Sample{0});
}

template <typename Sample> double Oversampler<Sample>::Stage::latency() const
{
    if (filter == OversamplerDesign::Filter::polyphaseAllpass)
        return allpassHalfBandDelay(upDirect, upDelayed) + allpassHalfBandDelay(downDirect, downDelayed);
    // Linear phase: half of each filter's length less one.
    return static_cast<double>(2 * upTaps.size() - 1) + static_cast<double>(2 * downTaps.size() - 1);
}

template <typename Sample>
AudioBlockView<Sample> Oversampler<Sample>::processUp(AudioBlockView<const Sample> input) noexcept
{
    const std::size_t channels = std::min(input.numChannels, numChannels);
    const std::size_t length = std::min(input.numSamples, maximumBlockSize);
    if (stages.empty())
    {
        for (std::size_t ch = 0; ch < channels; ++ch)
            std::copy_n(input.channel(ch), length, passChannels[ch]);
        return {passChannels.data(), channels, length};
    }
    AudioBlockView<const Sample> block{input.channels, channels, length};
    for (auto& stage : stages)
    {
        stage.up(block);
        block = {stage.bufferChannels.data(), channels, block.numSamples * 2};
    }
    return {stages.back().bufferChannels.data(), channels, block.numSamples};
}

template <typename Sample> void Oversampler<Sample>::processDown(AudioBlockView<Sample> output) noexcept
{
    const std::size_t channels = std::min(output.numChannels, numChannels);
    const std::size_t length = std::min(output.numSamples, maximumBlockSize);
    if (stages.empty())
    {
        for (std::size_t ch = 0; ch < channels; ++ch)
            std::copy_n(passChannels[ch], length, output.channel(ch));
    }
    else
    {
        // Each stage filters its own buffer down into the one below it, the first into the output.
        for (std::size_t s = stages.size(); s-- > 1;)
        {
            auto& below = stages[s - 1];
            stages[s].down({below.bufferChannels.data(), channels, length << s});
        }
        stages.front().down({output.channels, channels, length});
    }

    if (!fractionalDelayOn)
        return;
    const Sample alpha = fractionalAlpha;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        Sample* samples = output.channel(ch);
        Sample x1 = delayInput[ch];
        Sample y1 = delayOutput[ch];
        for (std::size_t i = 0; i < length; ++i)
        {
            const Sample x = samples[i];
            y1 = x1 + alpha * (x - y1);
            x1 = x;
            samples[i] = y1;
        }
        delayInput[ch] = x1;
        delayOutput[ch] = y1;
    }
}

template <typename Sample> void Oversampler<Sample>::Stage::up(AudioBlockView<const Sample> input) noexcept
{
    const std::size_t length = input.numSamples;
    if (length == 0)
        return;
    for (std::size_t ch = 0; ch < input.numChannels; ++ch)
    {
        const Sample* x = input.channel(ch);
        Sample* y = bufferChannels[ch];
        if (filter == OversamplerDesign::Filter::polyphaseAllpass)
        {
            const std::size_t directCount = upDirect.size();
            const std::size_t delayedCount = upDelayed.size();
            Sample* directStates = upStates.data() + ch * (directCount + delayedCount);
            Sample* delayedStates = directStates + directCount;
            for (std::size_t i = 0; i < length; ++i)
            {
                y[2 * i] = throughBranch(upDirect.data(), directStates, directCount, x[i]);
                y[2 * i + 1] = throughBranch(upDelayed.data(), delayedStates, delayedCount, x[i]);
            }
        }
        else
        {
            // Zero-stuffed input with a gain of two: the even outputs take the even taps, the odd ones the
            // centre tap alone (1/2 of twice the sample).
            const std::size_t history = upHistoryLength;
            const std::size_t count = upTaps.size();
            Sample* work = upHistory.data() + ch * (history + maximumInput);
            std::copy_n(x, length, work + history);
            convolveRun(upTaps.data(), count, work + history, length, y, 2, Sample{2});
            for (std::size_t i = 0; i < length; ++i)
                y[2 * i + 1] = work[history + i - (count - 1)];
            std::copy_n(work + length, history, work);
        }
    }
}

template <typename Sample> void Oversampler<Sample>::Stage::down(AudioBlockView<Sample> output) noexcept
{
    const std::size_t length = output.numSamples;
    if (length == 0)
        return;
    for (std::size_t ch = 0; ch < output.numChannels; ++ch)
    {
        const Sample* u = bufferChannels[ch];
        Sample* y = output.channel(ch);
        if (filter == OversamplerDesign::Filter::polyphaseAllpass)
        {
            const std::size_t directCount = downDirect.size();
            const std::size_t delayedCount = downDelayed.size();
            Sample* directStates = downStates.data() + ch * (directCount + delayedCount);
            Sample* delayedStates = directStates + directCount;
            Sample held = downHeld[ch];
            for (std::size_t i = 0; i < length; ++i)
            {
                const Sample direct = throughBranch(downDirect.data(), directStates, directCount, u[2 * i]);
                y[i] = (held + direct) * Sample{0.5};
                held = throughBranch(downDelayed.data(), delayedStates, delayedCount, u[2 * i + 1]);
            }
            downHeld[ch] = held;
        }
        else
        {
            // Even samples through the even taps; odd ones meet only the centre tap, n + 1 samples back.
            const std::size_t evenHistory = downEvenHistoryLength;
            const std::size_t oddHistory = downOddHistoryLength;
            const std::size_t count = downTaps.size();
            Sample* even = downEvenHistory.data() + ch * (evenHistory + maximumInput);
            Sample* odd = downOddHistory.data() + ch * (oddHistory + maximumInput);
            for (std::size_t i = 0; i < length; ++i)
            {
                even[evenHistory + i] = u[2 * i];
                odd[oddHistory + i] = u[2 * i + 1];
            }
            convolveRun(downTaps.data(), count, even + evenHistory, length, y, 1, Sample{1});
            for (std::size_t i = 0; i < length; ++i)
                y[i] += odd[i] * Sample{0.5};
            std::copy_n(even + length, evenHistory, even);
            std::copy_n(odd + length, oddHistory, odd);
        }
    }
}

template class Oversampler<float>;
template class Oversampler<double>;
} // namespace hesko::dsp
