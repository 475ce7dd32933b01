// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "dsp/LevelMeter.h"
#include "ui/PeakHold.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <limits>
#include <vector>

// A horizontal level meter for one or two channels, -60 to +6 dBFS from left to right: the RMS as a
// bar, the peak as a line that holds and falls (PeakHold), and a red clip mark at the end of a
// channel whose peak reached full scale. Its caption stands left of it; right of it, the highest peak
// of any channel in dBFS; both that and the clip marks hold until the meter is clicked. A dB scale in
// the panel's figures runs along the bars (between them in stereo, under the one bar in mono),
// keeping the marks it has room for, most telling first. Message thread.
class LevelMeterView : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float lowestDb = PeakHold::floorDb, highestDb = 6.0f;
    static constexpr std::size_t maxChannels = hesko::dsp::LevelMeter::maxChannels;
    // The scale's marks in the order they claim room: full scale, the foot, the middle, then the steps
    // near the top where levels are set.
    static constexpr std::array<float, 8> scaleMarksDb{0.0f,  -60.0f, -30.0f, -12.0f,
                                                       -6.0f, 6.0f,   -18.0f, -40.0f};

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
    // The highest peak of the shown channels since the last click, in dBFS (-inf while silent).
    float heldPeakDb() const noexcept { return heldPeak; }
    // The figure beside the meter for `levelDb`: tenths with their sign ("−3.2", "+0.4", "0.0"), whole
    // decibels from -100 down, "−inf" for silence.
    static juce::String peakText(float levelDb);

    // Along the scale from its foot (0, left) to its top (1, right).
    static float proportionOf(float levelDb) noexcept;

    // Where things go at the meter's present size.
    struct Layout
    {
        juce::Rectangle<float> peakFigure, face, caption;
        juce::Rectangle<float> levels;       // the bars' length: lowestDb at its left, highestDb at its right
        juce::Rectangle<float> scaleNumbers; // the strip the scale's numbers are printed in
        float numberHeight = 0.0f;           // the scale numbers' font
        std::array<juce::Rectangle<float>, maxChannels> bars{};
    };
    Layout layout() const;

    // One mark of the scale as drawn: its level, where it stands along the meter, and its number (the
    // number's box is empty when it has no room there).
    struct ScaleMark
    {
        float levelDb = 0.0f;
        float x = 0.0f;
        juce::String text;
        juce::Rectangle<float> numberBox;
    };
    // The marks drawn at the present size, in the order they claimed room: a mark is left out where its
    // tick would crowd one already drawn, a number where it would overlap another or leave the face.
    std::vector<ScaleMark> scaleMarks() const;
    // A mark's number with its sign: "−18", "0", "+6".
    static juce::String scaleText(float levelDb);

    void paint(juce::Graphics& g) override;
    // A click anywhere on the meter puts out the clip marks and starts the peak figure again.
    void mouseDown(const juce::MouseEvent& event) override;

private:
    juce::String label;
    std::size_t channelCount = 2;
    std::array<PeakHold, maxChannels> peaks{};
    std::array<float, maxChannels> rmsLevels{lowestDb, lowestDb};
    std::array<bool, maxChannels> clipped{};
    float heldPeak = -std::numeric_limits<float>::infinity();
};
