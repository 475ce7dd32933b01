// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_graphics/juce_graphics.h>

// Text the panel's font cannot draw (a preset named in Japanese, say) in an installed typeface that
// can, at the same height: never empty boxes where a font for the script is installed. On Linux,
// fontconfig says which installed typeface has every character of the text; it is loaded from its file
// once (the first face of a collection). Message thread.
juce::Font fontFor(const juce::String& text, const juce::Font& preferred);
