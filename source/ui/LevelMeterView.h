// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/LevelMeter.h"
#include "ui/PeakHold.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// A vertical level meter for one or two channels, -60 to +6 dBFS: the RMS as a bar, the peak as a line
// that holds and falls (PeakHold), and a red clip mark over a channel whose peak reached full scale,
// lit until the meter is clicked. Its caption sits below the scale. Message thread.
class LevelMeterView : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float lowestDb = PeakHold::floorDb, highestDb = 6.0f;
    static constexpr std::size_t maxChannels = hesko::dsp::LevelMeter::maxChannels;

    LevelMeterView();

    void setLabel(juce::String text);
    // One display frame: `reading` from the meter's take, `channels` of it drawn (1 or 2), and the time
    // since the previous frame. Repaints what changed.
    void show(const hesko::dsp::LevelMeter::Reading& reading, std::size_t channels, double elapsedSeconds);

    // As drawn: the bar and the line in dBFS (lowestDb at the foot), and the clip marks.
    float rmsDb(std::size_t channel) const noexcept { return rmsLevels[channel]; }
    float peakDb(std::size_t channel) const noexcept { return peaks[channel].levelDb(); }
    bool isClipped(std::size_t channel) const noexcept { return clipped[channel]; }
    std::size_t getChannelCount() const noexcept { return channelCount; }

    // Up the scale from its foot (0) to its top (1).
    static float proportionOf(float levelDb) noexcept;

    void paint(juce::Graphics& g) override;
    // A click anywhere on the meter puts out the clip marks.
    void mouseDown(const juce::MouseEvent& event) override;

private:
    juce::String label;
    std::size_t channelCount = 2;
    std::array<PeakHold, maxChannels> peaks{};
    std::array<float, maxChannels> rmsLevels{lowestDb, lowestDb};
    std::array<bool, maxChannels> clipped{};
};
