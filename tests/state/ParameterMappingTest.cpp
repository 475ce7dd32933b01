// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/ParameterMapping.h"
#include "state/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace hesko;
using namespace hesko::dsp;

// Every row at its default.
PlainParameterValues defaults()
{
    // Value-initialised first, then each slot is copied from the table row at the same index, so
    // the positions follow table order.
    PlainParameterValues plain{};
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = parameters::table[i].defaultValue;
    return plain;
}

TEST(ParameterMapping, BuildsTheRequestedRecord)
{
    // NaN stands beside the huge and negative values as a choice that must fall back to the
    // default record, as an out-of-range index does.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case's plain values are the first eleven in host order (lowFrequency, lowBoost, lowAtten,
    // highBoostFrequency, highBoost, highBandwidth, highAttenFrequency, highAtten, eqIn, analogNoise,
    // outputGain), the rest 0.
    const struct
    {
        const char* name;
        PlainParameterValues plain;
        ProgramEqParameters expected;
    } cases[] = {
        {"defaults", defaults(), {}},
        {"every control moved",
         {0, 7, 3, 6, 8, 2.5f, 2, 4, 1, 0, 0},
         {LowFrequency::hz20, 7, 3, HighBoostFrequency::khz16, 8, 2.5f, HighAttenFrequency::khz20, 4}},
        {"EQ In off zeroes the amounts only",
         {3, 7, 3, 1, 8, 9, 0, 4, 0, 0, 0},
         {LowFrequency::hz100, 0, 0, HighBoostFrequency::khz4, 0, 9, HighAttenFrequency::khz5, 0}},
        {"EQ In just below half is off", {2, 7, 0, 3, 0, 5, 1, 0, 0.49f, 0, 0}, {}},
        {"choices truncate toward zero",
         {1.99f, 0, 0, 5.7f, 0, 5, 0.5f, 0, 1, 0, 0},
         {LowFrequency::hz30, 0, 0, HighBoostFrequency::khz12, 0, 5, HighAttenFrequency::khz5, 0}},
        {"out of range choices fall back", {4, 0, 0, 7, 0, 5, 3, 0, 1, 0, 0}, {}},
        {"negative choices fall back", {-1, 0, 0, -2.5f, 0, 5, -100, 0, 1, 0, 0}, {}},
        {"absurd choices fall back", {1e30f, 0, 0, -1e30f, 0, 5, nan, 0, 1, 0, 0}, {}},
    };
    // Only the equalizer record is compared, through sameParameters. An empty expected record is
    // the default one. For example, 1.99 truncates to 1 (hz30), 5.7 to 5 (khz12) and 0.5 to 0
    // (khz5). With EQ In off, the frequency choices and the bandwidth of 9 survive while the four
    // amounts become 0.
    for (const auto& c : cases)
    {
        const auto got = mapParameters(c.plain).equalizer;
        EXPECT_TRUE(sameParameters(got, c.expected)) << c.name;
    }
}

// A value of 0.5 already turns the noise on, while the EQ In case above shows 0.49 as off.
TEST(ParameterMapping, NoiseSwitchAndTrimGain)
{
    auto plain = defaults();
    EXPECT_FALSE(mapParameters(plain).analogNoise);
    plain[parameters::indexOf(parameters::analogNoise.id)] = 0.5f;
    EXPECT_TRUE(mapParameters(plain).analogNoise);

    // Decibels become gain as 10^(dB/20): 6 dB gives 10^0.3, about 1.995. At -100 dB and below the
    // gain is exactly 0, not 10^-5.
    const struct
    {
        float db;
        double gain;
    } trims[] = {{0.0f, 1.0},
                 {6.0f, std::pow(10.0, 0.3)},
                 {-12.0f, std::pow(10.0, -0.6)},
                 {-100.0f, 0.0},
                 {-150.0f, 0.0}};
    for (const auto& t : trims)
        EXPECT_DOUBLE_EQ(decibelsToGain(t.db), t.gain) << t.db;
}

// A program's level match is heard with the output trim while Auto Gain is off; with Auto Gain on the
// trim alone is (Auto Gain matches the level instead).
TEST(ParameterMapping, TheLevelMatchIsHeardOnlyWithoutAutoGain)
{
    const auto at = [](const char* id) { return hesko::parameters::indexOf(id); };
    namespace ids = hesko::parameter_ids;
    const struct
    {
        float trim, match;
        bool autoGain;
        double gainDb;
    } cases[] = {
        {0.0f, -3.0f, false, -3.0}, {0.0f, -3.0f, true, 0.0}, {-2.0f, -3.0f, false, -5.0},
        {-2.0f, -3.0f, true, -2.0}, {4.0f, 1.5f, false, 5.5}, {12.0f, 12.0f, false, 24.0},
    };
    // Without Auto Gain the gain heard is trim plus match: -2 and -3 give -5 dB, and 12 and 12
    // give 24 dB with no clamp on the sum. With Auto Gain on, only the trim is heard (-2 dB).
    for (const auto& c : cases)
    {
        auto plain = defaults();
        plain[at(ids::outputGain)] = c.trim;
        plain[at(ids::levelMatch)] = c.match;
        plain[at(ids::autoGain)] = c.autoGain ? 1.0f : 0.0f;
        // The linear gain is turned back into decibels with 20·log10 and compared within 1e-9 dB.
        EXPECT_NEAR(20.0 * std::log10(mapParameters(plain).outputGain), c.gainDb, 1e-9)
            << c.trim << " " << c.match << " " << c.autoGain;
    }
}

// The tolerance lies between one and four epsilons at 1.0. Zero matches the smallest denormal, and
// infinity matches itself but not 1e308. NaN never matches, not even itself.
TEST(ParameterMapping, ApproximatelySameGainFollowsTheSmoothersRule)
{
    const double eps = std::numeric_limits<double>::epsilon();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(approximatelySameGain(1.0, 1.0 + eps));
    EXPECT_FALSE(approximatelySameGain(1.0, 1.0 + 4 * eps));
    EXPECT_TRUE(approximatelySameGain(0.0, std::numeric_limits<double>::denorm_min()));
    EXPECT_TRUE(approximatelySameGain(inf, inf));
    EXPECT_FALSE(approximatelySameGain(inf, 1e308));
    EXPECT_FALSE(approximatelySameGain(std::nan(""), std::nan("")));
}
} // namespace
