// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace hesko::state
{
// The thirteen host parameters in host order, with their names, ranges, defaults and the texts a host
// shows and takes. New parameters are appended; the IDs never change.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace hesko::state
