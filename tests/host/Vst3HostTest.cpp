// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "HostedPlugin.h"
#include "state/ParameterText.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using hesko::hosting::HostedPlugin;

// Loads the built bundle through JUCE's VST3 hosting: what any VST3 host would see.
class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = HostedPlugin::load(juce::File(AMBERSLOPE_VST3_BUNDLE), 48000.0, 512, error);
        ASSERT_NE(plugin.instance, nullptr) << error;
    }

    HostedPlugin plugin;
};

TEST_F(Vst3Host, SeesTheIdentity)
{
    EXPECT_EQ(plugin.description.name, juce::String("Amberslope"));
    EXPECT_EQ(plugin.description.manufacturerName, juce::String("Hesko"));
    EXPECT_EQ(plugin.description.version, juce::String("0.14.0"));
    EXPECT_EQ(plugin.description.category, juce::String("Fx|EQ"));
    EXPECT_EQ(plugin.description.pluginFormatName, juce::String("VST3"));
    EXPECT_FALSE(plugin.description.isInstrument);
    EXPECT_FALSE(plugin.instance->acceptsMidi());
    EXPECT_FALSE(plugin.instance->producesMidi());
    EXPECT_TRUE(plugin.instance->hasEditor());
}

// Every row of the parameter table, in host order, under its name, showing its default in the row's
// own text, and automatable as the row says (everything but Quality).
TEST_F(Vst3Host, SeesTheParametersWithTheirDefaults)
{
    namespace parameters = hesko::parameters;
    constexpr int ours = static_cast<int>(parameters::count);
    const auto& params = plugin.instance->getParameters();
    // JUCE's VST3 wrapper appends the host bypass after ours, since we offer none of our own, and
    // the program change, since there is more than one program.
    ASSERT_EQ(params.size(), ours + 2);
    EXPECT_EQ(params[ours]->getName(100), "Bypass");
    EXPECT_EQ(params[ours + 1]->getName(100), "Program");
    for (int i = 0; i < ours; ++i)
    {
        const auto& row = parameters::table[static_cast<std::size_t>(i)];
        SCOPED_TRACE(std::string(row.id));
        const auto defaultText = juce::String::fromUTF8(parameters::hostText(row, row.defaultValue).c_str());
        EXPECT_EQ(params[i]->getName(100),
                  juce::String::fromUTF8(row.name.data(), static_cast<int>(row.name.size())));
        EXPECT_EQ(params[i]->getText(params[i]->getDefaultValue(), 100), defaultText);
        EXPECT_EQ(params[i]->getCurrentValueAsText(), defaultText);
        EXPECT_EQ(params[i]->isAutomatable(), row.automatable);
    }
}

// The parameters in groups a host shows (VST3 units), each a run of the table, so that the order a
// host lists them in, and with it every saved automation's target, stays.
TEST_F(Vst3Host, SeesTheParametersInGroupsWithoutChangingTheirOrder)
{
    const std::vector<std::pair<const char*, std::vector<const char*>>> expected{
        {"Low", {"Low Frequency", "Low Boost", "Low Attenuation"}},
        {"High",
         {"High Boost Frequency", "High Boost", "High Bandwidth", "High Attenuation Frequency",
          "High Attenuation"}},
        {"Amplifier", {"EQ In", "Analog Noise", "Output Trim"}},
        {"Global", {"Quality", "Input"}},
        {"Stereo",
         {"Stereo Mode", "Low Frequency 2", "Low Boost 2", "Low Attenuation 2", "High Boost Frequency 2",
          "High Boost 2", "High Bandwidth 2", "High Attenuation Frequency 2", "High Attenuation 2",
          "EQ In 2"}},
        {"Output", {"Auto Gain", "Mix", "Level Match"}},
    };
    const auto groups = plugin.instance->getParameterTree().getSubgroups(false);
    ASSERT_EQ(static_cast<std::size_t>(groups.size()), expected.size());
    int index = 0;
    const auto& all = plugin.instance->getParameters();
    for (std::size_t g = 0; g < expected.size(); ++g)
    {
        SCOPED_TRACE(expected[g].first);
        EXPECT_EQ(groups[static_cast<int>(g)]->getName(), expected[g].first);
        const auto inGroup = groups[static_cast<int>(g)]->getParameters(false);
        ASSERT_EQ(static_cast<std::size_t>(inGroup.size()), expected[g].second.size());
        for (std::size_t i = 0; i < expected[g].second.size(); ++i)
        {
            EXPECT_EQ(inGroup[static_cast<int>(i)]->getName(100), expected[g].second[i]);
            EXPECT_EQ(inGroup[static_cast<int>(i)], all[index++]) << "in the table's place";
        }
    }
    EXPECT_EQ(index, static_cast<int>(hesko::parameters::count));
}

TEST_F(Vst3Host, LoadsMonoAndStereoButNotMonoToStereo)
{
    std::map<std::string, bool> accepted;
    for (const auto& answer : hesko::hosting::probeLayouts(*plugin.instance))
        accepted[answer.name] = answer.accepted;
    EXPECT_TRUE(accepted.at("mono"));
    EXPECT_TRUE(accepted.at("stereo"));
    EXPECT_FALSE(accepted.at("mono->stereo"));
    EXPECT_FALSE(accepted.at("5.1"));
}
// What a host shows and what it takes, through the VST3: every value's text reads back to the same
// value, and the forms people type land where they mean.
TEST_F(Vst3Host, ShowsValuesWithTheirUnitsAndTakesWhatPeopleType)
{
    const auto& params = plugin.instance->getParameters();
    const juce::String minus(juce::CharPointer_UTF8("\xe2\x88\x92"));
    const struct
    {
        int index;
        juce::String typed;
        juce::String shown; // what the host shows afterwards
    } cases[] = {
        {0, "30", "30 Hz"},
        {0, "100 Hz", "100 Hz"},
        {0, "0.1k", "100 Hz"},
        {0, "25", "30 Hz"},
        {1, "6.25", "6.25"},
        {1, "11", "10.00"},
        {1, "3,5", "3.50"},
        {3, "8k", "8 kHz"},
        {3, "12 kHz", "12 kHz"},
        {3, "3000", "3 kHz"},
        {3, "16000 Hz", "16 kHz"},
        {3, "10,000 Hz", "10 kHz"}, // a comma grouping thousands, not a decimal comma
        {3, "12,000", "12 kHz"},
        {0, "1,000.0 Hz", "100 Hz"},
        {6, "4,5 k", "5 kHz"},
        {3, "5", "5 kHz"},
        {5, "7.5", "7.50"},
        {6, "20k", "20 kHz"},
        {6, "5000", "5 kHz"},
        {8, "off", "Off"},
        {8, "On", "On"},
        {9, "1", "On"},
        {9, "no", "Off"},
        {10, "-3", minus + "3.0 dB"},
        {10, "-3 dB", minus + "3.0 dB"},
        {10, minus + "4.5dB", minus + "4.5 dB"},
        {10, "+2", "+2.0 dB"},
        {10, "-20", minus + "12.0 dB"},
        {11, "high", "High"},
        {11, "Standard", "Standard"},
        {12, "4.5 dB", "+4.5 dB"},
        {12, "-24", minus + "24.0 dB"},
    };
    for (const auto& c : cases)
    {
        auto* parameter = params[c.index];
        SCOPED_TRACE(parameter->getName(64) + " typed " + c.typed);
        parameter->setValueNotifyingHost(parameter->getValueForText(c.typed));
        EXPECT_EQ(parameter->getCurrentValueAsText(), c.shown);
    }

    // Every step of every switch, and values across each knob's range: value -> text -> same value, to
    // within half the text's last decimal.
    for (std::size_t i = 0; i < hesko::parameters::count; ++i)
    {
        using hesko::parameters::Kind;
        const auto& row = hesko::parameters::table[i];
        auto* parameter = params[static_cast<int>(i)];
        SCOPED_TRACE(parameter->getName(64));
        const double lastDecimal = row.kind == Kind::amount ? 0.01 : row.kind == Kind::decibels ? 0.1 : 1.0;
        const double tolerance =
            parameter->isDiscrete() ? 1e-6 : 0.5 * lastDecimal / (row.maximum - row.minimum) + 1e-6;
        const int steps = parameter->isDiscrete() ? parameter->getNumSteps() : 41;
        for (int step = 0; step < steps; ++step)
        {
            const float value = static_cast<float>(step) / static_cast<float>(steps - 1);
            const auto text = parameter->getText(value, 64);
            const float back = parameter->getValueForText(text);
            EXPECT_NEAR(back, value, tolerance) << text;
            EXPECT_EQ(parameter->getText(back, 64), text);
        }
    }
}
} // namespace
