// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "audio/SpectrumTap.h"

#include <algorithm>

namespace hesko::audio
{
static_assert((SpectrumTap::capacity & (SpectrumTap::capacity - 1)) == 0, "positions wrap by masking");

void SpectrumTap::prepare()
{
    if (ready.load(std::memory_order_relaxed))
        return;
    for (auto& ring : rings)
        ring.samples.assign(capacity, 0.0f);
    ready.store(true, std::memory_order_release);
}

void SpectrumTap::setFeeding(Stream stream, bool feed) noexcept
{
    if (feed && !ready.load(std::memory_order_acquire))
    {
        try
        {
            prepare();
        }
        catch (...)
        {
            return;
        }
    }
    feeding[index(stream)].store(feed, std::memory_order_relaxed);
}

std::size_t SpectrumTap::write(Stream stream,
                               dsp::AudioBlockView<const float> block) noexcept HESKO_NONBLOCKING
{
    return writeMean(stream, block);
}

std::size_t SpectrumTap::write(Stream stream,
                               dsp::AudioBlockView<const double> block) noexcept HESKO_NONBLOCKING
{
    return writeMean(stream, block);
}

template <typename Sample>
std::size_t SpectrumTap::writeMean(Stream stream,
                                   dsp::AudioBlockView<const Sample> block) noexcept HESKO_NONBLOCKING
{
    if (!isFeeding(stream) || !ready.load(std::memory_order_acquire) || block.numChannels == 0)
        return 0;
    auto& ring = rings[index(stream)];
    const auto start = ring.written.load(std::memory_order_relaxed);
    // Acquire: the reader is done with the places it has given back.
    const auto room = capacity - (start - ring.taken.load(std::memory_order_acquire));
    const auto count = std::min(room, block.numSamples);
    if (count < block.numSamples)
        ring.dropped.fetch_add(block.numSamples - count, std::memory_order_relaxed);
    float* const samples = ring.samples.data();
    constexpr std::size_t mask = capacity - 1;
    // The mean of the channels, so that a full-scale tone on every channel reads full scale.
    if (block.numChannels == 1)
    {
        const Sample* only = block.channel(0);
        for (std::size_t i = 0; i < count; ++i)
            samples[(start + i) & mask] = static_cast<float>(only[i]);
    }
    else if (block.numChannels == 2)
    {
        const Sample* left = block.channel(0);
        const Sample* right = block.channel(1);
        for (std::size_t i = 0; i < count; ++i)
            samples[(start + i) & mask] = static_cast<float>(Sample(0.5) * (left[i] + right[i]));
    }
    else
    {
        const Sample scale = Sample(1) / static_cast<Sample>(block.numChannels);
        for (std::size_t i = 0; i < count; ++i)
        {
            Sample sum = 0;
            for (std::size_t ch = 0; ch < block.numChannels; ++ch)
                sum += block.channel(ch)[i];
            samples[(start + i) & mask] = static_cast<float>(sum * scale);
        }
    }
    // Release: the samples are in place before the reader sees them counted.
    ring.written.store(start + count, std::memory_order_release);
    return count;
}

std::size_t SpectrumTap::available(Stream stream) const noexcept
{
    const auto& ring = rings[index(stream)];
    return ring.written.load(std::memory_order_acquire) - ring.taken.load(std::memory_order_relaxed);
}

std::size_t SpectrumTap::read(Stream stream, float* destination, std::size_t maximum) noexcept
{
    if (!ready.load(std::memory_order_acquire))
        return 0;
    auto& ring = rings[index(stream)];
    const auto start = ring.taken.load(std::memory_order_relaxed);
    const auto count = std::min(maximum, ring.written.load(std::memory_order_acquire) - start);
    constexpr std::size_t mask = capacity - 1;
    // In at most two runs: up to the end of the ring, then from its start.
    const auto first = std::min(count, capacity - (start & mask));
    std::copy_n(ring.samples.data() + (start & mask), first, destination);
    std::copy_n(ring.samples.data(), count - first, destination + first);
    // Release: done with these places before the writer may fill them again.
    ring.taken.store(start + count, std::memory_order_release);
    return count;
}

void SpectrumTap::discard(Stream stream) noexcept
{
    auto& ring = rings[index(stream)];
    ring.taken.store(ring.written.load(std::memory_order_acquire), std::memory_order_release);
}
} // namespace hesko::audio
