// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/TypefaceFallback.h"

#include "JuceCompat.h"

#include <map>

juce::Font fontFor(const juce::String& text, const juce::Font& preferred)
{
    if (hesko::juce_compat::drawsAllOf(preferred, text))
        return preferred;
    // Labels ask at every repaint: the family each text was given (or none, when no installed one has
    // it all), so that the search through every typeface runs once per text.
    static std::map<juce::String, juce::String> familyOf;
    const auto candidate = [&](const juce::String& family)
    { return hesko::juce_compat::makeFont(preferred.getHeight(), preferred.getStyleFlags(), family); };
    if (const auto known = familyOf.find(text); known != familyOf.end())
        return known->second.isEmpty() ? preferred : candidate(known->second);
    if (familyOf.size() > 256)
        familyOf.clear();
    // The last family that served stays first in line: a folder of presets is mostly in one script.
    static juce::String lastFamily;
    static const juce::StringArray families = juce::Font::findAllTypefaceNames();
    auto& chosen = familyOf[text];
    if (lastFamily.isNotEmpty() && hesko::juce_compat::drawsAllOf(candidate(lastFamily), text))
    {
        chosen = lastFamily;
        return candidate(lastFamily);
    }
    for (const auto& family : families)
        if (const auto font = candidate(family); hesko::juce_compat::drawsAllOf(font, text))
        {
            lastFamily = chosen = family;
            return font;
        }
    return preferred;
}
