// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The panel's zoom levels: which fit a screen, and the menu that offers them.
namespace zoom_levels
{
// Room a window needs around the panel: its title bar and frame, and what a host or the standalone
// application shows above the panel.
inline constexpr int windowChromeWidth = 16, windowChromeHeight = 100;
// The levels at which a panel of `width` x `height` (at 100 %) fits in `screen` with its window's
// chrome: every level when the screen is unknown (empty), at least the smallest on a tiny one.
std::vector<int> fitting(juce::Rectangle<int> screen, int width, int height);
// The level to show for `wanted`: the largest of `fitting` not above it.
int largestFitting(const std::vector<int>& fitting, int wanted);
// Every level, those not in `fitting` greyed out as larger than the screen, `current` ticked; a choice
// calls `choose` with its percentage. Where the screen is known and the largest size that fits it
// (`fit`) is no level, "Fit the screen" offers that size too, and calls `chooseFit`.
juce::PopupMenu menu(const std::vector<int>& fitting, int current, std::function<void(int)> choose,
                     std::optional<int> fit = std::nullopt, std::function<void(int)> chooseFit = {});
// The user area of the screen `component` is on (the main one while it is not showing); empty when
// there is no screen (a host without a display).
juce::Rectangle<int> screenOf(const juce::Component& component);
// The largest size, in percent, at which a panel of `width` x `height` fits in `screen`: 400 when the
// screen is unknown, never below the smallest level.
int largestPercent(juce::Rectangle<int> screen, int width, int height);
} // namespace zoom_levels
