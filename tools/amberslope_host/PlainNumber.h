// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>

namespace hesko::hosting
{

// A number as a person writes it: never in exponent form, without trailing zeros, to at most
// `decimals` places ("1000000", "44100", "2.5", "-12").
inline juce::String plainNumber(double value, int decimals)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    juce::String written(text);
    if (written.containsChar('.'))
        written = written.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return written == "-0" ? juce::String("0") : written;
}

// A length of time in seconds, to the millisecond, or finer for one shorter than that.
inline juce::String plainSeconds(double seconds)
{
    int decimals = 3;
    while (decimals < 6 && seconds > 0.0 && std::abs(plainNumber(seconds, decimals).getDoubleValue()) == 0.0)
        ++decimals;
    return plainNumber(seconds, decimals);
}

} // namespace hesko::hosting
