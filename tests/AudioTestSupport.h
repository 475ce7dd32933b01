// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/circuit/AutomationFixtures.h"
#include "dsp/circuit/PassiveCompilationWorker.h"
#include "plugin/PluginProcessor.h"
#include "state/ParameterTable.h"
#include "state/ParameterMapping.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace hesko::test
{

using Settings = std::vector<std::pair<const char*, float>>;

// The host-normalised value of a plain value of one of our parameters.
inline float normalisedValue(const char* id, float plain)
{
    static AmberslopeAudioProcessor reference;
    auto* parameter = reference.parameters.getParameter(id);
    jassert(parameter != nullptr);
    return parameter->convertTo0to1(plain);
}

inline int parameterIndex(const char* id)
{
    for (std::size_t i = 0; i < parameter_ids::all.size(); ++i)
        if (juce::String(parameter_ids::all[i]) == id)
            return static_cast<int>(i);
    jassertfalse;
    return -1;
}

// A saved state block of version `from` as this version saves the same setting back: the same bytes
// but its version number (one digit for one, so the block keeps its length).
inline juce::MemoryBlock asCurrentVersion(const juce::MemoryBlock& saved, int from)
{
    const auto bytes = static_cast<const char*>(saved.getData());
    std::string text(bytes, bytes + saved.getSize());
    const auto old = "stateVersion=\"" + std::to_string(from) + "\"";
    const auto now = "stateVersion=\"" + std::to_string(hesko::state::currentStateVersion) + "\"";
    if (const auto at = text.find(old); at != std::string::npos && old.size() == now.size())
        text.replace(at, old.size(), now);
    return juce::MemoryBlock(text.data(), text.size());
}

// Sets a parameter by ID in plain units, as a host would: through the parameter list in host order.
// Works for our processor and for the plug-in loaded through VST3 hosting alike.
inline void setPlain(juce::AudioProcessor& processor, const char* id, float plain)
{
    processor.getParameters()[parameterIndex(id)]->setValueNotifyingHost(normalisedValue(id, plain));
}

inline void applySettings(juce::AudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        setPlain(processor, id, value);
}

// The record a processor would request from its current parameters.
inline dsp::ProgramEqParameters requestedRecord(AmberslopeAudioProcessor& processor)
{
    PlainParameterValues plain{};
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = processor.parameters.getRawParameterValue(parameter_ids::all[i])->load();
    return mapParameters(plain).equalizer;
}

inline std::vector<float> tone(double rate, const std::vector<double>& frequencies, double amplitude,
                               std::size_t length)
{
    std::vector<float> x(length);
    for (std::size_t n = 0; n < length; ++n)
    {
        double v = 0.0;
        for (double f : frequencies)
            v += amplitude * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(n) / rate);
        x[n] = static_cast<float>(v);
    }
    return x;
}

// The two ways preparing can fail, each forced: no circuit compiles (an infinite rate leaves even the
// safe one singular), or the compilation thread cannot start.
enum class PrepareFailure
{
    noCircuitCompiles,
    workerCannotStart,
};

// `processor` made with RefusableWorker::access when `failure` is the worker's.
inline void prepareToFail(AmberslopeAudioProcessor& processor, PrepareFailure failure, int blockSize)
{
    if (failure == PrepareFailure::workerCannotStart)
    {
        const RefusableWorker::Refusal refusal;
        processor.prepareToPlay(48000.0, blockSize);
        return;
    }
    processor.prepareToPlay(std::numeric_limits<double>::infinity(), blockSize);
}

// Runs `input` (the same on every channel) through the processor in blocks, each through the host's
// bypass or not as `bypassed` says of its index; returns each channel.
template <typename Sample>
std::vector<std::vector<double>>
renderWithBypass(juce::AudioProcessor& processor, const std::vector<float>& input, int channels,
                 int blockSize, const std::function<bool(std::size_t)>& bypassed)
{
    std::vector<std::vector<double>> out(static_cast<std::size_t>(channels));
    juce::AudioBuffer<Sample> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    std::size_t index = 0;
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(blockSize), ++index)
    {
        const int length = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(blockSize), input.size() - start));
        buffer.setSize(channels, length, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample(ch, i, static_cast<Sample>(input[start + static_cast<std::size_t>(i)]));
        if (bypassed(index))
            processor.processBlockBypassed(buffer, midi);
        else
            processor.processBlock(buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                out[static_cast<std::size_t>(ch)].push_back(static_cast<double>(buffer.getSample(ch, i)));
    }
    return out;
}

// The same, never bypassed.
template <typename Sample>
std::vector<std::vector<double>> render(juce::AudioProcessor& processor, const std::vector<float>& input,
                                        int channels, int blockSize)
{
    return renderWithBypass<Sample>(processor, input, channels, blockSize, [](std::size_t) { return false; });
}

// Around each switch of the host's bypass (the sample it takes effect at) the output cross-fades over
// `fade` samples between `processed` and `bypassed`: it equals the one it leaves before, the one it
// enters after, and steps no further than either on its own. Returns the largest step around each.
inline std::vector<double> expectCrossFadedSwitches(const std::vector<double>& switched,
                                                    const std::vector<double>& processed,
                                                    const std::vector<double>& bypassed, std::size_t onAt,
                                                    std::size_t offAt, std::size_t fade);

// The largest sample-to-sample step of `x` in [from, to).
inline double largestStep(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double step = 0.0;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to && n < x.size(); ++n)
        step = std::max(step, std::abs(x[n] - x[n - 1]));
    return step;
}

inline std::vector<double> expectCrossFadedSwitches(const std::vector<double>& switched,
                                                    const std::vector<double>& processed,
                                                    const std::vector<double>& bypassed, std::size_t onAt,
                                                    std::size_t offAt, std::size_t fade)
{
    for (std::size_t n = 0; n < onAt; ++n)
        EXPECT_EQ(switched[n], processed[n]) << "before bypass, sample " << n;
    for (std::size_t n = onAt + fade; n < offAt; ++n)
        EXPECT_EQ(switched[n], bypassed[n]) << "bypassed, sample " << n;
    for (std::size_t n = offAt + fade; n < switched.size(); ++n)
        EXPECT_EQ(switched[n], processed[n]) << "after leaving bypass, sample " << n;
    std::vector<double> steps;
    for (const auto at : {onAt, offAt})
    {
        const auto from = at - 32, to = at + fade + 32;
        const double own = std::max(largestStep(processed, from, to), largestStep(bypassed, from, to));
        steps.push_back(largestStep(switched, from, to));
        EXPECT_LE(steps.back(), own) << "switch at sample " << at;
    }
    return steps;
}

// The largest difference between rendered channels and a recording of them kept as little-endian
// doubles, channel after channel; infinity when the recording is of another length.
inline double largestDifferenceFrom(const std::vector<std::vector<double>>& channels,
                                    const juce::MemoryBlock& recording)
{
    std::size_t count = 0;
    for (const auto& channel : channels)
        count += channel.size();
    if (recording.getSize() != count * sizeof(double))
        return std::numeric_limits<double>::infinity();
    juce::MemoryInputStream stream(recording, false);
    double worst = 0.0;
    for (const auto& channel : channels)
        for (double sample : channel)
            worst = std::max(worst, std::abs(sample - stream.readDouble()));
    return worst;
}

// The processor's delay in host samples: the phase delay of its impulse response at 1 kHz, where the
// amplifier's coupling high-passes no longer turn the phase and the over-samplers' IIR filters are
// still at their low-frequency delay (they smear an impulse, so its peak is not where the delay is).
template <typename Sample> double measureDelay(juce::AudioProcessor& processor, double rate, int blockSize)
{
    const std::size_t at = static_cast<std::size_t>(blockSize) * 20;
    std::vector<float> input(at + 8192, 0.0f);
    input[at] = 1.0f;
    const auto out =
        render<Sample>(processor, input, std::max(1, processor.getTotalNumInputChannels()), blockSize);
    const double w = 2.0 * std::numbers::pi * 1000.0 / rate;
    std::complex<double> h = 0.0;
    for (std::size_t i = at - 64; i < out[0].size(); ++i)
        h += out[0][i] * std::polar(1.0, -w * (static_cast<double>(i) - static_cast<double>(at)));
    return -std::arg(h) / w;
}

// Small-signal level in dB of each tone of a multi-tone at amplitude 0.01 per tone, settled, over one
// second of whole periods (integer-hertz tones), so the tones do not leak into each other.
inline std::vector<double> measureResponseDb(juce::AudioProcessor& processor, double rate,
                                             const std::vector<double>& frequencies, int blockSize = 512)
{
    const auto settle = static_cast<std::size_t>(rate);
    const auto window = static_cast<std::size_t>(rate);
    const auto input = tone(rate, frequencies, 0.01, settle + window);
    const auto out = render<float>(processor, input, 2, blockSize)[0];
    std::vector<double> levels;
    for (double f : frequencies)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t n = settle; n < settle + window; ++n)
            sum += out[n] * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(n) / rate);
        levels.push_back(20.0 * std::log10(2.0 * std::abs(sum) / static_cast<double>(window) / 0.01));
    }
    return levels;
}

inline std::vector<double> measureResponseDb(double rate, const Settings& settings,
                                             const std::vector<double>& frequencies)
{
    AmberslopeAudioProcessor processor;
    applySettings(processor, settings);
    processor.prepareToPlay(rate, 512);
    return measureResponseDb(processor, rate, frequencies);
}

} // namespace hesko::test
