// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/SessionSetting.h"
#include "state/FactoryPresets.h"

#include <gtest/gtest.h>

namespace
{
using hesko::state::SessionSetting;

hesko::PlainParameterValues withLowBoost(float amount)
{
    auto values = hesko::presets::defaultValues();
    values[hesko::presets::indexOf("lowBoost")] = amount;
    return values;
}

// What a session writes into a state comes back whole from it, and leaves only the controls behind.
TEST(SessionSetting, WhatItWritesComesBackAndLeavesTheControls)
{
    SessionSetting written;
    written.recalling("mine", true);
    written.copyToOther(withLowBoost(3.0f));
    written.recalling("Vocal: air", false);
    written.markEdited();
    written.setProgram(7);
    written.setZoom(150);
    written.swap(withLowBoost(5.0f)); // B plays "mine"; A holds the edited "Vocal: air"

    juce::ValueTree state("HeskoParameters");
    written.writeTo(state);
    SessionSetting read;
    read.readFrom(state, withLowBoost(3.0f));
    EXPECT_EQ(state.getNumProperties(), 0) << "only the controls remain";
    EXPECT_EQ(state.getNumChildren(), 0);
    EXPECT_EQ(read.getMark().name, "mine");
    EXPECT_TRUE(read.getMark().user);
    EXPECT_EQ(read.getProgram(), 7);
    EXPECT_EQ(read.getZoom(), 150);
    EXPECT_TRUE(read.isComparingB());
    EXPECT_EQ(read.getOtherValues(), withLowBoost(5.0f));
    const auto back = read.swap(withLowBoost(3.0f));
    EXPECT_EQ(back.mark.name, "Vocal: air");
    EXPECT_TRUE(back.mark.edited);
    EXPECT_FALSE(back.mark.user);
}

// A state from before the mark was kept compares its setting with itself under "Default", edited when
// the setting is not Default's in a control a program sets.
TEST(SessionSetting, AnOlderStateComparesItsSettingWithItself)
{
    const struct
    {
        hesko::PlainParameterValues values;
        bool edited;
    } cases[] = {{hesko::presets::defaultValues(), false}, {withLowBoost(2.0f), true}};
    for (const auto& c : cases)
    {
        juce::ValueTree state("HeskoParameters");
        SessionSetting read;
        read.readFrom(state, c.values);
        EXPECT_EQ(read.getMark().name, "Default");
        EXPECT_FALSE(read.getMark().user);
        EXPECT_EQ(read.getMark().edited, c.edited);
        EXPECT_FALSE(read.isComparingB());
        EXPECT_EQ(read.getOtherValues(), c.values);
    }
}
} // namespace
