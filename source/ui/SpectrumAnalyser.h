// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "audio/SpectrumTap.h"
#include "ui/PlotLayer.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// The analyser behind the response view's curves: the spectrum of the output (a translucent filled
// shape, with a peak-hold line that falls slowly) and of the input (a thin line), each summed over
// 1/6-octave bands, so that a tone reads its level and pink noise reads level. Its own level scale runs
// from floorDb at the foot of the plot's area to topDb at its top; the frequency axis is the view's.
// It reads the tap of the signal path and switches the tap's feeding with its mode. Message thread only.
class SpectrumAnalyser : public PlotLayer
{
public:
    using Stream = hesko::audio::SpectrumTap::Stream;
    enum class Mode
    {
        off,
        pre,
        post,
        both
    };

    static constexpr float floorDb = -90.0f, topDb = 0.0f;
    // The band each point sums, in octaves; never narrower than the window's main lobe (4 bins).
    static constexpr double bandOctaves = 1.0 / 6.0;
    static constexpr double minimumBandBins = 4.0;
    // The points: 24 an octave from 10 Hz to 40 kHz (those at or above half the host rate unused).
    static constexpr int pointsPerOctave = 24;
    static constexpr double lowestPointHz = 10.0;
    static constexpr int pointCount = 12 * pointsPerOctave + 1;
    // Power averaged over this time constant, so that noise reads steadily.
    static constexpr double averagingSeconds = 0.2;
    // The output's peak line: held for a second after the level last reached it, then falling.
    static constexpr double holdSeconds = 1.0;
    static constexpr double fallDbPerSecond = 10.0;
    // A level this close under the held line holds it again, so that a steady tone keeps its line.
    static constexpr float holdAgainWithinDb = 0.1f;

    // Its level scale (0 to −80 dBFS, every 20 dB) right of the plot, and a legend of the traces shown
    // over it, in their own colours: the curves' dB scale is the one on the left.
    static constexpr float scaleStepDb = 20.0f;
    float scaleWidth(float labelHeight) const override;
    void paintScale(juce::Graphics& g, const PlotAxes& axes, float labelHeight) const override;
    struct ScaleMark
    {
        float db;
        juce::String text; // "0", "−20" (a true minus)
    };
    static std::vector<ScaleMark> scaleMarks();
    // The legend's entries for the traces `mode` shows, in order ("Output", "Input", "Peak hold").
    static juce::StringArray legendOf(Mode mode);

    explicit SpectrumAnalyser(hesko::audio::SpectrumTap& tap);
    // Stops the tap's feeding.
    ~SpectrumAnalyser() override;

    // Which spectra are shown, and so which the signal path feeds; off draws nothing and costs the audio
    // thread nothing. A spectrum switched on starts afresh.
    void setMode(Mode newMode);
    Mode getMode() const noexcept { return mode; }

    // The rate of the samples in the tap. The transform is sized so that its bins are at most 6 Hz apart
    // (8192 points at 44.1 and 48 kHz, 32768 at 192 kHz); a new rate starts the spectra afresh.
    void setSampleRate(double hostRate);
    double getSampleRate() const noexcept { return sampleRate; }
    int getTransformSize() const noexcept { return transformSize; }

    // The view's timer (some 30 times a second): whatever the tap holds, analysed, and the peak lines
    // moved on by the time since the previous call (read from the clock, or given).
    void update();
    void update(double elapsedSeconds);

    // As drawn, one value per point: the points' frequencies, each stream's level in dBFS (a full-scale
    // sine reads 0) and its peak-hold line.
    const std::array<double, pointCount>& frequencies() const noexcept { return pointHz; }
    const std::vector<float>& levelsDb(Stream stream) const noexcept
    {
        return streams[index(stream)].levelDb;
    }
    const std::vector<float>& peakHoldDb(Stream stream) const noexcept
    {
        return streams[index(stream)].holdDb;
    }
    // Whether `stream` has a spectrum to draw yet.
    bool hasSpectrum(Stream stream) const noexcept { return streams[index(stream)].analysed; }

    void paintLayer(juce::Graphics& g, const PlotAxes& axes) override;
    void setGround(juce::Colour colour) override { ground = colour; }

private:
    static constexpr std::size_t index(Stream stream) noexcept { return static_cast<std::size_t>(stream); }
    static bool shows(Mode mode, Stream stream) noexcept;

    struct Analysis
    {
        std::vector<float> history; // the last transformSize samples, a ring
        std::size_t written = 0;    // where the next sample goes
        std::size_t filled = 0;     // samples in the history, up to its size
        std::size_t sinceFrame = 0; // samples since the last transform
        std::vector<double> averagePower;
        std::vector<float> levelDb, holdDb;
        std::vector<double> heldSeconds;
        bool analysed = false;
    };
    void restart(Analysis& analysis);
    void pull(Stream stream);
    void transform(Analysis& analysis);
    void movePeakLines(Analysis& analysis, double elapsedSeconds);
    juce::Path outline(const std::vector<float>& levelsDb, const PlotAxes& axes, std::size_t first,
                       std::size_t last) const;

    hesko::audio::SpectrumTap& tap;
    Mode mode = Mode::off;
    std::optional<juce::Colour> ground; // the plot's, where the view gives it
    double sampleRate = 0.0;
    int transformSize = 0;
    std::size_t hop = 0;
    double smoothing = 1.0; // per transform: how much of the new band power enters the average
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window, transformed, readBuffer;
    std::vector<double> binPower, binPowerBelow; // per bin; the sum of the bins below each
    // Each point's band in bin positions (bin k spans k - 0.5 to k + 0.5): the bins wholly below its
    // edges and the part of the edge bins inside it.
    struct Band
    {
        std::size_t lowBin = 0, highBin = 0;
        double lowPart = 0.0, highPart = 0.0;
    };
    std::array<double, pointCount> pointHz{};
    std::array<Band, pointCount> bands{};
    std::size_t usablePoints = 0; // the points below half the host rate
    std::array<Analysis, 2> streams;
    double lastUpdateMs = 0.0;
};
