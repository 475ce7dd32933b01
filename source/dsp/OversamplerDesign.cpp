// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "OversamplerDesign.h"

namespace hesko::dsp
{
namespace
{
constexpr double highQualityProcessingRate = 700000.0;
// Single precision, as High has always had them (see standard()).
constexpr float highQualityFirstTransition = 0.045f;
constexpr float highQualityLaterTransition = 0.2f;
constexpr float highQualityStopbandDb = -120.0f;

std::size_t standardStagesFor(double hostRate) noexcept
{
    if (hostRate < 88200.0)
        return 2;
    if (hostRate < 176400.0)
        return 1;
    return 0;
}

std::size_t highQualityStagesFor(double hostRate) noexcept
{
    std::size_t stages = 0;
    for (double rate = hostRate; rate < highQualityProcessingRate && stages < OversamplerDesign::maxStages;
         rate *= 2.0)
        ++stages;
    return stages;
}
} // namespace

OversamplerDesign OversamplerDesign::forQuality(control_profile::Quality quality, double hostRate) noexcept
{
    return quality == control_profile::Quality::standard ? standard(hostRate) : high(hostRate);
}

OversamplerDesign OversamplerDesign::standard(double hostRate) noexcept
{
    OversamplerDesign design;
    design.filter = Filter::polyphaseAllpass;
    design.wholeLatency = true;
    design.numStages = standardStagesFor(hostRate);
    for (std::size_t n = 0; n < design.numStages; ++n)
    {
        // The first stage, next to the host rate, has half the transition of the later ones; each later
        // stage's images lie an octave further from the audio band and need 10 dB less. In single
        // precision, as Standard has always had them: the coefficients, and so its sound, stay what they
        // were to the last bit of a double.
        const float narrowing = n == 0 ? 0.5f : 1.0f;
        const float looser = 10.0f * static_cast<float>(n);
        design.stages[n] = {double{0.10f * narrowing}, double{-90.0f + looser}, double{0.12f * narrowing},
                            double{-75.0f + looser}};
    }
    return design;
}

OversamplerDesign OversamplerDesign::high(double hostRate) noexcept
{
    OversamplerDesign design;
    design.filter = Filter::equirippleFir;
    design.wholeLatency = false;
    design.numStages = highQualityStagesFor(hostRate);
    for (std::size_t n = 0; n < design.numStages; ++n)
    {
        // The first stage keeps the audio band to 20 kHz at 44.1 kHz; the later ones have octaves of room.
        // Images and folded products are pushed far below the noise.
        const double width = n == 0 ? highQualityFirstTransition : highQualityLaterTransition;
        design.stages[n] = {width, highQualityStopbandDb, width, highQualityStopbandDb};
    }
    return design;
}
} // namespace hesko::dsp
