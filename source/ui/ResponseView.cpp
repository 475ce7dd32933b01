// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ResponseView.h"

#include "JuceCompat.h"
#include "ui/PanelStyle.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
const juce::Colour background{0xff1d2428}, gridLine{0xff38444a}, zeroLine{0xff808d93},
    labelColour{0xffa9b3b7}, outline{0xffc59b52}, readingBackground{0xf0101619};

// One frequency on the grid: its vertical line is always drawn, its label only when its tier
// survives frequencyLabels.
struct FrequencyMark
{
    double hz;
    const char* text;
    int tier; // labels of the highest tiers go first where the plot is narrow
};
// Tier 0 (the decades and the ends) is always labelled; tier 1 holds the 5s and tier 2 the 2s,
// dropped in that order from the highest. The marks are in ascending order, which the overlap test
// relies on.
constexpr std::array<FrequencyMark, 10> frequencyMarks{{{20.0, "20", 0},
                                                        {50.0, "50", 1},
                                                        {100.0, "100", 0},
                                                        {200.0, "200", 2},
                                                        {500.0, "500", 1},
                                                        {1000.0, "1k", 0},
                                                        {2000.0, "2k", 2},
                                                        {5000.0, "5k", 1},
                                                        {10000.0, "10k", 0},
                                                        {20000.0, "20k", 0}}};
// Grid lines are always 5 dB apart; only the labels may thin out to 10 or 20 dB.
constexpr int gridStepDb = 5;
// Room kept between two labels of a row.
constexpr float labelGap = 4.0f;

// The bounding box includes whitespace (the last argument), so a string of spaces measures wide;
// paintReading relies on this for its gaps.
float textWidth(const juce::Font& font, const juce::String& text)
{
    // As JUCE 8 measures a line (its Font::getStringWidthFloat is deprecated there).
    juce::GlyphArrangement line;
    line.addLineOfText(font, text, 0.0f, 0.0f);
    return line.getBoundingBox(0, line.getNumGlyphs(), true).getWidth();
}

// Edges inclusive, unlike juce::Rectangle::contains, so a pointer on the plot's right or bottom
// edge still reads.
bool within(const juce::Rectangle<float>& area, juce::Point<float> p) noexcept
{
    return p.x >= area.getX() && p.x <= area.getRight() && p.y >= area.getY() && p.y <= area.getBottom();
}

// With its sign, a true minus as the analyser's scale and the dials print it.
juce::String levelLabelText(int db)
{
    // Zero carries no sign.
    if (db == 0)
        return "0";
    return (db > 0 ? juce::String("+") : juce::String(juce::CharPointer_UTF8("\xe2\x88\x92"))) +
           juce::String(std::abs(db));
}
} // namespace

// The model compiles the settings as it is built; curves are only sampled once resized gives the
// plot a width.
ResponseView::ResponseView(ResponseModel::FirstSetting setting, ResponseModel::SecondSetting second)
    : model(std::move(setting), std::move(second))
{
    setTitle("Frequency response");
    setHelpText("Point into the plot to read the frequency and each curve's level there.");
    rangeButton.setComponentID("responseRangeButton");
    // The button has already moved to its next range before onClick runs, so getRangeDb here
    // returns the new range. It is then redrawn and reported.
    rangeButton.onClick = [this]
    {
        rangeChanged();
        if (onRangeChange != nullptr)
            onRangeChange(getRangeDb());
    };
    addAndMakeVisible(rangeButton);
    // Opaque holds because paintUnder fills every pixel, corners included.
    setOpaque(true);
    describe();
    // Returns early until the view has a width; resized calls it again.
    takeCurves();
    startTimer(40);
}

void ResponseView::refresh()
{
    // `refresh` returns true only when the model recompiled, so an idle poll does no sampling.
    if (model.refresh())
        takeCurves();
}

void ResponseView::setLoudnessRate(double rate)
{
    // Resampled only when the model worked the figures out again at the new rate.
    if (model.setLoudnessRate(rate))
        takeCurves();
}

void ResponseView::setSurroundings(juce::Colour above, juce::Colour below)
{
    // The surroundings only colour the corners, which live in the under layers.
    surroundings = {above, below};
    layersChanged(true, false);
    repaint();
}

void ResponseView::setCurveNames(const juce::String& first, const juce::String& second)
{
    if (first == firstName && second == secondName)
        return;
    firstName = first;
    secondName = second;
    // The letters are drawn with the curves, so only the over layer is stale.
    layersChanged(false, true);
    repaint();
}

void ResponseView::setRangeDb(int rangeDb)
{
    // A range set from outside does not go through onClick, so onRangeChange is not called back
    // for it.
    if (rangeDb == getRangeDb())
        return;
    // The button snaps to the nearest of its ranges: 10 becomes ±12.
    rangeButton.setRangeDb(rangeDb);
    rangeChanged();
}

void ResponseView::rangeChanged()
{
    describe();
    // A new range moves the level labels and grid (under) and every curve point (over).
    layersChanged(true, true);
    repaint();
}

void ResponseView::describe()
{
    setDescription("The equalizer's response from 20 Hz to 20 kHz, " + RangeButton::textOf(getRangeDb()));
}

// A no-op for the same layer. A new backdrop is given the plot's background colour to draw over.
void ResponseView::setBackdrop(PlotLayer* layer)
{
    if (layer == backdrop)
        return;
    backdrop = layer;
    if (backdrop != nullptr)
        backdrop->setGround(background);
    backdropScaleChanged();
}

float ResponseView::fontHeight() const noexcept
{
    // The panel's figures: the levels and frequencies are read as the dials' numbers are.
    return panel_style::figureHeight();
}

// The plot inside the view, trimmed on each side for labels, the button and any backdrop scale.
// PlotAxes, the hit test and the layer images all derive from it.
juce::Rectangle<float> ResponseView::plotArea() const noexcept
{
    const float fh = fontHeight();
    const auto font = hesko::juce_compat::makeFont(fh);
    // Room for the level labels on the left, the frequency labels under the plot (the last one centred
    // on the right edge), and the range button over it.
    const float left = std::max(textWidth(font, levelLabelText(-20)), textWidth(font, "+20")) + 10.0f;
    // Right of the plot, the backdrop's own scale where it has one.
    const float right = std::max(textWidth(font, "20k") / 2.0f + 6.0f,
                                 backdrop != nullptr ? backdrop->scaleWidth(fh) + 4.0f : 0.0f);
    // The range button is fh + 6 high and sits 4 px above the plot, so fh + 12 leaves it 2 px of
    // margin at the top.
    const float top = fh + 12.0f;
    // The frequency labels sit 3 px under the plot and are fh high.
    const float bottom = fh + 8.0f;
    return getLocalBounds()
        .toFloat()
        .withTrimmedLeft(left)
        .withTrimmedRight(right)
        .withTrimmedTop(top)
        .withTrimmedBottom(bottom);
}

PlotAxes ResponseView::getAxes() const noexcept
{
    const auto range = static_cast<float>(getRangeDb());
    // The top of the plot is +range dB and the bottom −range.
    return PlotAxes{plotArea(), lowestHz, highestHz, range, -range};
}

juce::Point<float> ResponseView::positionOf(double hz, double levelDb) const noexcept
{
    const auto axes = getAxes();
    // Off the scale stays just outside the plot, where the clip cuts it.
    const double overshoot = 4.0 * (axes.topDb - axes.bottomDb) / std::max(1.0f, axes.area.getHeight());
    const double clamped = std::clamp(levelDb, axes.bottomDb - overshoot, axes.topDb + overshoot);
    return {axes.xOf(hz), axes.yOf(static_cast<float>(clamped))};
}

void ResponseView::resized()
{
    const float fh = fontHeight();
    const auto font = hesko::juce_compat::makeFont(fh);
    const auto plot = plotArea();
    // Sized for the widest text, ±24 dB, plus fh each side, so the button keeps its size as the
    // range cycles.
    const float width = textWidth(font, RangeButton::textOf(24)) + 2.0f * fh;
    const float height = fh + 6.0f;
    // Right-aligned with the plot, 4 px above it.
    rangeButton.setBounds(
        juce::Rectangle<float>(plot.getRight() - width, plot.getY() - height - 4.0f, width, height)
            .toNearestInt());
    // Both cached layers depend on the plot's size.
    layersChanged(true, true);
    takeCurves();
}

void ResponseView::takeCurves()
{
    const int width = static_cast<int>(plotArea().getWidth());
    // Resampled when the response changed or the plot's width did; nothing is done before layout
    // or without a response.
    if (width <= 0 || !model.hasResponse() || (model.getGeneration() == taken && width == takenWidth))
        return;
    taken = model.getGeneration();
    takenWidth = width;
    // A point every two pixels keeps the curve smooth at any width.
    const std::size_t count = static_cast<std::size_t>(std::max(64, width / 2 + 1));
    curveHz.resize(count);
    firstLevels.resize(count);
    // An empty second array is what paintCurves reads as one curve only.
    secondLevels.resize(model.showsSecond() ? count : 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / static_cast<double>(count - 1);
        // The same log spacing as the small curve, 20 Hz to 20 kHz.
        curveHz[i] = lowestHz * std::pow(highestHz / lowestHz, t);
        firstLevels[i] = model.levelDb(0, curveHz[i]);
        if (model.showsSecond())
            secondLevels[i] = model.levelDb(1, curveHz[i]);
    }
    layersChanged(false, true);
    repaint();
}

juce::String ResponseView::frequencyText(double hz)
{
    // Three significant figures, rounded before the unit is chosen (999.7 Hz reads 1.00 kHz).
    const auto figures = [](double value)
    {
        // For 999.7: floor(log10) is 2, so scale is 1 and it rounds to 1000. For 12345: scale is
        // 100, giving 12300, which reads "12.3 kHz".
        const double scale = std::pow(10.0, std::floor(std::log10(value)) - 2.0);
        return std::round(value / scale) * scale;
    };
    // Clamped to 1 Hz so log10 never sees zero or a negative.
    const double rounded = figures(std::max(hz, 1.0));
    if (rounded >= 1000.0)
        return juce::String(rounded / 1000.0, rounded >= 10000.0 ? 1 : 2) + " kHz";
    // From 100 Hz up, whole hertz; below, one decimal: 47.26 → scale 0.1 → "47.3 Hz".
    if (rounded >= 100.0)
        return juce::String(juce::roundToInt(rounded)) + " Hz";
    return juce::String(rounded, 1) + " Hz";
}

juce::String ResponseView::levelText(double db)
{
    // Rounded to tenths first, so −0.04 reads "0.0 dB" rather than a signed zero and +0.06 reads
    // "+0.1 dB"; negatives take their sign from the number itself.
    const double tenths = std::round(db * 10.0);
    if (tenths == 0.0)
        return "0.0 dB";
    return (tenths > 0.0 ? "+" : "") + juce::String(tenths / 10.0, 1) + " dB";
}

std::optional<ResponseView::PointerReading> ResponseView::readingAt(juce::Point<float> position) const
{
    const auto axes = getAxes();
    // No reading before the first compiled response or outside the plot.
    if (!model.hasResponse() || !within(axes.area, position))
        return std::nullopt;
    PointerReading reading;
    reading.x = position.x;
    // Kept inside 20 Hz–20 kHz should hzAt stray past the ends at the inclusive edges.
    reading.hz = std::clamp(axes.hzAt(position.x), lowestHz, highestHz);
    reading.firstDb = model.levelDb(0, reading.hz);
    reading.text = frequencyText(reading.hz) + "  ";
    if (model.showsSecond())
    {
        reading.secondDb = model.levelDb(1, reading.hz);
        reading.text += firstName + " " + levelText(reading.firstDb) + "  " + secondName + " " +
                        levelText(*reading.secondDb);
    }
    else
    {
        reading.text += levelText(reading.firstDb);
    }
    return reading;
}

std::vector<ResponseView::GridLabel> ResponseView::frequencyLabels() const
{
    const auto axes = getAxes();
    const float fh = fontHeight();
    const auto font = hesko::juce_compat::makeFont(fh);
    const auto bounds = getLocalBounds().toFloat();
    std::vector<GridLabel> labels;
    // All of them where they fit, else without the 2s, else without the 5s too.
    for (int tiers = 2; tiers >= 0; --tiers)
    {
        labels.clear();
        bool fits = true;
        for (const auto& mark : frequencyMarks)
        {
            if (mark.tier > tiers)
                continue;
            const float width = textWidth(font, mark.text) + 2.0f;
            // Centred on its line but kept inside the view, so "20" and "20k" are never cut at the
            // ends.
            const float x =
                std::clamp(axes.xOf(mark.hz) - width / 2.0f, bounds.getX(), bounds.getRight() - width);
            const juce::Rectangle<float> box(x, axes.area.getBottom() + 3.0f, width, fh);
            // Marks ascend, so checking against the previous label is enough.
            fits = fits && (labels.empty() || labels.back().box.getRight() + labelGap <= box.getX());
            labels.push_back({mark.hz, mark.text, box});
        }
        if (fits)
            break;
    }
    return labels;
}

std::vector<ResponseView::GridLabel> ResponseView::levelLabels() const
{
    const auto axes = getAxes();
    const float fh = fontHeight();
    const int range = getRangeDb();
    // Every 5 dB where the rows have room, else every 10 or 20 dB.
    int step = gridStepDb;
    // The row pitch in pixels is height · step / (2 · range). At ±24 dB over 120 px, 5 dB gives
    // 12.5 px; if fh + 4 is 15 the step doubles to 10 dB (25 px). It stops at 20 dB.
    while (step < 4 * gridStepDb &&
           axes.area.getHeight() * static_cast<float>(step) / static_cast<float>(2 * range) < fh + labelGap)
        step *= 2;
    std::vector<GridLabel> labels;
    // Starts at the largest multiple of the step within range: ±12 with step 5 gives 10, 5, 0, −5,
    // −10.
    for (int db = range / step * step; db >= -range; db -= step)
    {
        // The outermost labels are pulled inside the plot's height rather than overhanging it.
        const float y = std::clamp(axes.yOf(static_cast<float>(db)) - fh / 2.0f, axes.area.getY(),
                                   axes.area.getBottom() - fh);
        // From 2 px in to 5 px short of the plot, right-justified against it.
        labels.push_back({static_cast<double>(db), levelLabelText(db),
                          juce::Rectangle<float>(2.0f, y, axes.area.getX() - 7.0f, fh)});
    }
    return labels;
}

void ResponseView::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // An empty view draws nothing, which also keeps zero-sized images from being made.
    if (bounds.isEmpty())
        return;
    const auto axes = getAxes();
    // With nothing behind the curves the view repaints only when something changed: drawn straight.
    if (backdrop == nullptr)
    {
        paintUnder(g, axes);
        paintOver(g, axes);
        paintReading(g, axes);
        return;
    }
    // The layers are drawn at device resolution; a new scale (another display) makes them stale.
    const float scale = std::max(0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (scale != layerScale)
    {
        layerScale = scale;
        layersChanged(true, true);
    }
    // The plot's ground opaque (a plain copy), the frame round it (labels, rim, rounded corners) blended.
    const auto plot = axes.area.getSmallestIntegerContainer();
    {
        juce::Graphics::ScopedSaveState keep(g);
        // Everything but the plot is blended from the under image, which has rounded corners.
        g.excludeClipRegion(plot);
        g.drawImage(drawn(under, getLocalBounds(), scale, &ResponseView::paintUnder), bounds);
    }
    // The plot's ground is the same paintUnder drawn into an opaque RGB image of the plot alone, a
    // plain copy with no blend.
    g.drawImage(drawn(ground, plot, scale, &ResponseView::paintUnder, juce::Image::RGB), plot.toFloat());
    {
        juce::Graphics::ScopedSaveState keep(g);
        g.reduceClipRegion(axes.area.getSmallestIntegerContainer());
        // The backdrop goes between the ground and the grid and curves, clipped to the plot.
        backdrop->paintLayer(g, axes);
    }
    // A few thin rectangles: cheaper drawn than blended from an image the plot's size.
    paintGridLines(g, axes);
    // The curve image and its covered bands are worked out only when the over layer was
    // invalidated.
    if (!over.valid)
    {
        drawn(over, plot, scale, &ResponseView::paintCurves);
        over.covered = coveredArea(over.image, plot, scale);
    }
    if (!over.covered.isEmpty())
    {
        juce::Graphics::ScopedSaveState keep(g);
        // Only the bands holding curve pixels are blended, skipping the transparent bulk of the
        // image.
        if (g.reduceClipRegion(over.covered))
            g.drawImage(over.image, plot.toFloat());
    }
    // The reading follows the pointer, so it is never cached.
    paintReading(g, axes);
}

juce::RectangleList<int> ResponseView::coveredArea(const juce::Image& image, juce::Rectangle<int> area,
                                                   float scale)
{
    // Bands of 8 px on the panel; runs closer than that are joined, so the list stays short.
    const int band = std::max(1, juce::roundToInt(8.0f * scale));
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    // Back to the view's pixels by the ratio the image was drawn at (its size was rounded up), a
    // pixel wider each way for an edge that straddles the rounding.
    const float ratioX = static_cast<float>(pixels.width) / static_cast<float>(std::max(1, area.getWidth()));
    const float ratioY =
        static_cast<float>(pixels.height) / static_cast<float>(std::max(1, area.getHeight()));
    const auto toView = [&](int x, int y, int right, int bottom)
    {
        const auto left = static_cast<int>(std::floor(static_cast<float>(x) / ratioX)) - 1;
        const auto top = static_cast<int>(std::floor(static_cast<float>(y) / ratioY)) - 1;
        const auto r = static_cast<int>(std::ceil(static_cast<float>(right) / ratioX)) + 1;
        const auto b = static_cast<int>(std::ceil(static_cast<float>(bottom) / ratioY)) + 1;
        return juce::Rectangle<int>(area.getX() + left, area.getY() + top, r - left, b - top)
            .getIntersection(area);
    };
    juce::RectangleList<int> covered;
    // Marks every column with a non-transparent pixel anywhere in the band's rows.
    std::vector<bool> used(static_cast<std::size_t>(pixels.width));
    for (int y0 = 0; y0 < pixels.height; y0 += band)
    {
        const int y1 = std::min(pixels.height, y0 + band);
        std::fill(used.begin(), used.end(), false);
        for (int y = y0; y < y1; ++y)
        {
            const auto* row = pixels.getLinePointer(y);
            for (int x = 0; x < pixels.width; ++x)
                if (reinterpret_cast<const juce::PixelARGB*>(row + x * pixels.pixelStride)->getAlpha() != 0)
                    used[static_cast<std::size_t>(x)] = true;
        }
        // Columns are swept one past the end so the last run closes.
        int start = -1, lastUsed = -band;
        for (int x = 0; x <= pixels.width; ++x)
        {
            const bool on = x < pixels.width && used[static_cast<std::size_t>(x)];
            if (on && start < 0)
                start = x;
            if (on)
                lastUsed = x;
            // With band 8, runs at 10–20 and 25–30 join (the gap is 5) into one rectangle from 10
            // to 31.
            if (start >= 0 && (x == pixels.width || x - lastUsed > band))
            {
                // The right and bottom limits are exclusive, hence lastUsed + 1.
                covered.add(toView(start, y0, lastUsed + 1, y1));
                start = -1;
            }
        }
    }
    return covered;
}

void ResponseView::paintUnder(juce::Graphics& g, const PlotAxes& axes) const
{
    // The view paints every pixel of its own (it is opaque, so nothing behind it is drawn again at
    // each frame of the analyser): the panel's colours show at its rounded corners.
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(surroundings.first);
    // Two halves in the colours above and below the view; the rounded fill then leaves them
    // showing only at the corners.
    g.fillRect(bounds.withHeight(bounds.getHeight() / 2.0f));
    g.setColour(surroundings.second);
    g.fillRect(bounds.withTrimmedTop(bounds.getHeight() / 2.0f));
    g.setColour(background);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
    // The labels and any backdrop scale belong to the under layer, redrawn only with it.
    paintGridLabels(g);
    if (backdrop != nullptr)
        backdrop->paintScale(g, axes, fontHeight());
    g.setColour(outline);
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), 4.0f, 1.0f);
}

void ResponseView::paintOver(juce::Graphics& g, const PlotAxes& axes) const
{
    paintGridLines(g, axes);
    paintCurves(g, axes);
}

const juce::Image& ResponseView::drawn(Layer& layer, juce::Rectangle<int> area, float scale,
                                       void (ResponseView::*draw)(juce::Graphics&, const PlotAxes&) const,
                                       juce::Image::PixelFormat format)
{
    if (layer.valid)
        return layer.image;
    // Rounded up to whole device pixels and never below 1.
    const int width = std::max(1, static_cast<int>(std::ceil(static_cast<float>(area.getWidth()) * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil(static_cast<float>(area.getHeight()) * scale)));
    // A same-sized image of the right format is cleared and reused; a new one starts transparent.
    if (layer.image.getWidth() != width || layer.image.getHeight() != height ||
        layer.image.getFormat() != format)
        layer.image = juce::Image(format, width, height, true);
    else
        layer.image.clear(layer.image.getBounds());
    juce::Graphics g(layer.image);
    // Moves the area's corner to the origin and scales by the image-to-area ratio, so drawing in
    // view coordinates fills the rounded-up image.
    g.addTransform(
        juce::AffineTransform::translation(static_cast<float>(-area.getX()), static_cast<float>(-area.getY()))
            .scaled(static_cast<float>(width) / static_cast<float>(std::max(1, area.getWidth())),
                    static_cast<float>(height) / static_cast<float>(std::max(1, area.getHeight()))));
    (this->*draw)(g, getAxes());
    layer.valid = true;
    return layer.image;
}

void ResponseView::layersChanged(bool underChanged, bool overChanged)
{
    // Flags are only cleared here; drawn sets them again after repainting a layer.
    under.valid = under.valid && !underChanged;
    ground.valid = ground.valid && !underChanged;
    over.valid = over.valid && !overChanged;
}

void ResponseView::paintGridLines(juce::Graphics& g, const PlotAxes& axes) const
{
    const auto& area = axes.area;
    // Lines on whole pixels, so that they stay crisp.
    const auto column = [&area](float x)
    { return juce::Rectangle<float>(std::floor(x), area.getY(), 1.0f, area.getHeight()); };
    const auto row = [&area](float y, float thickness)
    { return juce::Rectangle<float>(area.getX(), std::floor(y), area.getWidth(), thickness); };
    g.setColour(gridLine);
    for (const auto& mark : frequencyMarks)
        g.fillRect(column(axes.xOf(mark.hz)));
    const int range = getRangeDb();
    // Zero is skipped here and drawn after in its own colour, 2 px thick and centred.
    for (int db = range / gridStepDb * gridStepDb; db >= -range; db -= gridStepDb)
        if (db != 0)
            g.fillRect(row(axes.yOf(static_cast<float>(db)), 1.0f));
    g.setColour(zeroLine);
    g.fillRect(row(axes.yOf(0.0f) - 0.5f, 2.0f));
}

void ResponseView::paintGridLabels(juce::Graphics& g) const
{
    g.setColour(labelColour);
    g.setFont(hesko::juce_compat::makeFont(fontHeight()));
    for (const auto& label : frequencyLabels())
        g.drawText(label.text, label.box, juce::Justification::centred, false);
    for (const auto& label : levelLabels())
        g.drawText(label.text, label.box, juce::Justification::centredRight, false);
}

void ResponseView::paintCurves(juce::Graphics& g, const PlotAxes& axes) const
{
    // Nothing is sampled before the first takeCurves.
    if (curveHz.empty())
        return;
    juce::Graphics::ScopedSaveState keep(g);
    g.reduceClipRegion(axes.area.getSmallestIntegerContainer());
    const float fh = fontHeight();
    // Scales with the figures: fh 12 gives 2.0, held between 1.6 and 2.6.
    const float stroke = juce::jlimit(1.6f, 2.6f, fh / 6.0f);
    const auto pathOf = [this](const std::vector<double>& levels)
    {
        juce::Path curve;
        for (std::size_t i = 0; i < curveHz.size(); ++i)
        {
            const auto p = positionOf(curveHz[i], levels[i]);
            if (i == 0)
                curve.startNewSubPath(p);
            else
                curve.lineTo(p);
        }
        return curve;
    };
    const bool both = !secondLevels.empty();
    // The second setting (right or side) under the first (left or mid).
    if (both)
    {
        g.setColour(juce::Colour(secondColour));
        g.strokePath(pathOf(secondLevels), juce::PathStrokeType(stroke * 0.9f));
    }
    g.setColour(juce::Colour(firstColour));
    g.strokePath(pathOf(firstLevels), juce::PathStrokeType(stroke));
    if (!both)
        return;
    // Which is which, at the right ends; the lower one's letter under its line.
    const auto last = curveHz.size() - 1;
    const auto firstEnd = positionOf(curveHz[last], firstLevels[last]);
    const auto secondEnd = positionOf(curveHz[last], secondLevels[last]);
    const bool firstAbove = firstEnd.y <= secondEnd.y;
    g.setFont(hesko::juce_compat::makeFont(fh, juce::Font::bold));
    const auto letter = [&](const juce::String& text, juce::Point<float> end, bool above)
    {
        // Kept within the plot's height when an end sits near the top or bottom.
        const float y = std::clamp(above ? end.y - fh - 2.0f : end.y + 2.0f, axes.area.getY(),
                                   axes.area.getBottom() - fh);
        // A box 2 fh wide whose right edge is 4 px left of the line's end.
        g.drawText(text, juce::Rectangle<float>(end.x - 2.0f * fh - 4.0f, y, 2.0f * fh, fh),
                   juce::Justification::centredRight, false);
    };
    letter(firstName, firstEnd, firstAbove);
    g.setColour(juce::Colour(secondColour));
    letter(secondName, secondEnd, !firstAbove);
}

void ResponseView::paintReading(juce::Graphics& g, const PlotAxes& axes) const
{
    if (!pointer)
        return;
    const auto reading = readingAt(*pointer);
    // Null when the pointer is outside the plot or nothing is compiled yet.
    if (!reading)
        return;
    const auto& area = axes.area;
    g.setColour(juce::Colour(firstColour).withAlpha(0.7f));
    // The hairline sits on a whole pixel.
    g.fillRect(juce::Rectangle<float>(std::floor(reading->x), area.getY(), 1.0f, area.getHeight()));
    const auto dot = [&](double db, juce::uint32 colour)
    {
        g.setColour(juce::Colour(colour));
        g.fillEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(positionOf(reading->hz, db)));
    };
    // The second dot first, so the first is on top.
    if (reading->secondDb)
        dot(*reading->secondDb, secondColour);
    dot(reading->firstDb, firstColour);

    // The frequency in the labels' colour, each level in its curve's.
    struct Piece
    {
        juce::String text;
        juce::Colour colour;
    };
    std::vector<Piece> pieces{{frequencyText(reading->hz), labelColour}};
    if (reading->secondDb)
    {
        pieces.push_back({firstName + " " + levelText(reading->firstDb), juce::Colour(firstColour)});
        pieces.push_back({secondName + " " + levelText(*reading->secondDb), juce::Colour(secondColour)});
    }
    else
    {
        pieces.push_back({levelText(reading->firstDb), juce::Colour(firstColour)});
    }
    const float fh = fontHeight();
    const auto font = hesko::juce_compat::makeFont(fh);
    const float space = textWidth(font, "  ");
    float width = 0.0f;
    for (const auto& piece : pieces)
        width += textWidth(font, piece.text) + space;
    // Each piece adds its width and a gap. The trailing gap is swapped for fh, the fh / 2 padding
    // on each side taken off at the text below.
    width += fh - space;
    // Beside the hairline, on its left where the right has no room.
    const float x =
        reading->x + 8.0f + width <= area.getRight() ? reading->x + 8.0f : reading->x - 8.0f - width;
    juce::Rectangle<float> box(std::max(area.getX(), x), area.getY() + 4.0f, width, fh + 6.0f);
    g.setColour(readingBackground);
    g.fillRoundedRectangle(box, 3.0f);
    g.setColour(gridLine);
    g.drawRoundedRectangle(box, 3.0f, 1.0f);
    g.setFont(font);
    auto text = box.reduced(fh / 2.0f, 0.0f);
    for (const auto& piece : pieces)
    {
        g.setColour(piece.colour);
        const float w = textWidth(font, piece.text);
        // Each piece gets its width plus 1 px, then space − 1 is skipped, so the advance matches
        // the measured width.
        g.drawText(piece.text, text.removeFromLeft(w + 1.0f), juce::Justification::centredLeft, false);
        text.removeFromLeft(space - 1.0f);
    }
}

void ResponseView::pointAt(std::optional<juce::Point<float>> position)
{
    // A point outside the plot counts as none, so moving about outside never repaints.
    if (position && !within(getAxes().area, *position))
        position.reset();
    // An unchanged pointer skips the repaint.
    if (position == pointer)
        return;
    pointer = position;
    repaint();
}

void ResponseView::mouseMove(const juce::MouseEvent& event)
{
    pointAt(event.position);
}

void ResponseView::mouseDrag(const juce::MouseEvent& event)
{
    // The reading follows during a drag as well as a plain move.
    pointAt(event.position);
}

void ResponseView::mouseExit(const juce::MouseEvent&)
{
    // Leaving the view clears the reading.
    pointAt(std::nullopt);
}

// A group role, so the range button inside stays a separate control.
std::unique_ptr<juce::AccessibilityHandler> ResponseView::createAccessibilityHandler()
{
    // A group: the plot is read by its description, the range button inside it is a control of its own.
    return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
}
