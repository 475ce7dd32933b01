// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Every row of the parameter table reaches everything that hears of a parameter: the host's parameters
// in process (the built VST3's and CLAP's in their own tests), the texts hosts show and take, both tools'
// parsing, the sound, what a saved state must hold, the factory programs and the manual pages. (The LV2
// ports are checked against it with lilv, among the third-party tests; the panel's controls in the
// editor's tests.)
#include "state/ParameterTable.h"

#include "../AudioTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"
#include "state/ParameterIds.h"
#include "state/ParameterMapping.h"
#include "state/ParameterText.h"
#include "state/PresetLibrary.h"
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

// The end of a row's range farthest from `from`: a value that is surely another.
float elsewhere(const parameters::Parameter& row, float from)
{
    return from == row.maximum ? row.minimum : row.maximum;
}

TEST(ParameterTable, TheHostsParametersAreTheRowsInTheirOrder)
{
    AmberslopeAudioProcessor processor;
    const auto& hosted = processor.getParameters();
    ASSERT_EQ(hosted.size(), static_cast<int>(parameters::count)) << "a parameter no row declares";
    for (std::size_t i = 0; i < parameters::count; ++i)
    {
        const auto& row = parameters::table[i];
        SCOPED_TRACE(std::string(row.id));
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(hosted[static_cast<int>(i)]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), textOf(row.id)) << "in host order";
        EXPECT_EQ(processor.parameters.getParameter(textOf(row.id)), parameter);
        EXPECT_EQ(parameter->getName(1024), textOf(row.name));
        EXPECT_EQ(parameter->getLabel(), "") << "the unit is in the value's text";
        EXPECT_EQ(parameter->isAutomatable(), row.automatable);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ(range.start, row.minimum);
        EXPECT_EQ(range.end, row.maximum);
        EXPECT_EQ(range.skew, 1.0f);
        EXPECT_FALSE(range.symmetricSkew);
        EXPECT_FLOAT_EQ(range.convertFrom0to1(parameter->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue(textOf(row.id))->load(), row.defaultValue)
            << "a fresh instance starts at the default";
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
        EXPECT_EQ(choice != nullptr, row.kind == Kind::choice);
        EXPECT_EQ(dynamic_cast<juce::AudioParameterBool*>(parameter) != nullptr, row.kind == Kind::toggle);
        EXPECT_EQ(dynamic_cast<juce::AudioParameterFloat*>(parameter) != nullptr,
                  row.kind != Kind::choice && row.kind != Kind::toggle);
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
            EXPECT_NEAR(range.convertFrom0to1(parameter->getValueForText(textOf(text))), value,
                        resolutionOf(row) + 1e-4f)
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

// The rows' defaults are the engine's neutral setting: the flat network in both settings, Stereo,
// Standard, unity gains, fully processed, no noise, no Auto Gain.
TEST(ParameterTable, TheDefaultsAreTheEnginesNeutralSetting)
{
    const auto mapped = hesko::mapParameters(hesko::presets::defaultValues());
    const hesko::DspSettings neutral;
    EXPECT_TRUE(hesko::dsp::sameParameters(mapped.equalizer, hesko::dsp::ProgramEqParameters{}));
    EXPECT_TRUE(hesko::dsp::sameParameters(mapped.secondEqualizer, hesko::dsp::ProgramEqParameters{}));
    EXPECT_EQ(mapped.stereoMode, neutral.stereoMode);
    EXPECT_EQ(mapped.quality, neutral.quality);
    EXPECT_EQ(mapped.autoGain, neutral.autoGain);
    EXPECT_EQ(mapped.analogNoise, neutral.analogNoise);
    EXPECT_EQ(mapped.mix, neutral.mix);
    EXPECT_EQ(mapped.outputGain, neutral.outputGain);
    EXPECT_EQ(mapped.inputGain, neutral.inputGain);
}

// Moving any one row moves the sound: each reaches the signal path through the processor. The setting
// moved from is busy enough for every row to matter: amounts up, the second setting apart from the
// first, and Dual, so that the second setting is heard.
TEST(ParameterTable, EveryRowReachesTheSound)
{
    auto busy = hesko::presets::defaultValues();
    for (std::size_t i = 0; i < parameters::count; ++i)
        if (parameters::table[i].kind == Kind::amount)
            busy[i] = parameters::table[i].setting == parameters::Setting::second ? 2.5f : 6.0f;
    busy[parameters::indexOf(parameters::stereoMode.id)] = 1.0f;

    const auto input = hesko::test::tone(48000.0, {100.0, 3000.0, 12000.0}, 0.2, 4096);
    const auto renderOf = [&input](const hesko::PlainParameterValues& values)
    {
        AmberslopeAudioProcessor processor;
        for (std::size_t i = 0; i < parameters::count; ++i)
            hesko::test::setPlain(processor, hesko::parameter_ids::all[i], values[i]);
        // Offline, each block plays the circuit its setting compiles to, from the first block on.
        processor.setNonRealtime(true);
        processor.prepareToPlay(48000.0, 512);
        return hesko::test::render<float>(processor, input, 2, 512);
    };
    const auto reference = renderOf(busy);
    for (std::size_t i = 0; i < parameters::count; ++i)
    {
        const auto& row = parameters::table[i];
        auto moved = busy;
        moved[i] = elsewhere(row, busy[i]);
        const auto heard = renderOf(moved);
        double difference = 0.0;
        for (std::size_t ch = 0; ch < heard.size(); ++ch)
            for (std::size_t n = 0; n < heard[ch].size(); ++n)
                difference = std::max(difference, std::abs(heard[ch][n] - reference[ch][n]));
        EXPECT_GT(difference, 1e-6) << row.id << " from " << busy[i] << " to " << moved[i]
                                    << " changes nothing";
    }
}

// A saved state holds each row from the version that brought it: an older state loads with the rows it
// predates at their defaults (a second-setting control as its first-setting counterpart), and a state
// that lacks a row it should hold, or holds one outside its range, is refused.
TEST(ParameterTable, AStateHoldsEachRowFromTheVersionThatBroughtIt)
{
    const auto ranges = hesko::state::parameterRanges();
    ASSERT_EQ(ranges.size(), parameters::count);
    const auto defaults = hesko::presets::defaultValues();
    // A document of version `version` holding `values` for the rows in `held`.
    const auto read = [&ranges](int version, const hesko::PlainParameterValues& values,
                                const std::function<bool(const parameters::Parameter&)>& held)
    {
        std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?> <HeskoParameters stateVersion=")" +
                          std::to_string(version) + "\">";
        for (std::size_t i = 0; i < parameters::count; ++i)
            if (held(parameters::table[i]))
                xml += std::string(R"(<PARAM id=")") + hesko::parameter_ids::all[i] + R"(" value=")" +
                       juce::String(values[i]).toStdString() + R"("/>)";
        xml += "</HeskoParameters>";
        return hesko::state::readDocument(xml.data(), xml.size(), ranges).tree;
    };
    for (int version = 1; version <= hesko::state::currentStateVersion; ++version)
    {
        SCOPED_TRACE("version " + std::to_string(version));
        hesko::PlainParameterValues saved{};
        for (std::size_t i = 0; i < parameters::count; ++i)
            saved[i] = elsewhere(parameters::table[i], defaults[i]);
        const auto holds = [version](const parameters::Parameter& row)
        { return row.sinceVersion <= version; };
        const auto tree = read(version, saved, holds);
        ASSERT_TRUE(tree.has_value());
        const auto loaded = hesko::presets::readSetting(*tree);
        for (std::size_t i = 0; i < parameters::count; ++i)
        {
            const auto& row = parameters::table[i];
            const auto expected = holds(row)              ? saved[i]
                                  : !row.startsAs.empty() ? saved[parameters::indexOf(row.startsAs)]
                                                          : defaults[i];
            EXPECT_EQ(loaded[i], expected) << row.id;
        }
        for (const auto& row : parameters::table)
        {
            if (!holds(row))
                continue;
            SCOPED_TRACE(std::string(row.id));
            EXPECT_FALSE(read(version, saved, [&](const auto& r) { return holds(r) && r.id != row.id; }))
                << "a state without it";
            for (const float beyond : {row.minimum - 1.0f, row.maximum + 1.0f})
            {
                auto outside = saved;
                outside[parameters::indexOf(row.id)] = beyond;
                EXPECT_FALSE(read(version, outside, holds)) << beyond;
            }
        }
    }
}

// A program sets the rows programs set, each whatever it was before, the second setting as the first,
// and leaves every other row as it was; Default puts them at their defaults.
TEST(ParameterTable, AProgramSetsTheRowsProgramsSetAndNoOther)
{
    const auto defaults = hesko::presets::defaultValues();
    hesko::PlainParameterValues current{};
    for (std::size_t i = 0; i < parameters::count; ++i)
        current[i] = elsewhere(parameters::table[i], defaults[i]);
    const auto programs = 1 + static_cast<int>(hesko::presets::factoryPresets().size());
    for (int program = 0; program < programs; ++program)
    {
        SCOPED_TRACE("program " + std::to_string(program));
        const auto fromCurrent = hesko::presets::programValues(program, current);
        const auto fromDefaults = hesko::presets::programValues(program, defaults);
        for (std::size_t i = 0; i < parameters::count; ++i)
        {
            const auto& row = parameters::table[i];
            if (!row.setByPrograms)
            {
                EXPECT_EQ(fromCurrent[i], current[i]) << row.id << " is the user's";
                continue;
            }
            EXPECT_EQ(fromCurrent[i], fromDefaults[i]) << row.id << " is the program's";
            if (program == 0)
            {
                EXPECT_EQ(fromCurrent[i], defaults[i]) << row.id;
            }
            if (row.setting == parameters::Setting::second)
            {
                EXPECT_EQ(fromCurrent[i], fromCurrent[parameters::indexOf(row.startsAs)]) << row.id;
            }
        }
    }
}

// Where a released build saved a setting as Default, unedited, every control a program sets is at the
// row's default: the defaults are still what they were. (A factory preset may have been retuned since;
// Default never is.)
TEST(ParameterTable, DefaultSavedByReleasedBuildsHoldsTheRowsDefaults)
{
    const auto ranges = hesko::state::parameterRanges();
    int checked = 0;
    for (const auto& file : juce::File(AMBERSLOPE_TEST_FIXTURE_DIR)
                                .getChildFile("states")
                                .findChildFiles(juce::File::findFiles, false, "*.state"))
    {
        SCOPED_TRACE(file.getFileName());
        juce::MemoryBlock saved;
        ASSERT_TRUE(file.loadFileAsData(saved));
        const auto tree =
            hesko::state::readState(saved.getData(), static_cast<int>(saved.getSize()), ranges).tree;
        ASSERT_TRUE(tree.has_value());
        namespace keys = hesko::state::keys;
        for (const auto& setting : {*tree, tree->getChildWithName(keys::compare).getChild(0)})
        {
            if (setting.getProperty(keys::presetName).toString() != "Default" ||
                static_cast<int>(setting.getProperty(keys::presetEdited, 1)) != 0)
                continue;
            ++checked;
            const auto values = hesko::presets::readSetting(setting);
            for (std::size_t i = 0; i < parameters::count; ++i)
            {
                if (parameters::table[i].setByPrograms)
                {
                    EXPECT_EQ(values[i], parameters::table[i].defaultValue) << parameters::table[i].id;
                }
            }
        }
    }
    EXPECT_GT(checked, 0) << "no fixture holds Default unedited";
}

// The manual pages list every row with what the tools take for it.
TEST(ParameterTable, TheManualPagesListEveryRow)
{
    for (const char* page : {"amberslope-host.1", "amberslope-curve.1"})
    {
        const auto text = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR)
                              .getChildFile("packaging")
                              .getChildFile(page)
                              .loadFileAsString();
        ASSERT_TRUE(text.isNotEmpty()) << page;
        for (const auto& row : parameters::table)
        {
            const auto takes = textOf(parameters::whatItTakes(row)).replace("-", "\\-");
            EXPECT_TRUE(text.contains(".TP\n.B " + textOf(row.id) + "\n" + takes)) << page << ": " << row.id;
        }
    }
}
} // namespace
