// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterMapping.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace hesko::state
{
// The host parameters as one setting: read whole on any thread, taken whole by the audio thread once
// per block, and written whole (a program, a preset, A/B, a restored state) so that the audio thread
// never takes a mixture of the old setting and the new.
class SettingStore
{
public:
    // `parameters` holds every row of the parameter table and outlives the store.
    explicit SettingStore(juce::AudioProcessorValueTreeState& parameters);

    // Any thread: every plain value now, in host order.
    PlainParameterValues read() const noexcept;
    // Any thread: every plain value as heard, a host's modulation added (see setModulation).
    PlainParameterValues readHeard() const noexcept;
    // Audio thread: the setting into `playing` when no whole write is under way or happened while
    // reading; else `playing` keeps the last whole one.
    void takeWhole(DspSettings& playing) const noexcept;

    // Brackets the writing of a whole setting; writers on several threads may overlap.
    class WholeWrite
    {
    public:
        explicit WholeWrite(SettingStore& store) noexcept;
        ~WholeWrite();
        WholeWrite(const WholeWrite&) = delete;
        WholeWrite& operator=(const WholeWrite&) = delete;

    private:
        SettingStore& owner;
    };
    // Message thread: every parameter to `values`, each change a host gesture, as one whole write.
    void write(const PlainParameterValues& values);
    // Control thread, inside a whole write: every parameter set to its value again, so that a host
    // hears each exactly (the tree leaves alone a value that looks unchanged, and with it an
    // in-between value a host set: a switch at 0.9 reads on).
    void announceEach();
    // Whether a whole write is moving the parameters now (a move then is not the user's).
    bool isWriting() const noexcept { return writing.load(std::memory_order_relaxed) > 0; }

    // A host's modulation of the parameter at `index`, in its plain units: heard on top of its value
    // (held to its range) from the next setting the audio thread takes, without changing the value a
    // host automates, a state saves or the panel sets. Any thread; a parameter that is not modulatable
    // keeps none.
    void setModulation(std::size_t index, float amount) noexcept;
    float modulation(std::size_t index) const noexcept;
    // Any thread: whether any parameter is modulated now.
    bool isModulated() const noexcept;
    // Any thread: the value heard, the modulation added.
    float modulatedPlain(std::size_t index) const noexcept;

private:
    juce::AudioProcessorValueTreeState& parameters;
    // Read from the parameters themselves, which a host's value reaches by a store alone: the sound never
    // waits for a listener of the parameter to have heard it.
    std::array<juce::RangedAudioParameter*, parameters::count> each{};
    std::atomic<int> writers{0};
    std::atomic<std::uint64_t> generation{0};
    std::atomic<int> writing{0};
    std::array<std::atomic<float>, parameters::count> modulations{};
};
} // namespace hesko::state
