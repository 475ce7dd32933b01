// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// The response view's plot: frequency on a log axis left to right, level in dB bottom to top, inside
// `area` (component coordinates). Everything drawn in the plot (grid, curves, the analyser behind
// them, the pointer's read-out) maps through one of these, so they line up at every size.
struct PlotAxes
{
    juce::Rectangle<float> area;
    double lowestHz = 20.0, highestHz = 20000.0;
    float topDb = 12.0f, bottomDb = -12.0f;

    float xOf(double hz) const noexcept
    {
        const double position = std::log(hz / lowestHz) / std::log(highestHz / lowestHz);
        return area.getX() + static_cast<float>(position) * area.getWidth();
    }
    double hzAt(float x) const noexcept
    {
        const double position = (x - area.getX()) / static_cast<double>(area.getWidth());
        return lowestHz * std::pow(highestHz / lowestHz, position);
    }
    float yOf(float db) const noexcept
    {
        return area.getY() + (topDb - db) / (topDb - bottomDb) * area.getHeight();
    }
    float dbAt(float y) const noexcept
    {
        return topDb - (y - area.getY()) / area.getHeight() * (topDb - bottomDb);
    }
};
