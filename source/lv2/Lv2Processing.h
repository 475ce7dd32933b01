// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "Lv2PortBridge.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hesko::lv2
{
// The plug-in as the LV2 entry plays it. JUCE's LV2 wrapper makes the processor, restores and saves its
// state and shows its editor; the entry plays it itself, so that a run takes no lock and allocates
// nothing: a host's value is stored in its parameter and nothing more, and the parameter's listeners
// (the state's tree, the preset's edited mark, the panel) hear of it later on JUCE's message thread, or
// before a save.
class Lv2Processing
{
public:
    virtual ~Lv2Processing() = default;

    // --- audio thread ---
    // A value the host set, in the parameter's own units (`parameter` in host order).
    virtual void takeFromHost(std::size_t parameter, float value) noexcept = 0;
    // The host's enabled port (off: the host's bypass, cross-faded) and whether it renders offline.
    virtual void setPlaying(bool enabled, bool offline) noexcept = 0;
    // At most the block length the plug-in was prepared for. A missing input is silence; a missing
    // output is not written. Inputs and outputs may be the same buffers.
    virtual void process(const float* const* inputs, float* const* outputs,
                         std::uint32_t frames) noexcept = 0;
    virtual std::uint32_t latency() const noexcept = 0;
    // Whether something the ports do not show changed since the last call (the program, A and B).
    virtual bool takeStateChanged() noexcept = 0;

    // --- any thread but the audio thread ---
    // Tells the parameters' listeners now what the host set (a save must see it).
    virtual void relayHostValues() = 0;

    // Before JUCE's LV2 instance is made: no processor made earlier on this thread is taken for its.
    static void forgetProcessorsMade() noexcept;
    // JUCE's LV2 instance made its processor on this thread just now: the playing of it, reporting the
    // plug-in's own moves to `held`. Null when none was made.
    static std::unique_ptr<Lv2Processing> ofProcessorJustMade(HeldValues& held, std::uint32_t maxBlock);
};
} // namespace hesko::lv2
