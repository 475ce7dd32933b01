// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "audio/SignalPath.h"

#include <vector>

namespace hesko::testing
{
// One block of per-channel sample vectors through `path`, in place, as a host hands it over.
template <typename Sample>
void processBlock(SignalPath& path, std::vector<std::vector<Sample>>& channels, bool bypassed, bool nonRealtime)
{
    std::vector<Sample*> pointers;
    for (auto& channel : channels)
        pointers.push_back(channel.data());
    path.process(dsp::AudioBlockView<Sample>{pointers.data(), pointers.size(), channels.front().size()},
                 pointers.size(), bypassed, nonRealtime);
}
} // namespace hesko::testing
