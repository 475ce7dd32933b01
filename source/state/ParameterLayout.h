// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace hesko::state
{
// The host parameters as the parameter table declares them, in its order: names, ranges, steps,
// defaults, the texts a host shows and takes, and whether hosts may automate them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace hesko::state
