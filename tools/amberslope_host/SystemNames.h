// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <string>
#include <vector>

namespace hesko::hosting
{
// The one place that knows how each system hands over names: Linux in UTF-8 bytes, Windows in UTF-16
// (its byte-string forms use a code page, where "café.wav" or a user folder named "José" is lost).

// The command line's words after the program's name, in UTF-8.
std::vector<std::string> commandLineWords(int argc, char* argv[]);

// libsndfile's sf_open for `file`, whatever characters its path holds.
SNDFILE* openSoundFile(const juce::File& file, int mode, SF_INFO& info);
} // namespace hesko::hosting
