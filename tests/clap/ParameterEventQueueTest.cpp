// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "clap/ParameterEventQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
using hesko::clap::ParameterEventQueue;
using Kind = ParameterEventQueue::Kind;

TEST(ParameterEventQueue, EventsComeOutInOrderAndAFullQueueRefusesRatherThanOverwrites)
{
    auto queue = std::make_unique<ParameterEventQueue>();
    EXPECT_FALSE(queue->peek().has_value());
    for (std::uint32_t i = 0; i < ParameterEventQueue::capacity; ++i)
        ASSERT_TRUE(queue->push({Kind::value, i, static_cast<double>(i)}));
    EXPECT_FALSE(queue->push({Kind::gestureEnd, 99, 0.0}));
    // An event the host did not take stays first.
    EXPECT_EQ(queue->peek()->id, 0u);
    EXPECT_EQ(queue->peek()->id, 0u);
    for (std::uint32_t i = 0; i < ParameterEventQueue::capacity; ++i)
    {
        const auto next = queue->peek();
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(next->id, i);
        EXPECT_EQ(next->value, static_cast<double>(i));
        queue->pop();
    }
    EXPECT_FALSE(queue->peek().has_value());
    EXPECT_TRUE(queue->push({Kind::gestureBegin, 3, 0.0}));
    EXPECT_EQ(queue->peek()->kind, Kind::gestureBegin);
}

// One thread writes while another reads, as the main thread and the audio thread do: every event
// arrives once, in order, whole.
TEST(ParameterEventQueue, AWriterAndAReaderOnTwoThreadsPassEveryEventInOrder)
{
    auto queue = std::make_unique<ParameterEventQueue>();
    constexpr std::uint32_t total = 20000;
    std::thread writer(
        [&]
        {
            for (std::uint32_t i = 0; i < total;)
                if (queue->push({Kind::value, i, static_cast<double>(i) * 0.5}))
                    ++i;
        });
    std::uint32_t expected = 0;
    while (expected < total)
        if (const auto next = queue->peek())
        {
            ASSERT_EQ(next->id, expected);
            ASSERT_EQ(next->value, static_cast<double>(expected) * 0.5);
            queue->pop();
            ++expected;
        }
    writer.join();
    EXPECT_FALSE(queue->peek().has_value());
}
} // namespace
