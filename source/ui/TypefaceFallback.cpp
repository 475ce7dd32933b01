// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/TypefaceFallback.h"

#include "JuceCompat.h"

juce::Font fontFor(const juce::String& text, const juce::Font& preferred)
{
    if (hesko::juce_compat::drawsAllOf(preferred, text))
        return preferred;
    // The last family that served stays first in line: a folder of presets is mostly in one script.
    static juce::String lastFamily;
    static const juce::StringArray families = juce::Font::findAllTypefaceNames();
    const auto candidate = [&](const juce::String& family)
    { return hesko::juce_compat::makeFont(preferred.getHeight(), juce::Font::plain, family); };
    if (lastFamily.isNotEmpty() && hesko::juce_compat::drawsAllOf(candidate(lastFamily), text))
        return candidate(lastFamily);
    for (const auto& family : families)
        if (const auto font = candidate(family); hesko::juce_compat::drawsAllOf(font, text))
        {
            lastFamily = family;
            return font;
        }
    return preferred;
}
