// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ZoomLevels.h"

#include "state/StateValidation.h"

#include <algorithm>

namespace zoom_levels
{
std::vector<int> fitting(juce::Rectangle<int> screen, int width, int height)
{
    std::vector<int> levels;
    // Levels are taken in the order of the state's list; each passes when the panel scaled and
    // rounded fits the screen less the window's chrome. An 800 by 500 panel at 150 % is 1200 by
    // 750, which on a 1280 by 800 screen clears 1264 across but not 700 down.
    for (const int percent : hesko::state::zoomLevels)
        if (screen.isEmpty() ||
            (juce::roundToInt(width * percent / 100.0) <= screen.getWidth() - windowChromeWidth &&
             juce::roundToInt(height * percent / 100.0) <= screen.getHeight() - windowChromeHeight))
            levels.push_back(percent);
    // When nothing fits, the first listed level is offered even though it overflows, so callers
    // never get an empty list.
    if (levels.empty())
        levels.push_back(hesko::state::zoomLevels[0]);
    return levels;
}

int largestFitting(const std::vector<int>& fitting, int wanted)
{
    // Starting from the front means a wanted level below every candidate gets the first one; after
    // that the last candidate not above wanted wins. The list must not be empty.
    int level = fitting.front();
    for (const int candidate : fitting)
        if (candidate <= wanted)
            level = candidate;
    return level;
}

juce::PopupMenu menu(const std::vector<int>& fitting, int current, std::function<void(int)> choose,
                     std::optional<int> fit, std::function<void(int)> chooseFit)
{
    juce::PopupMenu result;
    for (const int percent : hesko::state::zoomLevels)
    {
        // Levels that do not fit are still listed, only disabled.
        const bool fits = std::find(fitting.begin(), fitting.end(), percent) != fitting.end();
        result.addItem(juce::String(percent) + " %" + (fits ? "" : " (larger than the screen)"), fits,
                       percent == current, [choose, percent] { choose(percent); });
    }
    const auto& levels = hesko::state::zoomLevels;
    // The fit item appears only with both a size and a callback, and only when that size is not
    // already one of the levels, so no size is listed twice.
    if (fit && chooseFit && std::find(std::begin(levels), std::end(levels), *fit) == std::end(levels))
    {
        result.addSeparator();
        result.addItem("Fit the screen (" + juce::String(*fit) + " %)", true, *fit == current,
                       [chooseFit, percent = *fit] { chooseFit(percent); });
    }
    return result;
}
juce::Rectangle<int> screenOf(const juce::Component& component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // A showing component takes the display holding its screen bounds; otherwise the primary
    // display is used.
    const auto* display = component.isShowing() ? displays.getDisplayForRect(component.getScreenBounds())
                                                : displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

int largestPercent(juce::Rectangle<int> screen, int width, int height)
{
    if (screen.isEmpty() || width <= 0 || height <= 0)
        return hesko::state::largestZoom;
    // Integer division rounds down: a 1920 by 1080 screen and an 800 by 500 panel give (1904 ×
    // 100) / 800 = 238 and (980 × 100) / 500 = 196, so 196, then clamped to the allowed zoom
    // range.
    return std::clamp(std::min((screen.getWidth() - windowChromeWidth) * 100 / width,
                               (screen.getHeight() - windowChromeHeight) * 100 / height),
                      hesko::state::smallestZoom, hesko::state::largestZoom);
}
} // namespace zoom_levels
