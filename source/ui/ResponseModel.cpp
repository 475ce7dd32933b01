// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ResponseModel.h"

#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/LoudnessChange.h"

#include <cmath>

namespace
{
// The rate the response is computed at: far above the audio band, so the bilinear warp is negligible.
constexpr double analysisRate = 192000.0;
} // namespace

ResponseModel::ResponseModel(FirstSetting setting, SecondSetting secondOne)
    : currentSetting(std::move(setting)), secondSetting(std::move(secondOne))
{
    refresh();
}

bool ResponseModel::compile(const hesko::dsp::ProgramEqParameters& setting,
                            hesko::dsp::circuit::RealtimePassiveEq& into, double& loudnessDb) const
{
    try
    {
        hesko::dsp::circuit::RealtimePassiveEq eq;
        eq.prepare(analysisRate, setting);
        // The bilinear warp near the top of the band differs between rates (a 16 kHz boost at 44.1 kHz
        // times four), so the loudness is worked out where the audio path runs.
        if (loudnessRate > 0.0 && loudnessRate != analysisRate)
        {
            hesko::dsp::circuit::RealtimePassiveEq atPathRate;
            atPathRate.prepare(loudnessRate, setting);
            loudnessDb = hesko::dsp::circuit::loudnessChangeDb(atPathRate);
        }
        else
        {
            loudnessDb = hesko::dsp::circuit::loudnessChangeDb(eq);
        }
        into = eq;
    }
    catch (...)
    {
        return false;
    }
    return true;
}

bool ResponseModel::refresh()
{
    const auto setting = currentSetting();
    const auto heard = secondSetting != nullptr ? secondSetting() : std::nullopt;
    const bool sameHeard = heard.has_value() == secondHeardSetting.has_value() &&
                           (!heard || hesko::dsp::sameParameters(*heard, *secondHeardSetting));
    if (computed && hesko::dsp::sameParameters(setting, shown) && sameHeard)
        return false;
    if (!compile(setting, first, firstLoudnessDb))
        return false; // a setting the network cannot take: the last response stays
    shown = setting;
    computed = true;
    secondHeardSetting = heard;
    secondShown = false;
    secondHeard = false;
    if (heard && hesko::dsp::sameParameters(*heard, setting))
    {
        // One curve for both.
        secondHeard = true;
        secondLoudnessDb = firstLoudnessDb;
    }
    else if (heard && compile(*heard, second, secondLoudnessDb))
    {
        secondHeard = true;
        secondShown = true;
    }
    ++generation;
    return true;
}

double ResponseModel::levelDb(std::size_t setting, double hz) const noexcept
{
    const auto& eq = setting > 0 && secondShown ? second : first;
    if (!eq.isPrepared())
        return 0.0;
    return 20.0 * std::log10(std::abs(hesko::dsp::circuit::frequencyResponse(eq.getCircuit(), hz)) /
                             eq.getInsertionGain());
}

bool ResponseModel::setLoudnessRate(double rate)
{
    if (rate == loudnessRate)
        return false;
    loudnessRate = rate;
    computed = false; // the loudness changes again at the new rate
    return refresh();
}
