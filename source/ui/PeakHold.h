// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <algorithm>
#include <cmath>

// A meter's peak line: up to a new peak at once, held there for 1.5 s, then falling at 20 dB a second
// to the foot of the scale. It is told how much time passed rather than reading a clock, so it falls
// alike at any display rate and in tests.
class PeakHold
{
public:
    static constexpr float floorDb = -60.0f;
    static constexpr double holdSeconds = 1.5;
    static constexpr double fallDbPerSecond = 20.0;

    // `peakDb`: the largest level since the previous update (-inf for silence); `elapsedSeconds`: the time
    // since that update. The time passes first, then the peak lands on the line as it has fallen; a peak
    // that reaches the line starts the hold again.
    void update(float peakDb, double elapsedSeconds) noexcept
    {
        if (elapsedSeconds > 0.0)
        {
            // Only the part of the step beyond the hold falls.
            const double fallingBefore = std::max(0.0, heldSeconds - holdSeconds);
            heldSeconds += elapsedSeconds;
            const double falling = std::max(0.0, heldSeconds - holdSeconds) - fallingBefore;
            lineDb = std::max(floorDb, lineDb - static_cast<float>(fallDbPerSecond * falling));
        }
        if (std::isfinite(peakDb) && peakDb >= lineDb)
        {
            lineDb = peakDb;
            heldSeconds = 0.0;
        }
    }

    // Where the line stands, never below the floor.
    float levelDb() const noexcept { return lineDb; }

    void reset() noexcept { *this = {}; }

private:
    float lineDb = floorDb;
    double heldSeconds = 0.0;
};
