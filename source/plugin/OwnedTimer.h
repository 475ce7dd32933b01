// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

namespace hesko
{
// A message-thread timer that its owner may stop from any thread: once stop() returns, no callback
// runs and none will start. (A plain juce::Timer stopped on another thread may still be inside its
// callback, and hosts destroy plug-ins on their own threads.)
class OwnedTimer
{
public:
    explicit OwnedTimer(std::function<void()> callback);
    ~OwnedTimer();
    OwnedTimer(const OwnedTimer&) = delete;
    OwnedTimer& operator=(const OwnedTimer&) = delete;

    void start(int intervalMilliseconds);
    // Waits for a callback that is running; the timer object itself goes to the message thread, which
    // deletes it after any tick already under way there.
    void stop() noexcept;

private:
    struct Shared
    {
        std::mutex lock;
        std::function<void()> callback; // empty once stopped
    };
    class Ticker;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<Ticker> ticker;
};
} // namespace hesko
