// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/OwnedTimer.h"

namespace hesko
{
class OwnedTimer::Ticker : public juce::Timer
{
public:
    explicit Ticker(std::shared_ptr<Shared> s) : shared(std::move(s)) {}

    // Message thread.
    void timerCallback() override
    {
        const std::lock_guard guard(shared->lock);
        if (shared->callback)
            shared->callback();
    }

private:
    std::shared_ptr<Shared> shared;
};

OwnedTimer::OwnedTimer(std::function<void()> callback)
    : shared(std::make_shared<Shared>()), ticker(std::make_unique<Ticker>(shared))
{
    shared->callback = std::move(callback);
}

OwnedTimer::~OwnedTimer()
{
    stop();
}

void OwnedTimer::start(int intervalMilliseconds)
{
    if (ticker != nullptr)
        ticker->startTimer(intervalMilliseconds);
}

void OwnedTimer::stop() noexcept
{
    if (ticker == nullptr)
        return;
    ticker->stopTimer();
    {
        // A callback under way holds the lock: this waits for it, and later ticks find nothing to call.
        const std::lock_guard guard(shared->lock);
        shared->callback = nullptr;
    }
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->isThisTheMessageThread())
    {
        ticker.reset();
        return;
    }
    // The message thread may be between picking this timer and calling it: it deletes the timer after.
    std::shared_ptr<Ticker> retired(ticker.release());
    try
    {
        juce::MessageManager::callAsync([retired] {});
    }
    catch (...)
    {
        // No memory for the message: the stopped timer stays allocated rather than risk the race.
    }
}
} // namespace hesko
