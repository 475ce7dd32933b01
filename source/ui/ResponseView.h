// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/PlotAxes.h"
#include "ui/PlotLayer.h"
#include "ui/RangeButton.h"
#include "ui/ResponseModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The panel's large response view: the response model's curves (the current setting's and, in Dual and
// Mid/Side, the second setting's when it is heard and differs), each with its letter, over a labelled
// grid, 20 Hz to 20 kHz on a log axis and ±6, ±12 or ±24 dB as its button says, with whatever layer is
// set behind them (the analyser). Pointing into the plot reads the frequency and each curve's level there,
// worked out exactly at that frequency. Meant for 600 × 180 px and more at 100 %; draws from 450 × 135 to
// 2000 × 600. It polls the settings on the message thread and recompiles only when they changed, and takes
// new points only when the response or its width changed; nothing of it runs on the audio thread. Message
// thread only.
class ResponseView : public juce::Component, private juce::Timer
{
public:
    static constexpr double lowestHz = 20.0, highestHz = 20000.0;
    // The first setting's curve (left or mid) and the second's (right or side).
    static constexpr juce::uint32 firstColour = 0xfff2e8cf, secondColour = 0xffe0a84a;
    // The size it is meant for at 100 %, and the smallest it draws well at.
    static constexpr int nominalWidth = 600, nominalHeight = 180;
    static constexpr int minimumWidth = 450, minimumHeight = 135;

    explicit ResponseView(ResponseModel::FirstSetting setting, ResponseModel::SecondSetting second = nullptr);

    // Recomputes now if a setting changed (the timer does this every 40 ms).
    void refresh();
    // The second setting's curve is drawn (heard and different from the first).
    bool showsSecond() const noexcept { return model.showsSecond(); }
    // What each setting changes in pink noise's loudness, in dB (what Auto Gain takes off); `setting` 1
    // is the second's while it is heard, else the first's.
    double loudnessChangeDb(std::size_t setting) const noexcept { return model.loudnessChangeDb(setting); }
    // The rate the audio path runs its circuits at, where the loudness changes are worked out.
    void setLoudnessRate(double rate);
    // The two curves' letters (L and R, M and S), drawn at their right ends and in the read-out.
    void setCurveNames(const juce::String& first, const juce::String& second);

    // The level range, ±6, ±12 or ±24 dB (another figure takes the nearest), for the editor to keep.
    void setRangeDb(int rangeDb);
    int getRangeDb() const noexcept { return rangeButton.getRangeDb(); }
    // Called after the user changed the range with the button.
    std::function<void(int rangeDb)> onRangeChange;
    RangeButton& getRangeButton() noexcept { return rangeButton; }

    // Drawn inside the plot behind the grid and the curves; not owned, nullptr for none. It must outlive
    // the view or be taken away first.
    void setBackdrop(PlotLayer* layer);
    // The panel's colours around the view's upper and lower half, shown at its rounded corners.
    void setSurroundings(juce::Colour above, juce::Colour below);
    // Redraws the plot (the grid and curves over the layer) after the layer changed.
    void backdropChanged() { repaint(getAxes().area.getSmallestIntegerContainer()); }
    // Lays the plot out again after the layer's own scale came, went or changed.
    void backdropScaleChanged()
    {
        resized();
        repaint();
    }

    // The plot's axes at the current size and range.
    PlotAxes getAxes() const noexcept;

    struct PointerReading
    {
        double hz = 0.0;
        float x = 0.0f;
        double firstDb = 0.0;
        std::optional<double> secondDb; // while the second curve is drawn
        juce::String text;              // "3.00 kHz  L +4.5 dB  R +1.2 dB", or "120 Hz  +4.5 dB"
    };
    // What the read-out shows with the pointer at `position`: nothing outside the plot.
    std::optional<PointerReading> readingAt(juce::Point<float> position) const;
    static juce::String frequencyText(double hz);
    static juce::String levelText(double db);

    struct GridLabel
    {
        double value = 0.0; // hertz or decibels
        juce::String text;
        juce::Rectangle<float> box;
    };
    // The grid's labels as drawn at the current size (some thinned out where they would touch).
    std::vector<GridLabel> frequencyLabels() const;
    std::vector<GridLabel> levelLabels() const;

    // The drawn curves' points: frequencies and each curve's levels, taken when the response or the
    // plot's width changes.
    std::size_t curvePointCount() const noexcept { return curveHz.size(); }
    double curveHzAt(std::size_t index) const noexcept { return curveHz[index]; }
    double curveLevelDbAt(std::size_t setting, std::size_t index) const noexcept
    {
        return (setting > 0 ? secondLevels : firstLevels)[index];
    }
    // Where a level at a frequency is drawn, under the current axes.
    juce::Point<float> positionOf(double hz, double levelDb) const noexcept;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void timerCallback() override { refresh(); }
    // Takes new points if the response or the width changed.
    void takeCurves();
    void rangeChanged();
    void describe();
    void pointAt(std::optional<juce::Point<float>> position);
    float fontHeight() const noexcept;
    juce::Rectangle<float> plotArea() const noexcept;
    void paintGridLines(juce::Graphics& g, const PlotAxes& axes) const;
    void paintGridLabels(juce::Graphics& g) const;
    void paintCurves(juce::Graphics& g, const PlotAxes& axes) const;
    void paintReading(juce::Graphics& g, const PlotAxes& axes) const;
    // What lies under the analyser (the ground, the grid's labels, the rim) and over it (the curves,
    // within the plot), each drawn once at the scale it is shown at and again only when it changes:
    // the analyser repaints the plot 30 times a second and moves nothing else. The grid's lines are
    // drawn over the analyser directly. The curves' layer is mostly clear; only the bands where it has
    // pixels are blended (`covered`, in the view's coordinates).
    struct Layer
    {
        juce::Image image;
        bool valid = false;
        juce::RectangleList<int> covered;
    };
    void paintUnder(juce::Graphics& g, const PlotAxes& axes) const;
    void paintOver(juce::Graphics& g, const PlotAxes& axes) const;
    // Where `layer`'s image, drawn for `area` at `scale`, has any pixel: bands of rows, each cut to the
    // runs of columns that hold something.
    static juce::RectangleList<int> coveredArea(const juce::Image& image, juce::Rectangle<int> area,
                                                float scale);
    // `layer` drawn for `area` (of the view) at `scale` when it has changed.
    const juce::Image& drawn(Layer& layer, juce::Rectangle<int> area, float scale,
                             void (ResponseView::*draw)(juce::Graphics&, const PlotAxes&) const,
                             juce::Image::PixelFormat format = juce::Image::ARGB);
    void layersChanged(bool under, bool over);

    ResponseModel model;
    RangeButton rangeButton;
    PlotLayer* backdrop = nullptr;
    std::uint64_t taken = 0;
    int takenWidth = -1;
    std::vector<double> curveHz, firstLevels, secondLevels;
    std::optional<juce::Point<float>> pointer;
    juce::String firstName{"L"}, secondName{"R"};
    Layer under, ground, over; // ground: the under layer's opaque part, inside the plot
    std::pair<juce::Colour, juce::Colour> surroundings{juce::Colour(0xff111315), juce::Colour(0xff111315)};
    float layerScale = 0.0f;
};
