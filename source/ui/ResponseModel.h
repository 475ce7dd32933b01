// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/ProgramEqParameters.h"
#include "dsp/circuit/RealtimePassiveEq.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// What the panel's response displays draw: the passive network's exact magnitude response for the
// current setting (and, in Dual and Mid/Side, the second setting's when it is heard), from its compiled
// state-space terms as the curve tool computes them, made up by the nominal insertion gain as the plug-in
// does; and what each setting does to pink noise's loudness, which Auto Gain takes off. It reads the
// settings when asked and recompiles only when they changed. Message thread only; nothing of it runs on
// the audio thread.
class ResponseModel
{
public:
    // `setting` gives the current parameter record, `second` the second setting's when it is heard;
    // both are called on every refresh.
    using FirstSetting = std::function<hesko::dsp::ProgramEqParameters()>;
    using SecondSetting = std::function<std::optional<hesko::dsp::ProgramEqParameters>()>;
    explicit ResponseModel(FirstSetting setting, SecondSetting second = nullptr);

    // Reads both settings and recompiles if either changed; true when the response changed.
    bool refresh();
    // Counts the changes of the response, so that a display knows when its points are stale.
    std::uint64_t getGeneration() const noexcept { return generation; }
    // Whether a setting has been compiled yet (false only while every setting so far was one the
    // network cannot take).
    bool hasResponse() const noexcept { return first.isPrepared(); }

    // The made-up level in dB at `hz` of setting 0 (the first) or 1 (the second, while it is shown),
    // exact at that frequency.
    double levelDb(std::size_t setting, double hz) const noexcept;
    // The second setting's curve, when one is shown (heard and different from the first).
    bool showsSecond() const noexcept { return secondShown; }

    // What each setting changes in pink noise's loudness (K-weighted, against its flat twin), in dB:
    // what Auto Gain takes off. `setting` 1 is the second's while it is heard, else the first's.
    double loudnessChangeDb(std::size_t setting) const noexcept
    {
        return setting > 0 && secondHeard ? secondLoudnessDb : firstLoudnessDb;
    }
    // The rate the audio path runs its circuits at (host rate times over-sampling), where the loudness
    // changes are worked out so that they are what Auto Gain applies there; 0 when nothing is prepared.
    // True when the figures were worked out again.
    bool setLoudnessRate(double rate);

private:
    // False when the network cannot take the setting (the last response stays).
    bool compile(const hesko::dsp::ProgramEqParameters& setting, hesko::dsp::circuit::RealtimePassiveEq& into,
                 double& loudnessDb) const;

    FirstSetting currentSetting;
    SecondSetting secondSetting;
    hesko::dsp::ProgramEqParameters shown{};
    // False until the settings were compiled at the current loudness rate.
    bool computed = false;
    hesko::dsp::circuit::RealtimePassiveEq first, second;
    bool secondShown = false;
    // The second setting as last heard (drawn or not), and both loudness changes.
    std::optional<hesko::dsp::ProgramEqParameters> secondHeardSetting;
    bool secondHeard = false;
    double firstLoudnessDb = 0.0, secondLoudnessDb = 0.0;
    double loudnessRate = 0.0;
    std::uint64_t generation = 0;
};
