// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/SpectrumAnalyser.h"

#include "JuceCompat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Transforms per pull at most: a display that fell far behind shows the newest audio, not all of it.
constexpr std::size_t mostTransformsPerPull = 8;
// Silence, in band power: far under the floor of the scale.
constexpr double leastPower = 1e-15;

const juce::Colour outputColour(0xff8fb4bd);
const juce::Colour inputColour(0xffd8cdb4);

float widthOf(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement line;
    line.addLineOfText(font, text, 0.0f, 0.0f);
    return line.getBoundingBox(0, line.getNumGlyphs(), true).getWidth();
}
} // namespace

std::vector<SpectrumAnalyser::ScaleMark> SpectrumAnalyser::scaleMarks()
{
    std::vector<ScaleMark> marks;
    for (float db = topDb; db > floorDb; db -= scaleStepDb)
        marks.push_back({db, db < 0.0f
                                 ? juce::String::fromUTF8("\u2212") + juce::String(juce::roundToInt(-db))
                                 : juce::String(juce::roundToInt(db))});
    return marks;
}

juce::StringArray SpectrumAnalyser::legendOf(Mode shown)
{
    juce::StringArray entries;
    if (shows(shown, Stream::post))
        entries.add("Output");
    if (shows(shown, Stream::pre))
        entries.add("Input");
    if (shown != Mode::off)
        entries.add("Peak hold");
    return entries;
}

float SpectrumAnalyser::scaleWidth(float labelHeight) const
{
    if (mode == Mode::off)
        return 0.0f;
    return widthOf(hesko::juce_compat::makeFont(labelHeight), scaleMarks().back().text) + 9.0f;
}

void SpectrumAnalyser::paintScale(juce::Graphics& g, const PlotAxes& axes, float labelHeight) const
{
    if (mode == Mode::off)
        return;
    const auto& area = axes.area;
    const auto font = hesko::juce_compat::makeFont(labelHeight);
    g.setFont(font);
    // The scale, right of the plot: a tick and the level at each step, in the output's colour (the
    // input's when it is shown alone).
    const auto colour = (shows(mode, Stream::post) ? outputColour : inputColour).withAlpha(0.9f);
    const float perDb = area.getHeight() / (topDb - floorDb);
    for (const auto& mark : scaleMarks())
    {
        const float y = area.getY() + (topDb - mark.db) * perDb;
        g.setColour(colour);
        g.fillRect(juce::Rectangle<float>(area.getRight(), std::floor(y), 3.0f, 1.0f));
        const float top = std::clamp(y - labelHeight / 2.0f, area.getY() - labelHeight / 2.0f,
                                     area.getBottom() - labelHeight);
        g.drawText(mark.text,
                   juce::Rectangle<float>(area.getRight() + 5.0f, top, scaleWidth(labelHeight), labelHeight),
                   juce::Justification::centredLeft, false);
    }
    // The legend, over the plot on the left: a sample of each trace shown and its name, then the unit.
    float x = area.getX();
    const float y = area.getY() - labelHeight - 4.0f;
    const float sample = labelHeight * 1.4f;
    for (const auto& entry : legendOf(mode))
    {
        const auto swatch = juce::Rectangle<float>(x, y + labelHeight * 0.25f, sample, labelHeight * 0.5f);
        if (entry == "Output")
        {
            g.setColour(outputColour.withAlpha(0.45f));
            g.fillRect(swatch);
        }
        else
        {
            const bool peak = entry == "Peak hold";
            g.setColour(peak ? (shows(mode, Stream::post) ? outputColour : inputColour).withAlpha(0.9f)
                             : inputColour.withAlpha(0.9f));
            g.fillRect(swatch.withSizeKeepingCentre(sample, 1.5f));
        }
        x += sample + 4.0f;
        g.setColour(juce::Colour(0xffb9b2a2));
        g.drawText(entry, juce::Rectangle<float>(x, y, widthOf(font, entry) + 2.0f, labelHeight),
                   juce::Justification::centredLeft, false);
        x += widthOf(font, entry) + labelHeight;
    }
    g.drawText("(dBFS, right)",
               juce::Rectangle<float>(x, y, widthOf(font, "(dBFS, right)") + 2.0f, labelHeight),
               juce::Justification::centredLeft, false);
}

SpectrumAnalyser::SpectrumAnalyser(hesko::audio::SpectrumTap& tapToRead) : tap(tapToRead)
{
    for (std::size_t j = 0; j < pointHz.size(); ++j)
        pointHz[j] = lowestPointHz * std::exp2(static_cast<double>(j) / pointsPerOctave);
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    tap.setFeeding(Stream::pre, false);
    tap.setFeeding(Stream::post, false);
}

bool SpectrumAnalyser::shows(Mode m, Stream stream) noexcept
{
    if (stream == Stream::pre)
        return m == Mode::pre || m == Mode::both;
    return m == Mode::post || m == Mode::both;
}

void SpectrumAnalyser::setMode(Mode newMode)
{
    for (const auto stream : {Stream::pre, Stream::post})
    {
        const bool wanted = shows(newMode, stream);
        if (wanted == shows(mode, stream) && wanted == tap.isFeeding(stream))
            continue;
        // What waits in the tap is from before: thrown away before feeding starts again.
        tap.setFeeding(stream, false);
        tap.discard(stream);
        restart(streams[index(stream)]);
        tap.setFeeding(stream, wanted);
    }
    mode = newMode;
}

void SpectrumAnalyser::setSampleRate(double hostRate)
{
    if (!(hostRate > 0.0) || hostRate == sampleRate)
        return;
    sampleRate = hostRate;
    int order = 10;
    while (order < 16 && hostRate / std::exp2(order) > 6.0)
        ++order;
    fft = std::make_unique<juce::dsp::FFT>(order);
    transformSize = 1 << order;
    const auto size = static_cast<std::size_t>(transformSize);
    // Three quarters overlap: the Hann windows add up to a constant, so no moment goes unheard.
    hop = size / 4;
    smoothing = 1.0 - std::exp(-static_cast<double>(hop) / (hostRate * averagingSeconds));

    window.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                            static_cast<double>(size)));
    transformed.assign(2 * size, 0.0f);
    readBuffer.assign(hop, 0.0f);
    const auto bins = size / 2 + 1;
    binPower.assign(bins, 0.0);
    binPowerBelow.assign(bins + 1, 0.0);

    const double binHz = hostRate / static_cast<double>(size);
    const double halfBand = std::exp2(bandOctaves / 2.0);
    // The edges stay clear of DC and inside the last bin.
    const double lowestEdge = 0.5, highestEdge = static_cast<double>(bins - 1) + 0.499;
    usablePoints = 0;
    for (std::size_t j = 0; j < pointCount; ++j)
    {
        if (pointHz[j] >= 0.5 * hostRate)
            break;
        const double centre = pointHz[j] / binHz;
        double low = centre / halfBand, high = centre * halfBand;
        if (high - low < minimumBandBins)
        {
            low = centre - minimumBandBins / 2.0;
            high = centre + minimumBandBins / 2.0;
        }
        low = std::clamp(low, lowestEdge, highestEdge);
        high = std::clamp(high, lowestEdge, highestEdge);
        auto& band = bands[j];
        band.lowBin = static_cast<std::size_t>(std::floor(low + 0.5));
        band.lowPart = low + 0.5 - static_cast<double>(band.lowBin);
        band.highBin = static_cast<std::size_t>(std::floor(high + 0.5));
        band.highPart = high + 0.5 - static_cast<double>(band.highBin);
        usablePoints = j + 1;
    }
    for (auto& analysis : streams)
        restart(analysis);
    // Waiting samples are of the old rate.
    tap.discard(Stream::pre);
    tap.discard(Stream::post);
}

void SpectrumAnalyser::restart(Analysis& analysis)
{
    analysis.history.assign(static_cast<std::size_t>(transformSize), 0.0f);
    analysis.written = analysis.filled = analysis.sinceFrame = 0;
    analysis.averagePower.assign(pointCount, leastPower);
    analysis.levelDb.assign(pointCount, floorDb);
    analysis.holdDb.assign(pointCount, floorDb);
    analysis.heldSeconds.assign(pointCount, 0.0);
    analysis.analysed = false;
}

void SpectrumAnalyser::update()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double elapsed = lastUpdateMs > 0.0 ? (now - lastUpdateMs) / 1000.0 : 0.0;
    lastUpdateMs = now;
    update(elapsed);
}

void SpectrumAnalyser::update(double elapsedSeconds)
{
    if (fft == nullptr)
        return;
    for (const auto stream : {Stream::pre, Stream::post})
        if (shows(mode, stream))
        {
            pull(stream);
            movePeakLines(streams[index(stream)], elapsedSeconds);
        }
}

void SpectrumAnalyser::pull(Stream stream)
{
    auto& analysis = streams[index(stream)];
    const auto size = analysis.history.size();
    // Only what is there now, so that a busy audio thread cannot keep the display here.
    auto waiting = tap.available(stream);
    const auto transforms = (analysis.sinceFrame + waiting) / hop;
    auto skipped = transforms > mostTransformsPerPull ? transforms - mostTransformsPerPull : 0;
    while (waiting > 0)
    {
        const auto got = tap.read(stream, readBuffer.data(), std::min(waiting, hop - analysis.sinceFrame));
        if (got == 0)
            break;
        waiting -= got;
        for (std::size_t i = 0; i < got; ++i)
        {
            analysis.history[analysis.written] = readBuffer[i];
            analysis.written = analysis.written + 1 == size ? 0 : analysis.written + 1;
        }
        analysis.filled = std::min(size, analysis.filled + got);
        analysis.sinceFrame += got;
        if (analysis.sinceFrame < hop)
            continue;
        analysis.sinceFrame = 0;
        if (skipped > 0)
            --skipped;
        else if (analysis.filled == size)
            transform(analysis);
    }
    if (!analysis.analysed)
        return;
    for (std::size_t j = 0; j < usablePoints; ++j)
        analysis.levelDb[j] = static_cast<float>(10.0 * std::log10(analysis.averagePower[j]));
}

void SpectrumAnalyser::transform(Analysis& analysis)
{
    const auto size = analysis.history.size();
    // Oldest first: the ring from the next place to write.
    const auto older = size - analysis.written;
    for (std::size_t i = 0; i < older; ++i)
        transformed[i] = analysis.history[analysis.written + i] * window[i];
    for (std::size_t i = older; i < size; ++i)
        transformed[i] = analysis.history[i - older] * window[i];
    fft->performRealOnlyForwardTransform(transformed.data(), true);

    // A sine of amplitude A puts A^2 N^2 (sum of w)^2 / 16 into its main lobe, and by Parseval all its
    // bins together hold A^2 N (sum of w^2) / 4: scaled so, a band around a tone sums to A^2, 0 dB at
    // full scale, wherever the tone falls between bins. For a Hann window the sum of w^2 is 3N/8.
    const double n = static_cast<double>(size);
    const double scale = 4.0 / (n * (3.0 * n / 8.0));
    double below = 0.0;
    for (std::size_t k = 0; k < binPower.size(); ++k)
    {
        const double re = transformed[2 * k], im = transformed[2 * k + 1];
        binPower[k] = (re * re + im * im) * scale;
        binPowerBelow[k] = below;
        below += binPower[k];
    }
    binPowerBelow[binPower.size()] = below;

    const double keep = analysis.analysed ? 1.0 - smoothing : 0.0;
    for (std::size_t j = 0; j < usablePoints; ++j)
    {
        const auto& band = bands[j];
        const double upTo = binPowerBelow[band.highBin] + binPower[band.highBin] * band.highPart;
        const double from = binPowerBelow[band.lowBin] + binPower[band.lowBin] * band.lowPart;
        const double power = std::max(upTo - from, leastPower);
        analysis.averagePower[j] = power + (analysis.averagePower[j] - power) * keep;
    }
    analysis.analysed = true;
}

void SpectrumAnalyser::movePeakLines(Analysis& analysis, double elapsedSeconds)
{
    const double elapsed = std::max(0.0, elapsedSeconds);
    for (std::size_t j = 0; j < usablePoints; ++j)
    {
        // The time passes first, and only the part of it beyond the hold falls.
        auto& held = analysis.heldSeconds[j];
        const double fallingBefore = std::max(0.0, held - holdSeconds);
        held += elapsed;
        const double falling = std::max(0.0, held - holdSeconds) - fallingBefore;
        auto& line = analysis.holdDb[j];
        line = std::max(floorDb, line - static_cast<float>(fallDbPerSecond * falling));
        const float level = analysis.levelDb[j];
        if (level >= line - holdAgainWithinDb)
        {
            line = std::max(line, level);
            held = 0.0;
        }
    }
}

juce::Path SpectrumAnalyser::outline(const std::vector<float>& levels, const PlotAxes& axes,
                                     std::size_t first, std::size_t last) const
{
    const auto& area = axes.area;
    const float perDb = area.getHeight() / (topDb - floorDb);
    juce::Path path;
    path.preallocateSpace(3 * static_cast<int>(last - first + 3));
    for (std::size_t j = first; j <= last; ++j)
    {
        // Just out of the area at either end of the scale, so that the clip cuts the line off there.
        const float db = std::clamp(levels[j], floorDb - 2.0f, topDb + 2.0f);
        const juce::Point<float> p{axes.xOf(pointHz[j]), area.getBottom() - (db - floorDb) * perDb};
        if (j == first)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    return path;
}

void SpectrumAnalyser::paintLayer(juce::Graphics& g, const PlotAxes& axes)
{
    if (mode == Mode::off || usablePoints < 2)
        return;
    // The points within the axis' range, and one beyond it at either end.
    std::size_t first = 0, last = usablePoints - 1;
    while (first + 1 < usablePoints && pointHz[first + 1] <= axes.lowestHz)
        ++first;
    while (last > first + 1 && pointHz[last - 1] >= axes.highestHz)
        --last;

    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(axes.area.getSmallestIntegerContainer());
    const auto& post = streams[index(Stream::post)];
    const auto& pre = streams[index(Stream::pre)];
    const bool postShown = shows(mode, Stream::post) && post.analysed;
    const bool preShown = shows(mode, Stream::pre) && pre.analysed;
    if (postShown)
    {
        auto filled = outline(post.levelDb, axes, first, last);
        const float foot = axes.area.getBottom() + 2.0f;
        filled.lineTo(axes.xOf(pointHz[last]), foot);
        filled.lineTo(axes.xOf(pointHz[first]), foot);
        filled.closeSubPath();
        // Over a known flat ground the translucent grey is mixed once and filled opaque.
        const auto fill = outputColour.withAlpha(0.30f);
        g.setColour(ground ? ground->overlaidWith(fill) : fill);
        g.fillPath(filled);
    }
    if (preShown)
    {
        g.setColour(inputColour.withAlpha(0.75f));
        g.strokePath(outline(pre.levelDb, axes, first, last), juce::PathStrokeType(1.0f));
    }
    // The peak line of the output, or of the input when it is shown alone.
    const auto* held = postShown ? &post : preShown ? &pre : nullptr;
    if (held != nullptr)
    {
        g.setColour((postShown ? outputColour : inputColour).withAlpha(0.8f));
        g.strokePath(outline(held->holdDb, axes, first, last), juce::PathStrokeType(1.0f));
    }
}
