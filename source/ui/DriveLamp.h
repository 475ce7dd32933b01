// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small round lamp that glows with how hard the valve stage is driven: dark while the stage runs
// clean (below 0.05 dB of compression), warm amber rising to full by 1 dB, turning red from 1 dB to
// 3 dB and above. It falls back at 10 dB a second, so even a short peak shows. Its tooltip gives the
// figure. Message thread.
class DriveLamp : public juce::Component, public juce::SettableTooltipClient
{
public:
    // The stage's saturation acts through a low-pass of some 90 Hz, so it is the bass that drives it: a
    // hot low end reaches tenths of a dB, the top octaves hardly touch it.
    static constexpr double darkBelowDb = 0.01, fullAtDb = 0.5, redAtDb = 1.5;
    static constexpr double fallDbPerSecond = 10.0;

    // How the lamp looks for a drive: brightness 0 (dark) to 1, and how far its amber has turned red.
    struct Glow
    {
        float brightness = 0.0f;
        float redness = 0.0f;
    };
    // Brightness rises with the logarithm of the drive, so the first tenths of a decibel already show.
    static Glow glowFor(double driveDb) noexcept;

    DriveLamp();

    // One display frame: the largest drive since the previous one, and the time since it.
    void show(double driveDb, double elapsedSeconds);
    // The drive the lamp shows, after its fall.
    double shownDriveDb() const noexcept { return shown; }

    void paint(juce::Graphics& g) override;

private:
    double shown = 0.0;
    Glow glow;
};
