// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>

namespace hesko::state
{
// The instance's two analog-noise seeds: drawn once per instance in the process, saved with the project
// and restored from it, so that a reloaded project hisses exactly as before. Written by a state
// restore, read by the audio thread at the start of every block.
class InstanceSeeds
{
public:
    // The seeds of the process's `instanceNumber`th instance (counting from 1).
    explicit InstanceSeeds(std::uint64_t instanceNumber) noexcept;

    std::uint32_t left() const noexcept { return leftSeed.load(std::memory_order_relaxed); }
    std::uint32_t right() const noexcept { return rightSeed.load(std::memory_order_relaxed); }

    // Control thread: the seeds from `tree` where it holds valid ones (1 to 2^32 - 1), else the
    // instance's own written into `tree`.
    void restoreOrStore(juce::ValueTree& tree);
    // Control thread: the seeds the process's `instanceNumber`th instance would draw, for an instance
    // that becomes a new one (a duplicate).
    void renew(std::uint64_t instanceNumber) noexcept;
    // `tree` without seeds: a preset's, which an instance loads keeping its own.
    static void forget(juce::ValueTree& tree);

private:
    std::atomic<std::uint32_t> leftSeed{1};
    std::atomic<std::uint32_t> rightSeed{1};
};
} // namespace hesko::state
