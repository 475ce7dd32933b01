// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <cstddef>

namespace hesko::dsp
{
// Non-owning view of a block of audio: one pointer per channel, each to `numSamples` samples. `Sample`
// may be const for a block that is only read.
template <typename Sample> struct AudioBlockView
{
    Sample* const* channels = nullptr;
    std::size_t numChannels = 0;
    std::size_t numSamples = 0;

    Sample* channel(std::size_t index) const noexcept { return channels[index]; }
};
} // namespace hesko::dsp
