// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/InstanceSeeds.h"

#include "dsp/NoiseSeeds.h"

namespace hesko::state
{
namespace
{
// These keys hold the seeds in the saved state. Renaming them would make restoreOrStore miss the
// seeds of existing projects and write fresh ones instead.
const juce::Identifier leftKey("leftNoiseSeed"), rightKey("rightNoiseSeed");
}

InstanceSeeds::InstanceSeeds(std::uint64_t instanceNumber) noexcept
{
    renew(instanceNumber);
}

void InstanceSeeds::renew(std::uint64_t instanceNumber) noexcept
{
    const auto seeds = dsp::NoiseSeeds::forInstance(instanceNumber);
    leftSeed.store(seeds.left, std::memory_order_relaxed);
    // Each seed is stored separately with relaxed order, so a block that starts between these two
    // stores sees the new left seed together with the old right seed.
    rightSeed.store(seeds.right, std::memory_order_relaxed);
}

void InstanceSeeds::forget(juce::ValueTree& tree)
{
    // The null undo manager keeps the removal out of any undo history.
    tree.removeProperty(leftKey, nullptr);
    tree.removeProperty(rightKey, nullptr);
}

void InstanceSeeds::restoreOrStore(juce::ValueTree& tree)
{
    const auto restoreOrStoreOne = [&tree](const juce::Identifier& key, std::atomic<std::uint32_t>& seed)
    {
        if (tree.hasProperty(key))
        {
            const auto stored = static_cast<juce::int64>(tree.getProperty(key));
            // Zero, negative or too-large values count as absent. A stored 0 falls through, and
            // the instance's current seed overwrites it.
            if (stored >= 1 && stored <= 4294967295LL)
            {
                seed.store(static_cast<std::uint32_t>(stored), std::memory_order_relaxed);
                return;
            }
        }
        // The seed is written as int64 because a 32-bit signed int cannot hold seeds above 2^31 -
        // 1.
        tree.setProperty(key, static_cast<juce::int64>(seed.load(std::memory_order_relaxed)), nullptr);
    };
    // The two keys are handled independently, so a tree with only a valid left seed keeps it and
    // gains the instance's right seed.
    restoreOrStoreOne(leftKey, leftSeed);
    restoreOrStoreOne(rightKey, rightSeed);
}
} // namespace hesko::state
