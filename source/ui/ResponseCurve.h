// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/ResponseModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

// The live response curve in the panel's strip: the response model's curves (the current setting's and,
// in Dual and Mid/Side, the second setting's beside it when they differ), 20 Hz to 20 kHz on a log axis,
// ±20 dB, at a fixed set of points. It polls the setting on the message thread and recompiles only when
// the setting changed; nothing of it runs on the audio thread. Message thread only. (The response view is
// its larger successor.)
class ResponseCurve : public juce::Component, private juce::Timer
{
public:
    static constexpr std::size_t pointCount = 96;
    static constexpr double lowest = 20.0, highest = 20000.0, rangeDb = 20.0;

    // `setting` gives the current parameter record, `second` the second setting's when it is heard;
    // both called on every poll.
    using SecondSetting = ResponseModel::SecondSetting;
    explicit ResponseCurve(std::function<hesko::dsp::ProgramEqParameters()> setting,
                           SecondSetting second = nullptr);

    void paint(juce::Graphics& g) override;

    // Recomputes now if the setting changed (the timer does this every 40 ms).
    void refresh();
    // The curve's level in dB at point `index` (frequency `frequencyAt(index)`), as drawn.
    double levelDbAt(std::size_t index) const noexcept { return levels[index]; }
    // The second setting's curve, when one is drawn (heard and different from the first).
    bool showsSecond() const noexcept { return model.showsSecond(); }
    double secondLevelDbAt(std::size_t index) const noexcept { return secondLevels[index]; }
    // What each setting changes in pink noise's loudness (K-weighted, against its flat twin), in dB:
    // what Auto Gain takes off. `setting` 1 is the second's while it is heard, else the first's.
    double loudnessChangeDb(std::size_t setting) const noexcept { return model.loudnessChangeDb(setting); }
    // The rate the audio path runs its circuits at (host rate times over-sampling), where the loudness
    // changes are worked out so that they are what Auto Gain applies there; 0 when nothing is prepared.
    void setLoudnessRate(double rate);
    // The two curves' letters (L and R, M and S), drawn at their right ends while both show.
    void setCurveNames(const juce::String& first, const juce::String& second);
    static double frequencyAt(std::size_t index) noexcept;
    // Where a level at a point lands in the component, for tests and hit areas.
    juce::Point<float> positionOf(std::size_t index, double levelDb) const noexcept;

private:
    void timerCallback() override { refresh(); }

    using Levels = std::array<double, pointCount>;
    // Takes the model's curves at the points, when they changed.
    void takeLevels();

    ResponseModel model;
    std::uint64_t taken = 0;
    Levels levels{};
    Levels secondLevels{};
    juce::String firstName{"L"}, secondName{"R"};
};
