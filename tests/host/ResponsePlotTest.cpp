// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ResponsePlot.h"
#include "../AudioTestSupport.h"
#include "HostedPlugin.h"
#include "dsp/circuit/FrequencyResponse.h"
#include "dsp/circuit/RealtimePassiveEq.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using hesko::hosting::ResponseCurve;

// Loads the VST3 bundle at the given rate with 512-sample blocks, applies each id/value pair as
// text and returns the magnitude in dB at each frequency. If the load fails it records a failure
// and returns an empty vector, which the callers' size assertions then stop on.
std::vector<double> measured(const std::vector<std::pair<juce::String, juce::String>>& settings, double rate,
                             const std::vector<double>& frequencies)
{
    juce::String error;
    auto plugin = hesko::hosting::HostedPlugin::load(juce::File(AMBERSLOPE_VST3_BUNDLE), rate, 512, error);
    EXPECT_NE(plugin.instance, nullptr) << error;
    if (plugin.instance == nullptr)
        return {};
    for (const auto& [id, value] : settings)
        EXPECT_TRUE(hesko::hosting::setParameterFromText(*plugin.instance, id, value, error)) << error;
    return hesko::hosting::measureMagnitudeDb(*plugin.instance, rate, frequencies);
}

// Gain in dB at f of a freshly prepared RealtimePassiveEq circuit. Passing default parameters
// gives the flat network, which the test subtracts as its reference.
double passiveNetworkDb(const hesko::dsp::ProgramEqParameters& p, double processingRate, double f)
{
    hesko::dsp::circuit::RealtimePassiveEq eq;
    eq.prepare(processingRate, p);
    return 20.0 * std::log10(std::abs(hesko::dsp::circuit::frequencyResponse(eq.getCircuit(), f)));
}

// The impulse measurement through the VST3, relative to the flat setting, is the passive network's
// curve: the over-samplers and the amplifier are the same for both and linear at this level.
TEST(ResponsePlot, TheImpulseMeasurementFollowsThePassiveNetwork)
{
    const double rate = 96000.0;
    const std::vector<double> frequencies{20, 60, 150, 1000, 5000, 10000, 20000};
    // With no settings this is the flat reference. Subtracting it from the boosted curve cancels
    // what both measurements share.
    const auto flat = measured({}, rate, frequencies);
    // These are the text form of the settings that forRecord receives as raw values below. Both
    // must describe the same setting for the expected curve to match.
    const std::vector<std::pair<juce::String, juce::String>> boost{
        {"lowFrequency", "60"}, {"lowBoost", "10"}, {"highBoostFrequency", "10"}, {"highBoost", "6"}};
    const auto curve = measured(boost, rate, frequencies);
    ASSERT_EQ(flat.size(), frequencies.size());
    ASSERT_EQ(curve.size(), frequencies.size());

    AmberslopeAudioProcessor forRecord;
    hesko::test::applySettings(
        forRecord,
        {{"lowFrequency", 2.0f}, {"lowBoost", 10.0f}, {"highBoostFrequency", 4.0f}, {"highBoost", 6.0f}});
    const auto record = hesko::test::requestedRecord(forRecord);
    for (std::size_t k = 0; k < frequencies.size(); ++k)
    {
        const double f = frequencies[k];
        // The network is evaluated at twice the host rate, 192000 here, and both terms use that
        // same rate.
        const double expected = passiveNetworkDb(record, 2 * rate, f) - passiveNetworkDb({}, 2 * rate, f);
        EXPECT_NEAR(curve[k] - flat[k], expected, 0.1) << f << " Hz";
    }
    // Index 1 is 60 Hz, the low boost's frequency. More than 10 dB there shows the settings took
    // effect, so the comparison cannot pass on two flat curves.
    EXPECT_GT(curve[1] - flat[1], 10.0) << "the boost is really there";
}

TEST(ResponsePlot, TheFrequencyAxisRunsFromTenHertzToThirtyKilohertzAndStopsShortOfNyquist)
{
    // At 96 kHz the axis reaches the full 30 kHz. At 44.1 kHz it must end between 80 % and 95 % of
    // Nyquist, that is between 17640 and 20947.5 Hz.
    const auto wide = hesko::hosting::responseFrequencies(96000.0);
    EXPECT_NEAR(wide.front(), 10.0, 1e-9);
    EXPECT_NEAR(wide.back(), 30000.0, 1e-6);
    const auto narrow = hesko::hosting::responseFrequencies(44100.0);
    EXPECT_LE(narrow.back(), 0.95 * 22050.0);
    EXPECT_GT(narrow.back(), 0.8 * 22050.0);
}

TEST(ResponsePlot, EveryReferenceFamilyCurveIsASettingThePluginTakes)
{
    std::set<juce::String> names;
    for (const auto& family : hesko::hosting::referenceFamilies())
    {
        SCOPED_TRACE(family.name);
        // insert().second is false for an element already in the set, so a repeated family name or
        // curve label fails here.
        EXPECT_TRUE(names.insert(family.name).second) << "family names are file names: unique";
        std::set<juce::String> labels;
        for (const auto& curve : family.curves)
        {
            EXPECT_TRUE(labels.insert(curve.label).second) << curve.label;
            AmberslopeAudioProcessor processor;
            for (const auto& [id, value] : curve.settings)
            {
                juce::String error;
                EXPECT_TRUE(hesko::hosting::setParameterFromText(processor, id, value, error)) << error;
                // Reading the value back as text and comparing it as a number checks that the
                // plug-in kept the exact value rather than snapping it to another step.
                EXPECT_DOUBLE_EQ(
                    processor.parameters.getParameter(id)->getCurrentValueAsText().getDoubleValue(),
                    value.getDoubleValue())
                    << curve.label << ": " << id;
            }
        }
    }
}

TEST(ResponsePlot, TheCsvHasAColumnPerCurveAndQuotesLabelsThatNeedIt)
{
    const std::vector<double> frequencies{10.0, 1000.0};
    const std::vector<ResponseCurve> curves{{"Boost 10", {}, {1.5, -0.25}},
                                            {"Boost 5, atten 5", {}, {0.0, 2.0}}};
    // trimEnd drops the trailing newline, so fromLines yields exactly one header and one row per
    // frequency.
    const auto lines =
        juce::StringArray::fromLines(hesko::hosting::responseCsv(frequencies, curves).trimEnd());
    ASSERT_EQ(lines.size(), 3);
    // Only the label that contains a comma is quoted. Frequencies are printed with three decimals
    // and levels with four.
    EXPECT_EQ(lines[0], "frequency_hz,Boost 10,\"Boost 5, atten 5\"");
    EXPECT_EQ(lines[1], "10.000,1.5000,0.0000");
    EXPECT_EQ(lines[2], "1000.000,-0.2500,2.0000");
}
} // namespace
