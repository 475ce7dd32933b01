// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The built Amberslope.clap in hosts beside the tests: its editor embedded in a window of the tests'
// CLAP host on a virtual X display (amberslope_clap_ui_probe), and Qtractor's plug-in scanner, which
// loads a CLAP plug-in as Qtractor does to list it.
#include "ChildProgram.h"
#include "VirtualDisplay.h"
#include "state/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

namespace
{
std::map<std::string, juce::String> firstOfEach(const juce::String& text, std::vector<juce::String>& children)
{
    std::map<std::string, juce::String> lines;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        const auto key = line.upToFirstOccurrenceOf(" ", false, false);
        if (key == "CHILD")
            children.push_back(line.fromFirstOccurrenceOf(" ", false, false));
        else if (key.isNotEmpty() && lines.count(key.toStdString()) == 0)
            lines[key.toStdString()] = line.fromFirstOccurrenceOf(" ", false, false);
    }
    return lines;
}

TEST(ClapEditor, EmbedsInTheHostsX11WindowShowsHidesResizesAndGoesAway)
{
    const auto out = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("clap-ui");
    out.createDirectory();
    hesko::test::VirtualDisplay xvfb(850, out, "1920x1200x24");
    ASSERT_TRUE(xvfb.ready()) << "Xvfb did not start";
    const auto& display = xvfb.name();

    const auto log = out.getChildFile("probe.txt");
    log.deleteFile();
    {
        hesko::test::ChildProgram probe({AMBERSLOPE_CLAP_UI_PROBE, AMBERSLOPE_CLAP_FILE},
                                        log.getFullPathName().toStdString(), {"DISPLAY=" + display});
        ASSERT_TRUE(probe.started());
        for (int i = 0; i < 600 && probe.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    xvfb.stop();
    const auto text = log.loadFileAsString();
    std::vector<juce::String> children;
    auto lines = firstOfEach(text, children);
    ASSERT_EQ(lines.count("DONE"), 1u) << text;
    EXPECT_EQ(lines["API"], "x11 1");
    EXPECT_EQ(lines["CREATED"], "1");
    const auto size = juce::StringArray::fromTokens(lines["SIZE"], " ", "");
    ASSERT_EQ(size.size(), 2) << text;
    const int width = size[0].getIntValue(), height = size[1].getIntValue();
    EXPECT_GT(width, 300);
    EXPECT_GT(height, 200);
    EXPECT_EQ(lines["PARENTED"], "1");
    EXPECT_EQ(lines["SHOWN"], "1");
    EXPECT_EQ(lines["RESIZABLE"], "1");
    EXPECT_EQ(lines["RESIZED"], "1");
    EXPECT_EQ(lines["RESIZE"], "REQUESTS 0") << "the host's own size is not asked back";
    EXPECT_EQ(lines["HIDDEN"], "1");
    EXPECT_EQ(lines["DESTROYED"], "0") << "the editor's window goes with it";
    const auto adjusted = juce::StringArray::fromTokens(lines["ADJUSTED"], " ", "");
    ASSERT_EQ(adjusted.size(), 2) << text;
    ASSERT_EQ(children.size(), 3u) << text;
    EXPECT_EQ(children[0], juce::String(width) + " " + juce::String(height) + " viewable");
    EXPECT_EQ(children[1], adjusted[0] + " " + adjusted[1] + " viewable") << "the size the host set";
    EXPECT_GT(adjusted[0].getIntValue(), width);
    EXPECT_TRUE(children[2].endsWith("hidden"));
}

// Qtractor lists a CLAP plug-in by loading it in its scanner, a program apart that prints what it found
// (no display, no audio engine): Qtractor's host code creates and initialises the plug-in and reads its
// ports, parameters and editor.
TEST(QtractorClap, TheScannerListsTheStereoEffectWithEveryParameterAndItsEditor)
{
    const juce::File scanner("/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan");
    ASSERT_TRUE(scanner.existsAsFile()) << "Qtractor is installed by scripts/install-deps.sh";
    const auto out = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("qtractor-scan");
    out.createDirectory();
    const auto request = out.getChildFile("request.txt");
    ASSERT_TRUE(request.replaceWithText(juce::String("CLAP:") + AMBERSLOPE_CLAP_FILE + "\n"));
    const auto log = out.getChildFile("scan.txt");
    {
        hesko::test::ChildProgram scan({"sh", "-c", "exec \"$0\" < \"$1\"",
                                        scanner.getFullPathName().toStdString(),
                                        request.getFullPathName().toStdString()},
                                       log.getFullPathName().toStdString(), {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(scan.started());
        for (int i = 0; i < 600 && scan.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto text = log.loadFileAsString();
    juce::String line;
    for (const auto& l : juce::StringArray::fromLines(text))
        if (l.startsWith("CLAP|"))
            line = l;
    // CLAP|name|audio ins:outs|MIDI ins:outs|parameters in:out|flags|file|index|id hash
    const auto fields = juce::StringArray::fromTokens(line, "|", "");
    ASSERT_GE(fields.size(), 7) << text;
    EXPECT_EQ(fields[1], "Amberslope");
    EXPECT_EQ(fields[2], "2:2");
    EXPECT_EQ(fields[3], "0:0");
    EXPECT_EQ(fields[4], juce::String(static_cast<int>(hesko::parameters::count)) + ":0");
    EXPECT_TRUE(juce::StringArray::fromTokens(fields[5], ",", "").contains("EXT"))
        << "an editor: " << fields[5];
    EXPECT_EQ(fields[6], juce::String(AMBERSLOPE_CLAP_FILE));
}
} // namespace
