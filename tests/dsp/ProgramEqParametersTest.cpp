// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "dsp/ProgramEqParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using hesko::dsp::HighAttenFrequency;
using hesko::dsp::HighBoostFrequency;
using hesko::dsp::isValidParameters;
using hesko::dsp::LowFrequency;
using hesko::dsp::ProgramEqParameters;
using hesko::dsp::sameParameters;

// Non-finite amounts every amount field must reject.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A case changes a default record and states whether it should then be valid; generated amount
// cases carry a null name.
struct ValidityCase
{
    const char* name;
    std::function<void(ProgramEqParameters&)> change;
    bool valid;
};

// Each amount field is tried with the same values: the rule is the same for all five.
std::vector<ValidityCase> validityCases()
{
    // Switch values come from casting plain integers, so each switch is tried at its highest
    // accepted index, one past it, and -1.
    std::vector<ValidityCase> cases{
        {"default record", [](auto&) {}, true},
        {"lowFrequency 3 (100 Hz)", [](auto& p) { p.lowFrequency = LowFrequency(3); }, true},
        {"lowFrequency 4", [](auto& p) { p.lowFrequency = LowFrequency(4); }, false},
        {"lowFrequency -1", [](auto& p) { p.lowFrequency = LowFrequency(-1); }, false},
        {"highBoostFrequency 6 (16 kHz)", [](auto& p) { p.highBoostFrequency = HighBoostFrequency(6); },
         true},
        {"highBoostFrequency 7", [](auto& p) { p.highBoostFrequency = HighBoostFrequency(7); }, false},
        {"highBoostFrequency -1", [](auto& p) { p.highBoostFrequency = HighBoostFrequency(-1); }, false},
        {"highAttenFrequency 2 (20 kHz)", [](auto& p) { p.highAttenFrequency = HighAttenFrequency(2); },
         true},
        {"highAttenFrequency 3", [](auto& p) { p.highAttenFrequency = HighAttenFrequency(3); }, false},
        {"highAttenFrequency -1", [](auto& p) { p.highAttenFrequency = HighAttenFrequency(-1); }, false},
    };

    // Pointers to members let one loop set each of the five amount fields in turn.
    const struct
    {
        const char* field;
        float ProgramEqParameters::*member;
    } amounts[] = {{"lowBoost", &ProgramEqParameters::lowBoost},
                   {"lowAtten", &ProgramEqParameters::lowAtten},
                   {"highBoost", &ProgramEqParameters::highBoost},
                   {"highBandwidth", &ProgramEqParameters::highBandwidth},
                   {"highAtten", &ProgramEqParameters::highAtten}};
    // The accepted range is 0 to 10 inclusive with no tolerance: -0.0 and the smallest subnormal
    // pass, while the next float above 10 and -1e-30 fail.
    const struct
    {
        const char* label;
        float value;
        bool valid;
    } values[] = {{"0", 0.0f, true},
                  {"-0.0", -0.0f, true},
                  {"smallest subnormal", std::numeric_limits<float>::denorm_min(), true},
                  {"10", 10.0f, true},
                  {"next float above 10", std::nextafter(10.0f, 20.0f), false},
                  {"-1e-30", -1e-30f, false},
                  {"-1", -1.0f, false},
                  {"+inf", inf, false},
                  {"-inf", -inf, false},
                  {"NaN", nan, false}};
    // Five fields by ten values add 50 cases after the ten named ones; the lambda captures the
    // member pointer and value by copy because the local tables end when this function returns.
    for (const auto& amount : amounts)
        for (const auto& value : values)
            cases.push_back({nullptr, [member = amount.member, v = value.value](auto& p) { p.*member = v; },
                             value.valid});
    return cases;
}

TEST(ProgramEqParameters, ValidityFollowsTheSwitchTablesAndTheDialRange)
{
    const auto cases = validityCases();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        ProgramEqParameters p;
        cases[i].change(p);
        // Generated cases have no name, so the index is what identifies a failing one.
        EXPECT_EQ(isValidParameters(p), cases[i].valid)
            << "case " << i << (cases[i].name ? std::string(": ") + cases[i].name : std::string());
    }
}

TEST(ProgramEqParameters, OneBadFieldInvalidatesAnOtherwiseGoodRecord)
{
    ProgramEqParameters p;
    // Every other field holds an accepted value, 10 being the top of the range, so only the NaN
    // can make the record invalid.
    p.lowBoost = 10.0f;
    p.highBoost = 4.0f;
    p.highAtten = nan;
    EXPECT_FALSE(isValidParameters(p));
}

TEST(ProgramEqParameters, SamenessComparesFloatsByValue)
{
    ProgramEqParameters a;
    ProgramEqParameters b;
    a.lowBoost = 0.0f;
    // 0.0 and -0.0 differ in their bits but compare equal as floats.
    b.lowBoost = -0.0f;
    EXPECT_TRUE(sameParameters(a, b)) << "0.0 and -0.0 are the same setting";

    b.highBandwidth = 5.01f;
    EXPECT_FALSE(sameParameters(a, b));

    ProgramEqParameters withNan;
    withNan.highAtten = nan;
    // Comparing a record with itself shows the comparison is by float value, where NaN never
    // equals anything, rather than by bits.
    EXPECT_FALSE(sameParameters(withNan, withNan)) << "a NaN field never compares equal, even to itself";

    ProgramEqParameters otherSwitch;
    // Only the switch differs from the default record, so this checks that switches are compared
    // as well as amounts.
    otherSwitch.highAttenFrequency = HighAttenFrequency::khz20;
    EXPECT_FALSE(sameParameters(ProgramEqParameters{}, otherSwitch));
}

// The default record is where the panel's controls start (the parameter table reads it): a record the
// circuit model accepts, with every boost and attenuation at zero, so that a fresh instance is flat
// whatever its switches say (RealtimePassiveEq's tests hear that it is).
TEST(ProgramEqParameters, TheDefaultRecordIsValidWithEveryAmountAtZero)
{
    const ProgramEqParameters defaults;
    // The default record must pass the same check the circuit model's parameters go through.
    EXPECT_TRUE(isValidParameters(defaults));
    for (const float amount : {defaults.lowBoost, defaults.lowAtten, defaults.highBoost, defaults.highAtten})
        EXPECT_EQ(amount, 0.0f);
}

} // namespace
