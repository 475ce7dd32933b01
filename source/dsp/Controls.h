// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

namespace hesko::dsp::control_defaults
{

// Default positions of the panel controls. The processor passes these by reference when it
// creates the host parameters, and falls back to the choice defaults when a host index is out of range.
struct Controls
{
    static constexpr int lowFrequencyDefaultChoice = 2;       // 60 Hz
    static constexpr float amountMinimum = 0.0f;              // boosts and attenuations
    static constexpr int highBoostFrequencyDefaultChoice = 3; // 8 kHz
    static constexpr float bandwidthDefault = 5.0f;
    static constexpr int highAttenFrequencyDefaultChoice = 1; // 10 kHz
    static constexpr bool eqInDefault = true;
    static constexpr bool analogNoiseDefault = false;
    static constexpr float outputTrimDefaultDb = 0.0f;
    static constexpr int qualityDefaultChoice = 0; // Standard
    static constexpr float inputTrimDefaultDb = 0.0f;
    static constexpr int stereoModeDefaultChoice = 0; // Stereo
    static constexpr bool autoGainDefault = false;
    static constexpr float mixDefaultPercent = 100.0f;
    static constexpr float inputTrimMinimumDb = -24.0f;
    static constexpr float inputTrimMaximumDb = 12.0f;
};

} // namespace hesko::dsp::control_defaults
