// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "lv2/Lv2Processing.h"

#include "plugin/OwnedTimer.h"
#include "plugin/PluginProcessor.h"
#include "state/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace hesko::lv2
{
namespace
{
// The relay's turn: each host value reaches the listeners within this, and the panel follows on its own
// timer anyway.
constexpr int relayMilliseconds = 20;

// The instance relaying host values on this thread: its listener hears those moves too, and they are
// not the plug-in's own to report back to the host.
thread_local const void* relaying = nullptr;

class JuceLv2Processing final : public Lv2Processing, private juce::AudioProcessorListener
{
public:
    JuceLv2Processing(AmberslopeAudioProcessor& made, HeldValues& heldIn, std::uint32_t maxBlock)
        : processor(made), held(heldIn)
    {
        const auto& all = processor.getParameters();
        for (std::size_t p = 0; p < parameterPortCount; ++p)
            for (int index = 0; index < all.size(); ++index)
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(all[index]);
                    ranged != nullptr && ranged->paramID == parameter_ids::all[p] &&
                    static_cast<std::size_t>(index) < hostOrder.size())
                {
                    parameters[p] = ranged;
                    hostOrder[static_cast<std::size_t>(index)] = p;
                }
        const int channels =
            std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        scratch.setSize(channels, static_cast<int>(maxBlock));
        processor.addListener(this);
        relay.start(relayMilliseconds);
    }

    ~JuceLv2Processing() override
    {
        relay.stop();
        processor.removeListener(this);
    }

    bool complete() const
    {
        return std::find(parameters.begin(), parameters.end(), nullptr) == parameters.end();
    }

    void takeFromHost(std::size_t parameter, float value) noexcept override
    {
        static_assert(parameterPortCount <= 64, "a bit per parameter");
        if (parameter >= parameterPortCount)
            return;
        auto* target = parameters[parameter];
        const float normalised = target->convertTo0to1(value);
        if (target->getValue() == normalised)
            return;
        target->setValue(normalised);
        toRelay.fetch_or(std::uint64_t{1} << parameter, std::memory_order_release);
    }

    void setPlaying(bool enabledIn, bool offline) noexcept override
    {
        enabled = enabledIn;
        if (offline != processor.isNonRealtime())
            processor.setNonRealtime(offline);
    }

    void process(const float* const* inputs, float* const* outputs, std::uint32_t frames) noexcept override
    {
        const int n = static_cast<int>(
            std::min<std::uint32_t>(frames, static_cast<std::uint32_t>(scratch.getNumSamples())));
        const int ins = processor.getTotalNumInputChannels();
        for (int ch = 0; ch < scratch.getNumChannels(); ++ch)
        {
            if (ch < ins && inputs[ch] != nullptr)
                scratch.copyFrom(ch, 0, inputs[ch], n);
            else
                scratch.clear(ch, 0, n);
        }
        // A view of the first n frames: the channels' pointers, held in the buffer itself.
        juce::AudioBuffer<float> block(scratch.getArrayOfWritePointers(), scratch.getNumChannels(), n);
        if (enabled)
            processor.processBlock(block, noMidi);
        else
            processor.processBlockBypassed(block, noMidi);
        for (int ch = 0; ch < processor.getTotalNumOutputChannels(); ++ch)
            if (outputs[ch] != nullptr)
                std::copy_n(block.getReadPointer(ch), n, outputs[ch]);
    }

    std::uint32_t latency() const noexcept override
    {
        return static_cast<std::uint32_t>(std::max(0, processor.getLatencySamples()));
    }

    bool takeStateChanged() noexcept override
    {
        return stateChanged.exchange(false, std::memory_order_acq_rel);
    }

    void relayHostValues() override
    {
        // A save waits for a relay under way on another thread: it must see every value relayed.
        const std::lock_guard relayingNow(relayLock);
        auto pending = toRelay.exchange(0, std::memory_order_acq_rel);
        if (pending == 0)
            return;
        const auto* previous = relaying;
        relaying = this;
        for (std::size_t p = 0; pending != 0; ++p, pending >>= 1)
            if ((pending & 1) != 0)
                parameters[p]->sendValueChangedMessageToListeners(parameters[p]->getValue());
        relaying = previous;
    }

private:
    // The plug-in's own moves (its panel, a program, a restored state), on the thread that made them.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalised) override
    {
        if (relaying == this || index < 0 || static_cast<std::size_t>(index) >= hostOrder.size())
            return;
        const auto p = hostOrder[static_cast<std::size_t>(index)];
        if (p < parameterPortCount)
            held.reportedByPlugin(p, parameters[p]->convertFrom0to1(normalised));
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            stateChanged.store(true, std::memory_order_release);
    }

    AmberslopeAudioProcessor& processor;
    HeldValues& held;
    std::array<juce::RangedAudioParameter*, parameterPortCount> parameters{};
    std::array<std::size_t, parameterPortCount> hostOrder = []
    {
        std::array<std::size_t, parameterPortCount> none{};
        none.fill(parameterPortCount);
        return none;
    }();
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer noMidi;
    bool enabled = true; // audio thread
    std::atomic<std::uint64_t> toRelay{0};
    std::mutex relayLock; // never taken on the audio thread
    std::atomic<bool> stateChanged{false};
    OwnedTimer relay{[this] { relayHostValues(); }};
};
} // namespace

void Lv2Processing::forgetProcessorsMade() noexcept
{
    AmberslopeAudioProcessor::takeMadeOnThisThread();
}

std::unique_ptr<Lv2Processing> Lv2Processing::ofProcessorJustMade(HeldValues& held, std::uint32_t maxBlock)
{
    auto* made = AmberslopeAudioProcessor::takeMadeOnThisThread();
    if (made == nullptr)
        return nullptr;
    auto playing = std::make_unique<JuceLv2Processing>(*made, held, maxBlock);
    if (!playing->complete())
        return nullptr;
    return playing;
}
} // namespace hesko::lv2
