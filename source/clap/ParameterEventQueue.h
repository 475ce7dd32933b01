// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace hesko::clap
{
// What the plug-in tells its CLAP host of its own parameter moves (the editor's knobs, a preset), in
// order: a gesture's begin, the values, its end. One writer (the main thread, serialised by its owner)
// and one reader (the audio thread in a block, or the main thread's flush when not processing): fixed
// room, no allocation, no lock.
class ParameterEventQueue
{
public:
    enum class Kind : std::uint8_t
    {
        gestureBegin,
        value,
        gestureEnd,
    };
    struct Event
    {
        Kind kind = Kind::value;
        std::uint32_t id = 0;
        double value = 0.0; // plain, for a value
    };

    static constexpr std::size_t capacity = 1024;

    // Writer. False when full (the event is lost; the owner has the host read every value again).
    bool push(const Event& event) noexcept
    {
        const auto tail = writeIndex.load(std::memory_order_relaxed);
        if (tail - readIndex.load(std::memory_order_acquire) == capacity)
            return false;
        slots[tail % capacity] = event;
        writeIndex.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Reader: the oldest event, left in place until pop().
    std::optional<Event> peek() const noexcept
    {
        const auto head = readIndex.load(std::memory_order_relaxed);
        if (head == writeIndex.load(std::memory_order_acquire))
            return std::nullopt;
        return slots[head % capacity];
    }

    // Reader: drops the oldest event (after peek() gave one).
    void pop() noexcept
    {
        readIndex.store(readIndex.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

private:
    std::array<Event, capacity> slots{};
    std::atomic<std::size_t> writeIndex{0};
    std::atomic<std::size_t> readIndex{0};
};
} // namespace hesko::clap
