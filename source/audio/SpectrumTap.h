// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/AudioBlockView.h"
#include "dsp/Realtime.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

namespace hesko::audio
{
// What the panel's analyser hears: the path's input (where the input meter reads, before the input
// trim) and its output, each as the mean of its channels at the host rate, handed from the audio thread
// to the analyser through one lock-free ring per stream (one writer, one reader). The analyser is a
// display: when a ring is full the newest samples are dropped, the audio thread never waits.
class SpectrumTap
{
public:
    enum class Stream : std::size_t
    {
        pre = 0,
        post = 1
    };
    // Over 170 ms at 192 kHz, over 0.7 s at 44.1 kHz: room for a display that falls a few frames behind.
    static constexpr std::size_t capacity = std::size_t{1} << 15;

    // The reader's thread: the rings, once (an instance whose analyser never opens holds none, 256 KB
    // less). Never reallocated afterwards, so that the audio thread may already be writing while a
    // later call runs. Throws when memory cannot be had.
    void prepare();
    bool isPrepared() const noexcept { return ready.load(std::memory_order_acquire); }

    // The reader's thread (the analyser): which streams the audio thread feeds. Off, it writes nothing.
    // Feeding on prepares the rings first; if memory cannot be had the stream stays unfed.
    void setFeeding(Stream stream, bool feed) noexcept;
    bool isFeeding(Stream stream) const noexcept
    {
        return feeding[index(stream)].load(std::memory_order_relaxed);
    }

    // Audio thread: the mean of `block`'s channels, in order, if `stream` is fed; what does not fit is
    // dropped. Returns the samples written.
    std::size_t write(Stream stream, dsp::AudioBlockView<const float> block) noexcept HESKO_NONBLOCKING;
    std::size_t write(Stream stream, dsp::AudioBlockView<const double> block) noexcept HESKO_NONBLOCKING;

    // The one reader: up to `maximum` of the oldest samples waiting, into `destination`; returns how many.
    std::size_t read(Stream stream, float* destination, std::size_t maximum) noexcept;
    // The one reader: samples waiting now (more may arrive at once).
    std::size_t available(Stream stream) const noexcept;
    // The one reader: everything waiting thrown away (stale once the display has been away).
    void discard(Stream stream) noexcept;
    // Any thread: samples dropped for want of room since preparing, per stream.
    std::size_t droppedSamples(Stream stream) const noexcept
    {
        return rings[index(stream)].dropped.load(std::memory_order_relaxed);
    }

private:
    static constexpr std::size_t index(Stream stream) noexcept { return static_cast<std::size_t>(stream); }
    template <typename Sample>
    std::size_t writeMean(Stream stream, dsp::AudioBlockView<const Sample> block) noexcept HESKO_NONBLOCKING;

    struct Ring
    {
        std::vector<float> samples;
        // Counts of samples ever written and read; only their difference and their value modulo the
        // capacity matter, so they may wrap.
        std::atomic<std::size_t> written{0}, taken{0};
        std::atomic<std::size_t> dropped{0};
    };
    std::array<Ring, 2> rings;
    std::array<std::atomic<bool>, 2> feeding{};
    std::atomic<bool> ready{false};
};
} // namespace hesko::audio
