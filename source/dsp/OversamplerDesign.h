// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/ControlProfile.h"

#include <array>
#include <cstddef>

namespace hesko::dsp
{
// How an Oversampler goes up and down: a chain of half-band stages, each doubling the rate, all of one
// filter kind. Transition widths and stop bands as in HalfBandDesign.h, per stage and per direction.
struct OversamplerDesign
{
    enum class Filter
    {
        polyphaseAllpass, // minimum phase, cheap; bends the top octave's phase
        equirippleFir,    // linear phase, a pure delay
    };
    struct Stage
    {
        double upTransition = 0.1;
        double upStopbandDb = -90.0;
        double downTransition = 0.1;
        double downStopbandDb = -90.0;
    };
    static constexpr std::size_t maxStages = 4;

    Filter filter = Filter::polyphaseAllpass;
    std::array<Stage, maxStages> stages{};
    std::size_t numStages = 0;
    // After the down-sampler, a first-order all-pass (Thiran) delay of the fraction that makes the latency
    // a whole number of host samples.
    bool wholeLatency = false;

    // The plug-in's two qualities at a host rate. Standard: 4x below 88.2 kHz, 2x below 176.4 kHz, none
    // above, all-pass stages, whole latency. High: linear-phase stages until the rate reaches 700 kHz
    // (at most 16x), a fractional latency.
    static OversamplerDesign forQuality(control_profile::Quality quality, double hostRate) noexcept;
    static OversamplerDesign standard(double hostRate) noexcept;
    static OversamplerDesign high(double hostRate) noexcept;
};
} // namespace hesko::dsp
