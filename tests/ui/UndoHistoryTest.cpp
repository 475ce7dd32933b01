// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/UndoHistory.h"

#include <gtest/gtest.h>

namespace
{
// A state whose first control is the whole story: commands set it, Undo puts it back.
struct Counter
{
    UndoHistory::State now;
    UndoHistory history{[this] { return now; }, [this](const UndoHistory::State& state) { now = state; }, 150};
    void set(float value) { history.perform("Set", [this, value] { now.setting.values[0] = value; }); }
    float value() const { return now.setting.values[0]; }
};

TEST(UndoHistory, UndoAndRedoWalkTheStepsBothWays)
{
    Counter c;
    EXPECT_FALSE(c.history.canUndo());
    for (const float v : {1.0f, 2.0f, 3.0f})
        c.set(v);
    EXPECT_TRUE(c.history.undo());
    EXPECT_TRUE(c.history.undo());
    EXPECT_EQ(c.value(), 1.0f);
    EXPECT_TRUE(c.history.redo());
    EXPECT_EQ(c.value(), 2.0f);
    // A new step drops what could be redone.
    c.set(7.0f);
    EXPECT_FALSE(c.history.canRedo());
    EXPECT_FALSE(c.history.redo());
    EXPECT_TRUE(c.history.undo());
    EXPECT_EQ(c.value(), 2.0f);
}

TEST(UndoHistory, ACommandThatChangesNothingIsNoStep)
{
    Counter c;
    c.set(0.0f);
    EXPECT_FALSE(c.history.canUndo());
    c.history.perform("Nothing", [] {});
    EXPECT_FALSE(c.history.canUndo());
}

TEST(UndoHistory, KeepsItsLimitOfStepsDroppingTheOldest)
{
    Counter c;
    for (int i = 1; i <= 400; ++i)
        c.set(static_cast<float>(i));
    int undone = 0;
    while (c.history.undo())
        ++undone;
    EXPECT_EQ(undone, 150);
    EXPECT_EQ(c.value(), 250.0f);
}

TEST(UndoHistory, ACommandRunWhileAStateIsPutBackIsPartOfIt)
{
    UndoHistory::State now;
    UndoHistory* self = nullptr;
    UndoHistory history{[&] { return now; },
                        [&](const UndoHistory::State& state)
                        {
                            // Putting back the frames' selection runs the selector's own command.
                            self->perform("L/R", [&] { now.showsSecond = state.showsSecond; });
                            now.setting = state.setting;
                        }};
    self = &history;
    history.perform("L/R", [&] { now.showsSecond = true; });
    ASSERT_TRUE(history.undo());
    EXPECT_FALSE(now.showsSecond);
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.canRedo());
}
} // namespace
