// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "dsp/ValveTransferTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using hesko::dsp::ValveTransferTable;

// The spline against the loop solved to rounding, densely over its whole range, for the loop gains of
// the stage's rates (7 x c85 from 22.05 kHz x 4 to 768 kHz) and loads (75 ohm to 100 kohm).
TEST(ValveTransferTable, TheSplineFollowsTheLoopsSolutionOverItsRange)
{
    for (double loopGain :
         {7.0 * 0.9976, 7.0 * 0.9516, 7.0 * 0.7506, 7.0 * 0.5, 0.65 * 7.0 * 0.5, 1.08 * 7.0})
    {
        SCOPED_TRACE(loopGain);
        ValveTransferTable table;
        table.prepare(loopGain);
        double worstValue = 0.0, worstSlope = 0.0;
        constexpr int points = 20000;
        for (int i = 0; i <= points; ++i)
        {
            const double z = table.lowest() + (table.highest() - table.lowest()) * i / points;
            const auto spline = table.evaluate(z);
            const auto exact = table.solve(z);
            worstValue = std::max(worstValue, std::abs(spline.y - exact.y));
            worstSlope = std::max(worstSlope, std::abs(spline.slope - exact.slope));
            // The solution is the loop's: y = F(e) with e = z - B y.
            ASSERT_NEAR(ValveTransferTable::curve(z - loopGain * exact.y), exact.y, 1e-13) << z;
        }
        EXPECT_LE(worstValue, 2e-9);
        EXPECT_LE(worstSlope, 5e-8);
        // The range reaches the outputs +-2.1, and a little past; 0 gives exactly 0.
        EXPECT_LE(table.solve(table.lowest()).y, -ValveTransferTable::yLimit);
        EXPECT_GE(table.solve(table.highest()).y, ValveTransferTable::yLimit);
        EXPECT_GT(table.solve(table.lowest()).y, -ValveTransferTable::yLimit - 0.05);
        EXPECT_LT(table.solve(table.highest()).y, ValveTransferTable::yLimit + 0.05);
        EXPECT_EQ(table.evaluate(0.0).y, 0.0);
    }
}

// Outside its range, or given a NaN, the spline reads its end intervals and never past the table.
TEST(ValveTransferTable, ArgumentsOutsideTheRangeStayInsideTheTable)
{
    ValveTransferTable table;
    table.prepare(7.0);
    for (double z : {-1e300, -1e9, table.lowest() - 1.0, table.highest() + 1.0, 1e9, 1e300,
                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()})
    {
        const auto value = table.evaluate(z);
        EXPECT_TRUE(std::isfinite(value.y)) << z;
        EXPECT_TRUE(std::isfinite(value.slope)) << z;
    }
}
} // namespace
