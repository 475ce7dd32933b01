// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <vector>

// Half-band low-passes for changing the rate by two. Frequencies are fractions of the higher rate: the
// pass band ends at 0.25 - width / 2 and the stop band starts at 0.25 + width / 2.
namespace hesko::dsp::half_band
{
// A half-band as two branches of first-order all-passes in z^2, H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2,
// each section (a + z^-2) / (1 + a z^-2): an elliptic, minimum-phase design whose branches run at the
// lower rate (Valenzuela and Constantinides' polyphase form, coefficients from the Jacobi theta series).
struct PolyphaseAllpass
{
    std::vector<double> direct;  // A0's sections
    std::vector<double> delayed; // A1's sections
};

PolyphaseAllpass designPolyphaseAllpass(double transitionWidth, double stopbandDb);

// A linear-phase half-band of odd length 4n + 3 (every second tap zero but the centre one, 1/2), nearly
// equiripple, from Zahradnik's analytical design for half-bands: the degree and the shape parameter from
// his fitted formulas, the taps from a closed recursion, no iterative optimisation that could fail.
std::vector<double> designEquiripple(double transitionWidth, double stopbandDb);
} // namespace hesko::dsp::half_band
