// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "dsp/PinkNoiseLoudness.h"
#include "../LoudnessMeter.h"
#include "circuit/PassiveEqFixtures.h"
#include "dsp/circuit/FrequencyResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>
#include <vector>

namespace
{
using hesko::dsp::PinkNoiseLoudness;
using namespace hesko::dsp;
using hesko::test::record;

// The standard's own check: a 997 Hz sine at full scale reads -3.01 LKFS, which its -0.691 dB offset
// makes up from the K-weighting's +0.691 dB at that frequency; the high-pass all but removes the
// lowest octave and the shelf adds about 4 dB at the top.
TEST(PinkNoiseLoudness, TheKWeightingHasTheStandardsShape)
{
    const auto db = [](double f) { return 20.0 * std::log10(PinkNoiseLoudness::kWeighting(f)); };
    EXPECT_NEAR(db(997.0), 0.691, 0.01);
    EXPECT_LT(db(20.0), -10.0);
    EXPECT_NEAR(db(10000.0), 4.0, 0.1);
    EXPECT_NEAR(PinkNoiseLoudness::changeDb([](double) { return 1.0; }), 0.0, 1e-12);
    EXPECT_NEAR(PinkNoiseLoudness::changeDb([](double) { return 2.0; }), 20.0 * std::log10(2.0), 1e-9);
}

// Against a measurement in time: a pink multi-tone through the passive EQ at 48 kHz, K-weighted by the
// standard's two biquads run in time; the change in K-weighted power matches the figure worked out from
// the network's exact response.
TEST(PinkNoiseLoudness, MatchesTheChangeMeasuredThroughTheNetwork)
{
    using LF = LowFrequency;
    using HBF = HighBoostFrequency;
    using HAF = HighAttenFrequency;
    const ProgramEqParameters settings[] = {
        record(LF::hz60, 5, 0, HBF::khz4, 3, 3, HAF::khz20, 0),
        record(LF::hz30, 0, 0, HBF::khz12, 6, 8, HAF::khz20, 0),
        record(LF::hz100, 3, 5, HBF::khz3, 2, 4, HAF::khz5, 6),
    };
    constexpr double rate = 48000.0;
    const std::size_t settle = 48000;
    const auto input = hesko::test::pinkMultiTone(settle + 4 * 48000);
    const auto kWeightedPower = [&](const std::vector<double>& x)
    { return hesko::test::kWeightedMeanSquare(x, settle); };
    const double inputPower = kWeightedPower(input);
    for (const auto& p : settings)
    {
        SCOPED_TRACE(hesko::test::describe(p));
        auto eq = hesko::test::preparedEq(rate, p);
        std::vector<double> output(input.size());
        for (std::size_t n = 0; n < input.size(); ++n)
            output[n] = eq.processSample(input[n]);
        const double measured = 10.0 * std::log10(kWeightedPower(output) / inputPower);
        const double worked = PinkNoiseLoudness::changeDb(
            [&](double f) {
                return std::abs(hesko::dsp::circuit::frequencyResponse(eq.getCircuit(), f)) /
                       eq.getInsertionGain();
            });
        EXPECT_NEAR(worked, measured, 0.15);
        std::cout << hesko::test::describe(p) << ": " << worked << " dB worked out, " << measured
                  << " dB measured\n";
        EXPECT_GT(std::abs(measured), 0.5) << "a setting that changes the loudness";
    }
}
} // namespace
