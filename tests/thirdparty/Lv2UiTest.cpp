// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The built LV2 plug-in and its UI in a small host of the tests' own (amberslope_lv2_ui_probe), on a
// virtual X display: what changes inside the plug-in while its UI is open reaches the host's control
// ports through the UI's port writes, so that a host that shows ports follows the editor and its preset
// menu, and nothing the host wrote itself is written back.
#include "ChildProgram.h"
#include "VirtualDisplay.h"
#include "lv2/Lv2PortLayout.h"
#include "plugin/PluginProcessor.h"
#include "state/ParameterIds.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace
{
namespace ids = hesko::parameter_ids;
using hesko::lv2::firstParameterPort;
using hesko::lv2::parameterPortCount;
using Values = std::array<float, parameterPortCount>;

Values lv2Values(AmberslopeAudioProcessor& processor)
{
    Values values{};
    for (std::size_t p = 0; p < parameterPortCount; ++p)
    {
        auto* parameter = processor.parameters.getParameter(ids::all[p]);
        values[p] = parameter->convertFrom0to1(parameter->getValue());
    }
    return values;
}

std::size_t indexOf(const char* id)
{
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        if (juce::String(ids::all[p]) == id)
            return p;
    return parameterPortCount;
}

struct ProbeReport
{
    std::map<std::string, std::map<std::uint32_t, std::vector<float>>> writes; // by phase, then port
    std::map<std::string, juce::MemoryBlock> states;                           // by the phase they follow
    bool done = false;
    juce::String text;
};

ProbeReport parse(const juce::String& text)
{
    ProbeReport report;
    report.text = text;
    std::string phase;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        const auto fields = juce::StringArray::fromTokens(line, " ", "");
        if (fields[0] == "PHASE")
            report.writes[phase = fields[1].toStdString()];
        else if (fields[0] == "WRITE" && fields.size() == 3)
            report.writes[phase][static_cast<std::uint32_t>(fields[1].getIntValue())].push_back(
                fields[2].getFloatValue());
        else if (fields[0] == "STATE")
            report.states[phase].fromBase64Encoding(line.fromFirstOccurrenceOf(" ", false, false));
        else if (fields[0] == "DONE")
            report.done = true;
    }
    return report;
}

TEST(Lv2Ui, ThePluginsOwnChangesReachTheHostsPortsAndTheHostsDoNotComeBack)
{
    AmberslopeAudioProcessor reference;
    const auto defaults = lv2Values(reference);
    int program = -1;
    for (int p = 0; p < reference.getNumPrograms(); ++p)
        if (reference.getProgramName(p) == "Vocal: air")
            program = p;
    ASSERT_GE(program, 0);
    reference.setCurrentProgram(program);
    const auto preset = lv2Values(reference);
    const auto output = indexOf(ids::outputGain);
    constexpr float hostValue = -4.0f;
    int changed = 0;
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        changed += std::abs(preset[p] - defaults[p]) > 1e-4f;
    ASSERT_GE(changed, 3) << "the program has to change something to show";

    const auto out = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("lv2-ui");
    out.createDirectory();
    hesko::test::VirtualDisplay xvfb(450, out, "1280x800x24");
    ASSERT_TRUE(xvfb.ready()) << "Xvfb did not start";
    const auto& display = xvfb.name();

    std::vector<std::string> command{
        AMBERSLOPE_LV2_UI_PROBE,
        juce::File(AMBERSLOPE_LV2_BUNDLE).getChildFile("libAmberslope.so").getFullPathName().toStdString(),
        std::to_string(program), juce::String(hostValue).toStdString()};
    for (const auto value : defaults)
        command.push_back(juce::String(value, 9).toStdString());
    const auto log = out.getChildFile("probe.txt");
    log.deleteFile();
    {
        hesko::test::ChildProgram probe(command, log.getFullPathName().toStdString(), {"DISPLAY=" + display});
        ASSERT_TRUE(probe.started());
        for (int i = 0; i < 600 && probe.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    xvfb.stop();
    const auto report = parse(log.loadFileAsString());
    ASSERT_TRUE(report.done) << report.text;

    EXPECT_TRUE(report.writes.at("open").empty()) << "the host's ports hold the plug-in's values already";

    // The program's values, each the host's port does not hold, once; no others.
    const auto& program_ = report.writes.at("program");
    for (std::size_t p = 0; p < parameterPortCount; ++p)
    {
        SCOPED_TRACE(ids::all[p]);
        const auto port = firstParameterPort + static_cast<std::uint32_t>(p);
        const auto found = program_.find(port);
        if (std::abs(preset[p] - defaults[p]) > 1e-4f)
        {
            ASSERT_NE(found, program_.end()) << report.text;
            ASSERT_EQ(found->second.size(), 1u);
            EXPECT_NEAR(found->second.front(), preset[p], 1e-4);
        }
        else
        {
            EXPECT_EQ(found, program_.end()) << report.text;
        }
    }
    EXPECT_TRUE(report.writes.at("echo").empty()) << "the host's ports took the writes: nothing comes back";
    EXPECT_TRUE(report.writes.at("host").empty()) << "the host's own change is not written back";

    // The plug-in kept the program, as loaded (the values written back are the ones it holds), and then
    // took the host's change, an edit of the preset.
    const auto heldAfter = [&report](const std::string& phase, bool& edited)
    {
        AmberslopeAudioProcessor restored;
        const auto& state = report.states.at(phase);
        restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        edited = restored.getPresetMark().edited;
        return lv2Values(restored);
    };
    ASSERT_EQ(report.states.size(), 5u) << report.text;
    bool edited = true;
    const auto fresh = heldAfter("open", edited);
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        EXPECT_NEAR(fresh[p], defaults[p], 1e-4) << ids::all[p];
    EXPECT_FALSE(edited) << "a fresh instance is its Default, untouched";
    edited = true;
    const auto afterEcho = heldAfter("echo", edited);
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        EXPECT_NEAR(afterEcho[p], preset[p], 1e-4) << ids::all[p];
    EXPECT_FALSE(edited) << "the preset as loaded";
    auto expected = preset;
    expected[output] = hostValue;
    const auto afterHost = heldAfter("host", edited);
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        EXPECT_NEAR(afterHost[p], expected[p], 1e-4) << ids::all[p];
    EXPECT_TRUE(edited) << "the host's change edits the preset";

    // A value the host set is in a state saved right after the run that took it, before the message
    // thread, which tells the parameters' listeners, had a turn.
    expected[indexOf(ids::lowBoost)] = 6.0f;
    const auto afterSaved = heldAfter("saved", edited);
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        EXPECT_NEAR(afterSaved[p], expected[p], 1e-4) << ids::all[p];

    // A state restored right after the host set a value (before the message thread had a turn) plays
    // as saved, that value too.
    const auto afterRestore = heldAfter("restored", edited);
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        EXPECT_NEAR(afterRestore[p], expected[p], 1e-4) << ids::all[p];
}
} // namespace
