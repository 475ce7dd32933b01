// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The analyser behind the response view, headless: signals written into its tap as the audio thread
// would, the display's timer stood in for by update calls 30 times a second.
#include "ui/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using Stream = SpectrumAnalyser::Stream;
using Mode = SpectrumAnalyser::Mode;
constexpr double frameSeconds = 1.0 / 30.0;

double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// A tap, an analyser on it, and a clock in samples.
struct Bench
{
    hesko::audio::SpectrumTap tap;
    SpectrumAnalyser analyser{tap};
    double rate;
    std::size_t at = 0;

    explicit Bench(double hostRate, Mode mode = Mode::post) : rate(hostRate)
    {
        tap.prepare();
        analyser.setSampleRate(hostRate);
        analyser.setMode(mode);
    }

    // `seconds` of `signal(sampleIndex)` into `stream` (and `other(sampleIndex)` into the other
    // stream, when given), one display frame's worth between updates.
    void play(double seconds, Stream stream, const std::function<double(std::size_t)>& signal,
              const std::function<double(std::size_t)>& other = {},
              const std::function<void()>& afterEachFrame = {})
    {
        const auto perFrame = static_cast<std::size_t>(std::round(rate * frameSeconds));
        const auto frames = static_cast<int>(std::round(seconds / frameSeconds));
        std::vector<float> one(perFrame), two(perFrame);
        for (int f = 0; f < frames; ++f)
        {
            for (std::size_t i = 0; i < perFrame; ++i)
            {
                one[i] = static_cast<float>(signal(at + i));
                two[i] = other ? static_cast<float>(other(at + i)) : 0.0f;
            }
            at += perFrame;
            write(stream, one);
            write(stream == Stream::pre ? Stream::post : Stream::pre, two);
            analyser.update(frameSeconds);
            if (afterEachFrame)
                afterEachFrame();
        }
    }

    void write(Stream stream, const std::vector<float>& samples)
    {
        const float* channels[] = {samples.data()};
        tap.write(stream, hesko::dsp::AudioBlockView<const float>{channels, 1, samples.size()});
    }

    std::function<double(std::size_t)> sine(double hz, double db) const
    {
        const double step = 2.0 * std::numbers::pi * hz / rate, amplitude = dbToGain(db);
        return [=](std::size_t n) { return amplitude * std::sin(step * static_cast<double>(n) + 0.3); };
    }
};

std::size_t loudestPoint(const std::vector<float>& levels, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, levels.size());
    return static_cast<std::size_t>(std::max_element(levels.begin() + static_cast<std::ptrdiff_t>(from),
                                                     levels.begin() + static_cast<std::ptrdiff_t>(to)) -
                                    levels.begin());
}

double octavesBetween(double a, double b)
{
    return std::abs(std::log2(a / b));
}

// A tone reads its frequency and its level (a full-scale sine 0 dBFS) at every host rate, on a bin or
// between bins, low or high; a point an octave or more away (and clear of the window's spread) reads far
// below it.
TEST(SpectrumAnalyser, AToneReadsItsFrequencyAndLevel)
{
    const struct
    {
        double rate, hz, db;
    } cases[] = {
        {44100.0, 1000.0, 0.0},    {48000.0, 1000.0, -6.0},  {96000.0, 997.0, -20.0},
        {192000.0, 1000.0, -40.0}, {176400.0, 1000.0, 0.0},  {48000.0, 100.0, -12.0},
        {44100.0, 40.0, -3.0},     {48000.0, 10000.0, -3.0}, {192000.0, 25.0, -10.0},
        {88200.0, 15000.0, -70.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.db << " dB, " << c.rate << " Hz");
        Bench bench(c.rate);
        EXPECT_LE(c.rate / bench.analyser.getTransformSize(), 6.0) << "bins at most 6 Hz apart";
        bench.play(1.0, Stream::post, bench.sine(c.hz, c.db));
        const auto& levels = bench.analyser.levelsDb(Stream::post);
        const auto& hz = bench.analyser.frequencies();
        const auto peak = loudestPoint(levels);
        EXPECT_LE(octavesBetween(hz[peak], c.hz), 1.0 / 6.0) << "peak at " << hz[peak] << " Hz";
        EXPECT_NEAR(levels[peak], c.db, 1.0);
        // Far enough for the window's leakage to be out of sight: an octave, and a dozen bins.
        const double binHz = c.rate / bench.analyser.getTransformSize();
        for (std::size_t j = 0; j < levels.size(); ++j)
        {
            const bool clear = octavesBetween(hz[j], c.hz) >= 1.0 && std::abs(hz[j] - c.hz) >= 12.0 * binHz;
            if (clear)
            {
                ASSERT_LT(levels[j], std::max(c.db - 60.0, SpectrumAnalyser::floorDb + 0.5))
                    << hz[j] << " Hz";
            }
        }
    }
}

// Two tones a third of an octave apart, or far apart at different levels, each read at its own level
// with a clear dip between them.
TEST(SpectrumAnalyser, TwoTonesAreResolved)
{
    const struct
    {
        double lowHz, lowDb, highHz, highDb;
    } cases[] = {
        {1000.0, -10.0, 1259.9, -20.0},
        {200.0, -30.0, 252.0, -30.0},
        {100.0, -6.0, 10000.0, -40.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lowHz << " and " << c.highHz << " Hz");
        Bench bench(48000.0);
        const auto low = bench.sine(c.lowHz, c.lowDb), high = bench.sine(c.highHz, c.highDb);
        bench.play(1.0, Stream::post, [&](std::size_t n) { return low(n) + high(n); });
        const auto& levels = bench.analyser.levelsDb(Stream::post);
        const auto& hz = bench.analyser.frequencies();
        const double middleHz = std::sqrt(c.lowHz * c.highHz);
        const auto middle =
            static_cast<std::size_t>(std::lower_bound(hz.begin(), hz.end(), middleHz) - hz.begin());
        const auto lowPeak = loudestPoint(levels, 0, middle);
        const auto highPeak = loudestPoint(levels, middle);
        EXPECT_LE(octavesBetween(hz[lowPeak], c.lowHz), 1.0 / 12.0);
        EXPECT_LE(octavesBetween(hz[highPeak], c.highHz), 1.0 / 12.0);
        EXPECT_NEAR(levels[lowPeak], c.lowDb, 1.0);
        EXPECT_NEAR(levels[highPeak], c.highDb, 1.0);
        const float dip = *std::min_element(levels.begin() + static_cast<std::ptrdiff_t>(lowPeak),
                                            levels.begin() + static_cast<std::ptrdiff_t>(highPeak));
        EXPECT_LT(dip, std::min(c.lowDb, c.highDb) - 20.0);
    }
}

// Pink noise (the same power in every octave) reads level across the band, at the level its power
// per 1/6 octave gives. The noise is made exactly pink: every component of a 5.5 s loop at the power
// 1/f, with random phases. Above 250 Hz each band spans five bins or more; below, a band is widened to
// the window's main lobe (4 bins) and reads more, as it must to read a tone right. The readings are
// averaged over the last 2 s, as an eye does; what is left of their randomness moves a fitted slope by
// well under 0.1 dB per octave, while summing the bands' power wrongly (averaging it, or leaving the
// window's spread out) tilts the reading by 3 dB per octave or shifts it by 1.8 dB or more.
TEST(SpectrumAnalyser, PinkNoiseReadsLevelAtItsBandPower)
{
    constexpr double rate = 48000.0;
    constexpr int order = 18;
    constexpr std::size_t length = std::size_t{1} << order;
    std::vector<std::complex<float>> spectrum(length), signal(length);
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    for (std::size_t k = 1; k < length / 2; ++k)
    {
        const auto component = std::polar(1.0 / std::sqrt(static_cast<double>(k)), phase(random));
        spectrum[k] = std::complex<float>(component);
        spectrum[length - k] = std::conj(spectrum[k]);
    }
    juce::dsp::FFT(order).perform(spectrum.data(), signal.data(), true);
    // Scaled to -20 dB RMS: the noise's power 0.01 spread as 1/f over the components, a full-scale sine
    // (power 1/2) reading 0 dB: each 1/6-octave band reads 2 x 0.01 x ln(2)/6 / (the harmonic sum).
    double power = 0.0;
    for (const auto& s : signal)
        power += static_cast<double>(s.real()) * s.real();
    power /= static_cast<double>(length);
    const double gain = std::sqrt(0.01 / power);
    double harmonic = 0.0;
    for (std::size_t k = 1; k < length / 2; ++k)
        harmonic += 1.0 / static_cast<double>(k);
    const double expectedDb = 10.0 * std::log10(2.0 * 0.01 * std::numbers::ln2 / 6.0 / harmonic);

    Bench bench(rate);
    std::vector<double> meanDb(SpectrumAnalyser::pointCount, 0.0);
    int averaged = 0;
    const auto noise = [&](std::size_t n) { return gain * signal[n % length].real(); };
    bench.play(1.0, Stream::post, noise);
    bench.play(2.0, Stream::post, noise, {},
               [&]
               {
                   const auto& levels = bench.analyser.levelsDb(Stream::post);
                   for (std::size_t j = 0; j < meanDb.size(); ++j)
                       meanDb[j] += levels[j];
                   ++averaged;
               });
    // Least squares: level against octaves, from 250 Hz to 16 kHz.
    const auto& hz = bench.analyser.frequencies();
    std::vector<double> x, y;
    for (std::size_t j = 0; j < hz.size(); ++j)
        if (hz[j] >= 250.0 && hz[j] <= 16000.0)
        {
            x.push_back(std::log2(hz[j] / 1000.0));
            y.push_back(meanDb[j] / averaged);
        }
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double atOneKilohertz = (sy - slope * sx) / n;
    EXPECT_NEAR(slope, 0.0, 0.3) << "dB per octave";
    EXPECT_NEAR(atOneKilohertz, expectedDb, 1.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(y[i], atOneKilohertz + slope * x[i], 2.0) << std::exp2(x[i]) * 1000.0 << " Hz";
}

// The output's peak line: at a tone's level while it plays and for a second after, while the spectrum
// itself falls away; then falling at 10 dB a second, down to the foot of the scale.
TEST(SpectrumAnalyser, ThePeakLineHoldsThenFalls)
{
    Bench bench(48000.0);
    bench.play(1.0, Stream::post, bench.sine(1000.0, -6.0));
    const auto& levels = bench.analyser.levelsDb(Stream::post);
    const auto& hold = bench.analyser.peakHoldDb(Stream::post);
    const auto peak = loudestPoint(levels);
    const float toneDb = levels[peak];
    EXPECT_NEAR(hold[peak], toneDb, 0.1f);

    const auto silence = [](std::size_t) { return 0.0; };
    // The spectrum's own fall: the window's 170 ms, then the power average's 0.2 s (21.7 dB a second).
    bench.play(0.9, Stream::post, silence);
    EXPECT_LT(levels[peak], toneDb - 10.0f) << "the spectrum falls away";
    EXPECT_NEAR(hold[peak], toneDb, 0.1f) << "the line holds";
    bench.play(1.6, Stream::post, silence);
    // 2.5 s of silence: held for 1 s after the tone's last full frames (within two frames of its end),
    // then 10 dB a second.
    EXPECT_NEAR(hold[peak], toneDb - 15.0f, 1.0f);
    for (std::size_t j = 0; j < hold.size(); ++j)
        ASSERT_GE(hold[j], levels[j]) << "never under the spectrum";
    bench.play(10.0, Stream::post, silence);
    EXPECT_EQ(hold[peak], SpectrumAnalyser::floorDb);
}

// Each mode draws what it says and feeds the tap accordingly: the output filled from the foot of the
// plot up to its spectrum, the input as a line (nothing under it), off nothing; and never outside the
// plot's area. The input holds a tone at 200 Hz, the output one at 5 kHz.
TEST(SpectrumAnalyser, EachModeDrawsWhatItSaysInsideThePlot)
{
    const struct
    {
        Mode mode;
        bool pre, post;
    } cases[] = {
        {Mode::off, false, false},
        {Mode::pre, true, false},
        {Mode::post, false, true},
        {Mode::both, true, true},
    };
    PlotAxes axes;
    axes.area = {50.0f, 30.0f, 600.0f, 180.0f};
    const auto yOf = [&](float db)
    {
        return static_cast<int>(std::lround(axes.area.getBottom() - (db - SpectrumAnalyser::floorDb) / 90.0f *
                                                                        axes.area.getHeight()));
    };
    const int inputX = static_cast<int>(std::lround(axes.xOf(200.0)));
    const int outputX = static_cast<int>(std::lround(axes.xOf(5000.0)));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Bench bench(48000.0, c.mode);
        EXPECT_EQ(bench.tap.isFeeding(Stream::pre), c.pre);
        EXPECT_EQ(bench.tap.isFeeding(Stream::post), c.post);
        bench.play(1.0, Stream::pre, bench.sine(200.0, -20.0), bench.sine(5000.0, -30.0));
        juce::Image image(juce::Image::ARGB, 700, 240, true);
        {
            juce::Graphics g(image);
            bench.analyser.paintLayer(g, axes);
        }
        const auto drawn = [&](int x, int y) { return image.getPixelAt(x, y).getAlpha() > 0; };
        // The input's line through its tone's top, nothing under it; the output's shape under its own
        // tone's top, nothing above it.
        EXPECT_EQ(drawn(inputX, yOf(-20.0f)), c.pre);
        EXPECT_FALSE(drawn(inputX, yOf(-50.0f)));
        EXPECT_EQ(drawn(outputX, yOf(-35.0f)), c.post);
        EXPECT_EQ(drawn(outputX, yOf(-80.0f)), c.post);
        EXPECT_FALSE(drawn(outputX, yOf(-25.0f)));
        bool outside = false, inside = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                (axes.area.contains(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) ? inside
                                                                                                : outside) |=
                    drawn(x, y);
        EXPECT_FALSE(outside);
        EXPECT_EQ(inside, c.mode != Mode::off);
    }
    hesko::audio::SpectrumTap tap;
    {
        SpectrumAnalyser analyser(tap);
        analyser.setMode(Mode::both);
    }
    EXPECT_FALSE(tap.isFeeding(Stream::pre) || tap.isFeeding(Stream::post)) << "gone, it stops the feeding";
}

// The analyser's own scale (dBFS, every 20 dB from 0, true minus signs) stands right of the plot, where the
// curves' dB scale is not, at the height of each level; the legend names the traces the mode shows. Off,
// it takes no room and draws nothing.
TEST(SpectrumAnalyser, ItsScaleAndLegendSayWhatItShows)
{
    const juce::String minus = juce::String::fromUTF8("\u2212");
    juce::StringArray marks;
    for (const auto& mark : SpectrumAnalyser::scaleMarks())
        marks.add(mark.text);
    EXPECT_EQ(marks.joinIntoString(" "), "0 " + minus + "20 " + minus + "40 " + minus + "60 " + minus + "80");

    const struct
    {
        Mode mode;
        const char* legend;
    } cases[] = {{Mode::off, ""},
                 {Mode::pre, "Input|Peak hold"},
                 {Mode::post, "Output|Peak hold"},
                 {Mode::both, "Output|Input|Peak hold"}};
    PlotAxes axes;
    axes.area = {50.0f, 30.0f, 560.0f, 180.0f};
    constexpr float labelHeight = 12.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Bench bench(48000.0, c.mode);
        EXPECT_EQ(SpectrumAnalyser::legendOf(c.mode).joinIntoString("|"), c.legend);
        const float width = bench.analyser.scaleWidth(labelHeight);
        EXPECT_EQ(width > 0.0f, c.mode != Mode::off);
        juce::Image image(juce::Image::ARGB, 700, 240, true);
        {
            juce::Graphics g(image);
            bench.analyser.paintScale(g, axes, labelHeight);
        }
        // Something at each level's row right of the plot, within the room asked for; nothing inside it.
        const auto inkIn = [&image](juce::Rectangle<int> box)
        {
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    if (image.getPixelAt(x, y).getAlpha() > 0)
                        return true;
            return false;
        };
        for (const auto& mark : SpectrumAnalyser::scaleMarks())
        {
            const int y = juce::roundToInt(axes.area.getY() +
                                           (SpectrumAnalyser::topDb - mark.db) /
                                               (SpectrumAnalyser::topDb - SpectrumAnalyser::floorDb) *
                                               axes.area.getHeight());
            EXPECT_EQ(inkIn({610, y - 3, juce::roundToInt(width), 7}), c.mode != Mode::off) << mark.db;
        }
        EXPECT_FALSE(inkIn({611 + juce::roundToInt(width), 0, 700 - 611 - juce::roundToInt(width), 240}));
        EXPECT_FALSE(inkIn(axes.area.toNearestInt().reduced(1)));
        EXPECT_EQ(inkIn({50, 0, 400, 30}), c.mode != Mode::off) << "the legend over the plot";
    }
}

// A stream switched on starts afresh: nothing of what it showed before, nor of what waited in the tap.
TEST(SpectrumAnalyser, AStreamSwitchedOnStartsAfresh)
{
    Bench bench(48000.0, Mode::both);
    bench.play(1.0, Stream::pre, bench.sine(1000.0, -6.0));
    ASSERT_TRUE(bench.analyser.hasSpectrum(Stream::pre));
    bench.analyser.setMode(Mode::post);
    bench.analyser.setMode(Mode::both);
    EXPECT_FALSE(bench.analyser.hasSpectrum(Stream::pre));
    EXPECT_EQ(bench.analyser.levelsDb(Stream::pre)[loudestPoint(bench.analyser.levelsDb(Stream::pre))],
              SpectrumAnalyser::floorDb);
    EXPECT_TRUE(bench.analyser.hasSpectrum(Stream::post)) << "the other stream carries on";
}
} // namespace
