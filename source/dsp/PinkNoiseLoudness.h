// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <cstddef>
#include <functional>

namespace hesko::dsp
{
// Loudness as ITU-R BS.1770 measures it (the mean square of the K-weighted signal), worked out from a
// magnitude response instead of from a signal: for steady pink noise (equal power in every octave)
// the change a linear system makes is the K-weighted average of its power gain over the band.
class PinkNoiseLoudness
{
public:
    // The K-weighting's magnitude at `frequency` hertz: the standard's shelf and high-pass, in the
    // coefficients it gives for 48 kHz.
    static double kWeighting(double frequency) noexcept;

    // How much louder pink noise comes out than it went in, in dB, for a system whose magnitude at f
    // hertz is `magnitude(f)`; averaged over `points` log-spaced frequencies from 20 Hz to 20 kHz.
    static double changeDb(const std::function<double(double)>& magnitude, std::size_t points = 240);

    static constexpr double lowest = 20.0, highest = 20000.0;
};
} // namespace hesko::dsp
