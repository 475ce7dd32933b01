// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

namespace hesko::hosting
{
inline constexpr const char* helpHint = "see amberslope-host --help";

// A command line that cannot be carried out: one line saying why, one saying where to read on. The
// exit status for it.
inline int refuse(const juce::String& message, const juce::String& hint = helpHint)
{
    std::cerr << "amberslope-host: " << message << "\n" << hint << "\n";
    return 2;
}
} // namespace hesko::hosting
