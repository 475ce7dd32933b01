// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterTable.h"

#include <optional>
#include <string>
#include <string_view>

namespace hesko::parameters
{
// What a host shows for a parameter at a plain value, unit included (UTF-8): "60 Hz", "12 kHz", "6.25",
// "On", "−3.0 dB", "+4.5 dB", "70 %", "High".
std::string hostText(const Parameter& parameter, float plain);

// What people type into a host's value field, as the plain value: "8k", "8 kHz", "8000", "8000 Hz" and
// "8" all mean 8 kHz for a kilohertz switch (which takes its nearest position); "-3", "-3 dB", "−3dB"
// for a trim (held to its range); "on", "off", "1", "0", "yes", "no" for a toggle; a choice's label in
// any case, or its position; a comma works as a decimal point, or groups thousands ("10,000 Hz").
// Nothing when the text is none of these.
std::optional<float> parseHostText(const Parameter& parameter, std::string_view text);

// The same forms, as a command line takes them: a number outside the range, or a frequency between a
// switch's positions, is refused rather than held to the range or rounded.
std::optional<float> parseExactly(const Parameter& parameter, std::string_view text);

// What a command line takes for a parameter, for messages and manuals: "a number from 0 to 10",
// "20, 30, 60 or 100 (Hz)", "on or off", "Standard or High", "a number from -12 to 12 (dB)".
std::string whatItTakes(const Parameter& parameter);

// What the panel's read-out shows: the value in its unit after the control's word ("Boost 6.25",
// "Output −3.0 dB", "Quality High"); a frequency switch's text alone ("60 Hz").
std::string valueReadout(const Parameter& parameter, float plain);

// The unit hosts show after a value: "Hz", "kHz", "dB", "%" or nothing.
std::string_view unitOf(const Parameter& parameter) noexcept;
} // namespace hesko::parameters
