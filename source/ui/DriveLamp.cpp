// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/DriveLamp.h"

#include <algorithm>
#include <cmath>

namespace
{
using Colour = juce::Colour;

const Colour bezel(0xff151817), glass(0xff2a2118), amber(0xffffb23f), red(0xffe5402b);

juce::String tooltipFor(double driveDb)
{
    return "Valve drive: " + juce::String(driveDb, 2) + " dB";
}
} // namespace

DriveLamp::Glow DriveLamp::glowFor(double driveDb) noexcept
{
    Glow result;
    // The negated test also sends NaN to the dark glow, along with anything below darkBelowDb.
    if (!(driveDb >= darkBelowDb))
        return result;
    // Brightness is logarithmic from darkBelowDb (0) to fullAtDb (1), capped at 1. At 0.1 dB it is
    // log(10)/log(50) ≈ 0.59.
    result.brightness =
        static_cast<float>(std::min(1.0, std::log(driveDb / darkBelowDb) / std::log(fullAtDb / darkBelowDb)));
    // Redness is linear from fullAtDb to redAtDb, clamped to 0-1: 1.0 dB gives (1.0 − 0.5)/1.0 =
    // 0.5.
    result.redness = static_cast<float>(std::clamp((driveDb - fullAtDb) / (redAtDb - fullAtDb), 0.0, 1.0));
    return result;
}

DriveLamp::DriveLamp()
{
    setComponentID("driveLamp");
    setTitle("Valve drive");
    setTooltip(tooltipFor(0.0));
}

void DriveLamp::show(double driveDb, double elapsedSeconds)
{
    // Peak-hold with a linear fall: the shown value drops by fallDbPerSecond × elapsed, but a
    // higher reading takes over at once. Negative elapsed time counts as none, and a non-finite
    // reading counts as 0. E.g. shown 2.0 dB, 0.05 s later, reading 0.3: max(0, 1.5, 0.3) = 1.5.
    const double fallen = shown - fallDbPerSecond * std::max(0.0, elapsedSeconds);
    const double reading = std::isfinite(driveDb) ? driveDb : 0.0;
    const double next = std::max({0.0, fallen, reading});
    if (next == shown)
        return;
    shown = next;
    setTooltip(tooltipFor(shown));
    // The tooltip follows every change, but a repaint is needed only when the glow differs. The
    // glow stays the same while the drive is below darkBelowDb or at or above redAtDb.
    const auto nextGlow = glowFor(shown);
    if (nextGlow.brightness != glow.brightness || nextGlow.redness != glow.redness)
    {
        glow = nextGlow;
        repaint();
    }
}

void DriveLamp::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float size = std::min(bounds.getWidth(), bounds.getHeight());
    // A square ring centred in the bounds, inset half a pixel so its 1 px outline isn't clipped.
    // The lens sits inside it, inset by 12 % of the size but never less than 1.5 px.
    const auto ring = juce::Rectangle<float>(size, size).withCentre(bounds.getCentre()).reduced(0.5f);
    const auto lens = ring.reduced(std::max(1.5f, size * 0.12f));

    g.setColour(bezel);
    g.fillEllipse(ring);
    g.setColour(Colour(0xff59656b));
    g.drawEllipse(ring, 1.0f);

    // Redness first mixes amber toward red; brightness then mixes the unlit glass toward that
    // colour, so a dark lamp is plain glass whatever its redness.
    const Colour lit = amber.interpolatedWith(red, glow.redness);
    const Colour body = glass.interpolatedWith(lit, glow.brightness);
    // A hot centre fading to the lens's edge, as a filament behind coloured glass.
    g.setGradientFill(juce::ColourGradient(body.brighter(0.35f * glow.brightness), lens.getCentreX(),
                                           lens.getCentreY(), body.darker(0.4f), lens.getX(), lens.getY(),
                                           true));
    g.fillEllipse(lens);
    g.setColour(Colour(0x33ffffff));
    // A small translucent highlight, shifted up and left of the lens's centre.
    g.fillEllipse(lens.withSizeKeepingCentre(lens.getWidth() * 0.35f, lens.getHeight() * 0.25f)
                      .translated(-lens.getWidth() * 0.15f, -lens.getHeight() * 0.2f));
}
