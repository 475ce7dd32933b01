// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ResponsePlot.h"

#include "state/ParameterTable.h"

#include "JuceCompat.h"
#include "PlainNumber.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace hesko::hosting
{

namespace
{
// Both ends of the measured frequency grid and of the plot's x axis; xOf maps them to the left and
// right edges of the plot area, so changing them moves every curve and gridline together.
constexpr double lowestFrequency = 10.0;
constexpr double highestFrequency = 30000.0;
// measureMagnitudeDb divides the transform by this same value, so 0 dB means the plug-in passed
// the impulse at its own level.
constexpr double impulseAmplitude = 0.01;

// Quotes a field only when it holds a comma, a quote or a newline, and doubles each quote inside;
// a label such as Boost 10, atten 3 holds a comma and so is written in quotes.
juce::String csvField(const juce::String& text)
{
    if (!text.containsAnyOf(",\"\n"))
        return text;
    return "\"" + text.replace("\"", "\"\"") + "\"";
}
} // namespace

// The points are spaced over the whole 10 Hz to 30 kHz span whatever the rate, and those above
// `top` are dropped, so each rate keeps the same spacing and a lower rate just gets a shorter
// vector.
std::vector<double> responseFrequencies(double sampleRate, int points)
{
    std::vector<double> frequencies;
    // At 44100 Hz this is 0.95 * 22050 = 20947.5 Hz; at the default 96000 Hz it is 45600, so
    // `highestFrequency` wins and no point is dropped.
    const double top = std::min(highestFrequency, 0.95 * sampleRate / 2.0);
    for (int i = 0; i < points; ++i)
    {
        // f = 10 * 3000^(i / (points - 1)): i = 0 gives 10 Hz and i = points - 1 gives 30 kHz;
        // with 241 points each step multiplies by 3000^(1/240).
        const double f = lowestFrequency * std::pow(highestFrequency / lowestFrequency,
                                                    static_cast<double>(i) / static_cast<double>(points - 1));
        if (f <= top)
            frequencies.push_back(f);
    }
    return frequencies;
}

// Renders an impulse through the plug-in in 512-sample blocks, keeps channel 0 from the impulse
// on, then sums a single-frequency transform over it for each requested frequency, so any
// frequency can be asked for, not just FFT bins.
std::vector<double> measureMagnitudeDb(juce::AudioPluginInstance& plugin, double sampleRate,
                                       const std::vector<double>& frequencies)
{
    const int block = 512;
    // Two seconds of response, 192000 samples at 96 kHz; every frequency costs one pass over all
    // of them.
    const int length = static_cast<int>(2.0 * sampleRate);
    plugin.setNonRealtime(true);
    plugin.setPlayConfigDetails(2, 2, sampleRate, block);
    plugin.prepareToPlay(sampleRate, block);

    // The impulse comes after a few blocks, so the response is not cut by the plug-in's start-up.
    const int impulseAt = 4 * block;
    std::vector<double> response;
    response.reserve(static_cast<std::size_t>(length));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // The last block may overshoot: at 44100 Hz the loop runs 177 blocks to 90624 samples, so
    // `response` holds 88576 samples rather than 88200.
    for (int start = 0; start < impulseAt + length; start += block)
    {
        // processBlock writes its output into the same buffer, so without clearing, the previous
        // block's output would be fed back in as input.
        buffer.clear();
        // Only one block holds the impulse; with impulseAt = 2048 that is the block starting at
        // 2048, at its sample 0.
        if (impulseAt >= start && impulseAt < start + block)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, impulseAt - start, static_cast<float>(impulseAmplitude));
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            if (start + i >= impulseAt)
                response.push_back(buffer.getSample(0, i));
    }
    // Only the left output is kept, though both channels receive the impulse.
    plugin.releaseResources();

    std::vector<double> db;
    for (double f : frequencies)
    {
        // The transform at one frequency, with a rotating phasor renormalised now and then.
        const auto step = std::polar(1.0, -2.0 * std::numbers::pi * f / sampleRate);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (std::size_t n = 0; n < response.size(); ++n)
        {
            sum += response[n] * phasor;
            phasor *= step;
            // Rounding in the repeated products lets the phasor's magnitude drift from 1; dividing
            // by its magnitude every 4096 samples pulls it back.
            if (n % 4096 == 0)
                phasor /= std::abs(phasor);
        }
        // The floor of 1e-12 caps the result at -240 dB so a zero sum never reaches log10 of zero.
        db.push_back(20.0 * std::log10(std::max(std::abs(sum) / impulseAmplitude, 1e-12)));
    }
    return db;
}

juce::Image drawResponsePlot(const juce::String& title, const std::vector<double>& frequencies,
                             const std::vector<ResponseCurve>& curves, double sampleRate)
{
    const int width = 1200, height = 700;
    const juce::Rectangle<float> area(80.0f, 60.0f, 820.0f, 570.0f);
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xfffbf7ef));

    // The dB range: the data's, rounded out to 5 dB, at least 20 dB tall.
    double lowest = 0.0, highest = 0.0;
    bool any = false;
    for (const auto& curve : curves)
        for (double v : curve.db)
        {
            lowest = any ? std::min(lowest, v) : v;
            highest = any ? std::max(highest, v) : v;
            any = true;
        }
    // Rounded out to multiples of 5 plus a 5 dB margin: data from -3.2 to 12.4 gives bottom -10
    // and top 20.
    double bottom = std::floor(lowest / 5.0) * 5.0 - 5.0;
    double top = std::ceil(highest / 5.0) * 5.0 + 5.0;
    // A range under 20 dB is re-centred on the multiple of 5 nearest its middle: data from 1 to 3
    // gives -5 and 10, middle round(0.5) * 5 = 5, so -5 to 15; no data gives -10 to 10.
    if (top - bottom < 20.0)
    {
        const double middle = std::round((top + bottom) / 10.0) * 5.0;
        bottom = middle - 10.0;
        top = middle + 10.0;
    }
    // Uses the fixed 10 Hz to 30 kHz span, not the data's, so curves measured at a low rate end
    // short of the right edge.
    const auto xOf = [&](double f)
    {
        const double t = std::log(f / lowestFrequency) / std::log(highestFrequency / lowestFrequency);
        return area.getX() + static_cast<float>(t) * area.getWidth();
    };
    // Inverted because image y grows downward: `bottom` lands on the area's bottom edge.
    const auto yOf = [&](double db)
    { return area.getBottom() - static_cast<float>((db - bottom) / (top - bottom)) * area.getHeight(); };

    const juce::Colour ink(0xff3a2e22), grid(0xffd9cfbf), minorGrid(0xffebe3d6);
    g.setFont(hesko::juce_compat::makeFont(14.0f));
    // Lines at 1 to 9 times each decade from 10 Hz; the break stops the 10 kHz decade after 30
    // kHz. Decades are darker, and only the 1, 2 and 5 multiples are labelled, such as 20k or 500.
    for (double decade = 10.0; decade < highestFrequency; decade *= 10.0)
        for (int k = 1; k < 10; ++k)
        {
            const double f = decade * k;
            if (f > highestFrequency)
                break;
            const float x = xOf(f);
            g.setColour(k == 1 ? grid : minorGrid);
            g.drawVerticalLine(static_cast<int>(x), area.getY(), area.getBottom());
            if (k == 1 || k == 2 || k == 5)
            {
                const auto label = f >= 1000.0 ? plainNumber(f / 1000.0, 6) + "k" : plainNumber(f, 6);
                g.setColour(ink);
                g.drawText(label, juce::Rectangle<float>(x - 30.0f, area.getBottom() + 6.0f, 60.0f, 18.0f),
                           juce::Justification::centred);
            }
        }
    // 10 dB steps once the range passes 40 dB, else 5; both divide the 5 dB-rounded limits, so the
    // int cast in the label loses nothing.
    const double dbStep = top - bottom > 40.0 ? 10.0 : 5.0;
    // Starts at the first multiple of the step at or above `bottom`; the 1e-9 slack keeps a line
    // at `top` despite accumulated rounding.
    for (double db = std::ceil(bottom / dbStep) * dbStep; db <= top + 1e-9; db += dbStep)
    {
        const float y = yOf(db);
        g.setColour(std::abs(db) < 1e-9 ? ink.withAlpha(0.5f) : grid);
        g.drawHorizontalLine(static_cast<int>(y), area.getX(), area.getRight());
        g.setColour(ink);
        g.drawText(juce::String(static_cast<int>(db)) + " dB",
                   juce::Rectangle<float>(10.0f, y - 9.0f, 62.0f, 18.0f), juce::Justification::centredRight);
    }
    g.setColour(ink);
    g.drawRect(area, 1.0f);
    g.drawText("Frequency (Hz)",
               juce::Rectangle<float>(area.getX(), area.getBottom() + 28.0f, area.getWidth(), 20.0f),
               juce::Justification::centred);
    g.setFont(hesko::juce_compat::makeFont(20.0f, juce::Font::bold));
    g.drawText(title, juce::Rectangle<float>(area.getX(), 15.0f, area.getWidth(), 30.0f),
               juce::Justification::centredLeft);
    g.setFont(hesko::juce_compat::makeFont(13.0f));
    // Shares the title's rectangle but is right-justified, so title and subtitle sit on one row.
    g.drawText("Amberslope through its VST3, small signal, " + plainNumber(sampleRate / 1000.0, 6) + " kHz",
               juce::Rectangle<float>(area.getX(), 15.0f, area.getWidth(), 30.0f),
               juce::Justification::centredRight);

    // Distinct colours that stay apart on paper and for the common colour-vision deficiencies.
    const juce::uint32 palette[] = {0xff0072b2, 0xffd55e00, 0xff009e73, 0xffcc79a7,
                                    0xffe69f00, 0xff56b4e9, 0xff7f3c8d, 0xff333333};
    // The clip keeps curves that leave the dB range from painting over the labels; restoring it
    // before the legend lets the legend draw outside the area.
    g.saveState();
    g.reduceClipRegion(area.toNearestInt());
    for (std::size_t c = 0; c < curves.size(); ++c)
    {
        juce::Path path;
        // Stops at the shorter of the two vectors, so a curve with fewer values than frequencies
        // ends early instead of reading past its end.
        for (std::size_t i = 0; i < frequencies.size() && i < curves[c].db.size(); ++i)
        {
            const juce::Point<float> p(xOf(frequencies[i]), yOf(curves[c].db[i]));
            if (i == 0)
                path.startNewSubPath(p);
            else
                path.lineTo(p);
        }
        // The palette repeats: a ninth curve gets the first curve's colour.
        g.setColour(juce::Colour(palette[c % std::size(palette)]));
        g.strokePath(path, juce::PathStrokeType(2.2f, juce::PathStrokeType::curved));
    }
    g.restoreState();

    // The legend, beside the plot.
    g.setFont(hesko::juce_compat::makeFont(15.0f));
    for (std::size_t c = 0; c < curves.size(); ++c)
    {
        const float y = area.getY() + 10.0f + 26.0f * static_cast<float>(c);
        g.setColour(juce::Colour(palette[c % std::size(palette)]));
        g.fillRect(juce::Rectangle<float>(area.getRight() + 20.0f, y + 7.0f, 28.0f, 4.0f));
        g.setColour(ink);
        g.drawText(curves[c].label, juce::Rectangle<float>(area.getRight() + 56.0f, y, 240.0f, 18.0f),
                   juce::Justification::centredLeft);
    }
    return image;
}

// Frequencies get 3 decimals and dB 4; a curve shorter than the frequency list leaves empty cells,
// so the columns stay aligned.
juce::String responseCsv(const std::vector<double>& frequencies, const std::vector<ResponseCurve>& curves)
{
    juce::String csv = "frequency_hz";
    for (const auto& curve : curves)
        csv << "," << csvField(curve.label);
    csv << "\n";
    for (std::size_t i = 0; i < frequencies.size(); ++i)
    {
        csv << juce::String(frequencies[i], 3);
        for (const auto& curve : curves)
            csv << "," << (i < curve.db.size() ? juce::String(curve.db[i], 4) : juce::String());
        csv << "\n";
    }
    return csv;
}

// Each setting is a parameter ID and a value as text, applied one by one through
// setParameterFromText by measureAndWrite, which loads a fresh instance per curve.
std::vector<ResponseFamily> referenceFamilies()
{
    using Settings = std::vector<std::pair<juce::String, juce::String>>;
    namespace p = parameters;
    // The table's IDs are string_views, so they are copied by data and size rather than read up to
    // a terminator.
    const auto id = [](const p::Parameter& row) { return juce::String(row.id.data(), row.id.size()); };
    const auto text = [](std::string_view label) { return juce::String(label.data(), label.size()); };
    std::vector<ResponseFamily> families;

    // Every low frequency the switch offers, every second step of the boost.
    for (const auto label : p::lowFrequency.labels)
    {
        // The switch's label text serves as the setting value, the file name part and the title,
        // so a label "60" gives the name low-boost-60Hz.
        const auto frequency = text(label);
        ResponseFamily family{
            "low-boost-" + frequency + "Hz", "Low boost 0 to 10 at " + frequency + " Hz", {}};
        for (int boost = 0; boost <= 10; boost += 2)
            family.curves.push_back(
                {"Boost " + juce::String(boost),
                 Settings{{id(p::lowFrequency), frequency}, {id(p::lowBoost), juce::String(boost)}},
                 {}});
        families.push_back(family);
    }

    ResponseFamily together{"low-boost-and-atten-60Hz", "Low boost and attenuation together at 60 Hz", {}};
    for (const auto& [boost, atten] :
         std::vector<std::pair<int, int>>{{10, 0}, {10, 3}, {10, 6}, {10, 10}, {5, 5}, {0, 10}})
        together.curves.push_back({"Boost " + juce::String(boost) + ", atten " + juce::String(atten),
                                   Settings{{id(p::lowFrequency), "60"},
                                            {id(p::lowBoost), juce::String(boost)},
                                            {id(p::lowAtten), juce::String(atten)}},
                                   {}});
    families.push_back(together);

    ResponseFamily bandwidth{
        "high-boost-bandwidth-10kHz", "High boost 10 at 10 kHz across the bandwidth", {}};
    // No settings, so this curve is measured at a fresh instance's defaults as a reference.
    bandwidth.curves.push_back({"Flat", Settings{}, {}});
    for (const char* width : {"0", "2.5", "5", "7.5", "10"})
        bandwidth.curves.push_back({juce::String("Bandwidth ") + width,
                                    Settings{{id(p::highBoostFrequency), "10"},
                                             {id(p::highBoost), "10"},
                                             {id(p::highBandwidth), width}},
                                    {}});
    families.push_back(bandwidth);

    // Every frequency of the attenuation's switch.
    ResponseFamily atten{"high-atten", "High attenuation at 5, 10 and 20 kHz", {}};
    atten.curves.push_back({"Flat", Settings{}, {}});
    // Two curves, at 5 and at 10, per position of the switch, after the one flat curve.
    for (const auto label : p::highAttenFrequency.labels)
        for (const char* amount : {"5", "10"})
            atten.curves.push_back(
                {juce::String("Atten ") + amount + " at " + text(label) + " kHz",
                 Settings{{id(p::highAttenFrequency), text(label)}, {id(p::highAtten), amount}},
                 {}});
    families.push_back(atten);
    return families;
}

// Builds the families only to read their names; nothing is measured.
juce::String familyNames()
{
    juce::StringArray names;
    for (const auto& family : referenceFamilies())
        names.add(family.name);
    return names.joinIntoString(", ");
}

} // namespace hesko::hosting
