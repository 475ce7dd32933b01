// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Every consumer of the parameter table agrees with it: the host's parameters (in process and through
// the built VST3), the texts hosts show and take, both tools' parsing, the mapping's defaults, what a
// saved state must hold, the factory programs and the manual pages. (The LV2 ports are checked against
// it with lilv, among the third-party tests.)
#include "state/ParameterTable.h"

#include "HostedPlugin.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"
#include "state/ParameterMapping.h"
#include "state/ParameterText.h"
#include "state/StateValidation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace parameters = hesko::parameters;
using parameters::Kind;

juce::String textOf(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// How far a value may move through its own text: the text's last decimal, halved.
float resolutionOf(const parameters::Parameter& row)
{
    switch (row.kind)
    {
    case Kind::decibels:
        return 0.05f;
    case Kind::percent:
        return 0.5f;
    case Kind::amount:
        return 0.005f;
    case Kind::choice:
    case Kind::toggle:
        break;
    }
    return 0.0f;
}

// Plain values worth checking for a row: its ends, its default and a point between.
std::vector<float> samplesOf(const parameters::Parameter& row)
{
    std::vector<float> values{row.minimum, row.defaultValue, row.maximum};
    if (row.kind != Kind::choice && row.kind != Kind::toggle)
        values.push_back(row.minimum + 0.37f * (row.maximum - row.minimum));
    return values;
}

TEST(ParameterTable, TheHostsParametersAreTheRowsInTheirOrder)
{
    AmberslopeAudioProcessor processor;
    const auto& hosted = processor.getParameters();
    ASSERT_GE(hosted.size(), static_cast<int>(parameters::count));
    for (std::size_t i = 0; i < parameters::count; ++i)
    {
        const auto& row = parameters::table[i];
        SCOPED_TRACE(std::string(row.id));
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(hosted[static_cast<int>(i)]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), textOf(row.id)) << "in host order";
        EXPECT_EQ(parameter->getName(1024), textOf(row.name));
        EXPECT_EQ(parameter->isAutomatable(), row.automatable);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ(range.start, row.minimum);
        EXPECT_EQ(range.end, row.maximum);
        EXPECT_FLOAT_EQ(range.convertFrom0to1(parameter->getDefaultValue()), row.defaultValue);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
        EXPECT_EQ(choice != nullptr, row.kind == Kind::choice);
        EXPECT_EQ(dynamic_cast<juce::AudioParameterBool*>(parameter) != nullptr, row.kind == Kind::toggle);
        if (choice != nullptr)
        {
            ASSERT_EQ(static_cast<std::size_t>(choice->choices.size()), row.labels.size());
            for (std::size_t k = 0; k < row.labels.size(); ++k)
                EXPECT_EQ(choice->choices[static_cast<int>(k)], textOf(row.labels[k]));
        }
        else if (row.kind != Kind::toggle)
        {
            EXPECT_FLOAT_EQ(range.interval, row.step);
        }
        // What the host shows at a value is the row's text, and what it reads from that text the value.
        for (const float value : samplesOf(row))
        {
            const auto text = parameters::hostText(row, value);
            EXPECT_EQ(parameter->getText(range.convertTo0to1(value), 1024), textOf(text)) << value;
            EXPECT_NEAR(range.convertFrom0to1(parameter->getValueForText(textOf(text))), value, resolutionOf(row) + 1e-4f)
                << text;
        }
    }
}

// Whatever a host shows, both tools take back as the same value: the tools' exact reading agrees with
// the hosts' reading on every text the plug-in writes.
TEST(ParameterTable, ToolsTakeEveryTextHostsShow)
{
    for (const auto& row : parameters::table)
        for (const float value : samplesOf(row))
        {
            const auto text = parameters::hostText(row, value);
            SCOPED_TRACE(std::string(row.id) + " " + text);
            const auto host = parameters::parseHostText(row, text);
            const auto tool = parameters::parseExactly(row, text);
            ASSERT_TRUE(host.has_value());
            ASSERT_TRUE(tool.has_value());
            EXPECT_EQ(*host, *tool);
            EXPECT_NEAR(*tool, value, resolutionOf(row) + 1e-4f);
        }
}

// The defaults the table gives are the DSP's own: a fresh processor, Default and the mapping agree.
TEST(ParameterTable, TheDefaultsAreTheDspsDefaults)
{
    const auto defaults = hesko::presets::defaultValues();
    for (std::size_t i = 0; i < parameters::count; ++i)
        EXPECT_EQ(defaults[i], parameters::table[i].defaultValue) << parameters::table[i].id;
    const auto mapped = hesko::mapParameters(defaults);
    const hesko::DspSettings fresh;
    EXPECT_TRUE(hesko::dsp::sameParameters(mapped.equalizer, hesko::dsp::ProgramEqParameters{}));
    EXPECT_TRUE(hesko::dsp::sameParameters(mapped.secondEqualizer, hesko::dsp::ProgramEqParameters{}));
    EXPECT_EQ(mapped.stereoMode, fresh.stereoMode);
    EXPECT_EQ(mapped.quality, fresh.quality);
    EXPECT_EQ(mapped.autoGain, fresh.autoGain);
    EXPECT_EQ(mapped.analogNoise, fresh.analogNoise);
    EXPECT_EQ(mapped.mix, fresh.mix);
    EXPECT_EQ(mapped.outputGain, fresh.outputGain);
    EXPECT_EQ(mapped.inputGain, fresh.inputGain);

    AmberslopeAudioProcessor processor;
    for (std::size_t i = 0; i < parameters::count; ++i)
    {
        auto* parameter = processor.parameters.getParameter(hesko::parameter_ids::all[i]);
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getValue()), defaults[i]) << parameters::table[i].id;
    }
}

// A saved state must hold each row within its range, from the version that introduced it; an older
// state's missing second-setting control starts as the first setting's.
TEST(ParameterTable, AStateHoldsWhatTheRowsSay)
{
    const auto ranges = hesko::state::parameterRanges();
    ASSERT_EQ(ranges.size(), parameters::count);
    for (std::size_t i = 0; i < parameters::count; ++i)
    {
        const auto& row = parameters::table[i];
        SCOPED_TRACE(std::string(row.id));
        EXPECT_EQ(ranges[i].id, textOf(row.id));
        EXPECT_EQ(ranges[i].start, row.minimum);
        EXPECT_EQ(ranges[i].end, row.maximum);
        EXPECT_EQ(ranges[i].sinceVersion, row.sinceVersion);
        EXPECT_EQ(ranges[i].defaultValue, row.defaultValue);
        EXPECT_EQ(ranges[i].defaultFrom, textOf(row.startsAs));
        EXPECT_LE(row.sinceVersion, hesko::state::currentStateVersion);
        EXPECT_EQ(hesko::presets::programSets(row.id.data()), row.setByPrograms);
    }
}

// The built VST3 tells hosts what may be automated: everything but Quality.
TEST(ParameterTable, TheVst3TellsHostsWhatTheyMayAutomate)
{
    juce::String error;
    auto plugin = hesko::hosting::HostedPlugin::load(juce::File(AMBERSLOPE_VST3_BUNDLE), 48000.0, 256, error);
    ASSERT_NE(plugin.instance, nullptr) << error;
    for (const auto& row : parameters::table)
    {
        auto* parameter = hesko::hosting::findParameter(*plugin.instance, textOf(row.id));
        ASSERT_NE(parameter, nullptr) << row.id;
        EXPECT_EQ(parameter->isAutomatable(), row.automatable) << row.id;
    }
}

// The manual pages list every row with what the tools take for it.
TEST(ParameterTable, TheManualPagesListEveryRow)
{
    for (const char* page : {"amberslope-host.1", "amberslope-curve.1"})
    {
        const auto text =
            juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("packaging").getChildFile(page).loadFileAsString();
        ASSERT_TRUE(text.isNotEmpty()) << page;
        for (const auto& row : parameters::table)
        {
            const auto takes = textOf(parameters::whatItTakes(row)).replace("-", "\\-");
            EXPECT_TRUE(text.contains(".TP\n.B " + textOf(row.id) + "\n" + takes)) << page << ": " << row.id;
        }
    }
}
} // namespace
