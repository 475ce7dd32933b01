// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "clap/ClapParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
namespace parameters = hesko::parameters;
using hesko::clap::heldToRange;
using hesko::clap::writeText;

// A host's value is held to the control's range, a switch's at its nearest position, and what is no
// number is the default.
TEST(ClapParameters, AHostsValueIsHeldToTheRangeAndASwitchToAPosition)
{
    const auto& lowFrequency = parameters::row("lowFrequency");
    const auto& outputGain = parameters::row("outputGain");
    const struct
    {
        const parameters::Parameter* row;
        double value, held;
    } cases[] = {
        {&outputGain, 30.0, 12.0},
        {&outputGain, -30.0, -12.0},
        {&outputGain, 1.234, 1.234},
        {&lowFrequency, 1.4, 1.0},
        {&lowFrequency, 1.6, 2.0},
        {&lowFrequency, -5.0, 0.0},
        {&lowFrequency, 99.0, lowFrequency.maximum},
        {&outputGain, std::numeric_limits<double>::quiet_NaN(), outputGain.defaultValue},
        {&outputGain, std::numeric_limits<double>::infinity(), outputGain.defaultValue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(heldToRange(*c.row, c.value), c.held) << c.row->id << " " << c.value;
}

// A host's text field may be short: the text is cut, never inside a character.
TEST(ClapParameters, ATextCutToTheHostsRoomEndsOnACharacter)
{
    const auto& outputGain = parameters::row("outputGain"); // "−3.0 dB": the minus sign is three bytes
    char display[16];
    ASSERT_TRUE(writeText(outputGain, -3.0, display, sizeof display));
    EXPECT_EQ(std::string(display), "\xE2\x88\x92"
                                    "3.0 dB");
    EXPECT_FALSE(writeText(outputGain, -3.0, display, 3)) << "no room for the minus sign";
    ASSERT_TRUE(writeText(outputGain, -3.0, display, 5));
    EXPECT_EQ(std::string(display), "\xE2\x88\x92"
                                    "3");
    EXPECT_FALSE(writeText(outputGain, -3.0, display, 0));
}
} // namespace
