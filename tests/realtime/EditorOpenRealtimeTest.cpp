// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Each built format played as a host plays it, four parameters automated in every block, with its
// editor open on a virtual display and with it closed: what the plug-in's binary does on the audio
// thread, counted by the realtime probe (a program of its own).
#include "../thirdparty/ChildProgram.h"
#include "../thirdparty/VirtualDisplay.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace
{
struct Counted
{
    int allocations = 0, frees = 0, locks = 0;
    int seen = 0; // what a state save allocates inside the plug-in: the count sees in
};

// The probe's counts for `format` with the editor `open` or closed; nothing when it did not finish.
std::optional<Counted> probe(const std::string& format, const std::string& plugin, bool open,
                             const std::string& display, const juce::File& out)
{
    const auto log = out.getChildFile(format + (open ? "-open" : "-closed") + ".txt");
    log.deleteFile();
    {
        hesko::test::ChildProgram run({AMBERSLOPE_REALTIME_PROBE, format, plugin, open ? "open" : "closed"},
                                      log.getFullPathName().toStdString(), {"DISPLAY=" + display});
        if (!run.started())
            return std::nullopt;
        for (int i = 0; i < 1200 && run.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Counted counted;
    bool done = false, counts = false, seen = false;
    for (const auto& line : juce::StringArray::fromLines(log.loadFileAsString()))
    {
        const auto fields = juce::StringArray::fromTokens(line, " ", "");
        if (fields[0] == "COUNTS" && fields.size() == 4)
        {
            counted = {fields[1].getIntValue(), fields[2].getIntValue(), fields[3].getIntValue(),
                       counted.seen};
            counts = true;
        }
        else if (fields[0] == "SEES" && fields.size() == 2)
        {
            counted.seen = fields[1].getIntValue();
            seen = true;
        }
        done = done || line == "DONE";
    }
    if (!(done && counts && seen))
    {
        ADD_FAILURE() << format << (open ? " open" : " closed") << ":\n" << log.loadFileAsString();
        return std::nullopt;
    }
    return counted;
}

// Our own runs (the CLAP's process, the LV2's run) store a host's value and nothing else on the audio
// thread; the editor, open, reads the values on its own timer and adds nothing there (no message
// posted, no lock of its own). Through the VST3, what is left is JUCE's wrapper's: it copies a channel
// mapping (one allocation and one free a block) and takes the processor's callback lock and JUCE's
// parameter listener locks for each host value, and those are the same with the editor open as closed,
// but for the few values the host's own main thread happens to deliver first.
TEST(EditorOpenRealtime, AutomationWithTheEditorOpenAddsNothingOnTheAudioThread)
{
    const auto out = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("realtime-probe");
    out.createDirectory();
    hesko::test::VirtualDisplay display(250, out, "1920x1200x24");
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";

    constexpr int blocks = 379; // the probe's automated blocks after its first
    const struct
    {
        const char* format;
        const char* plugin;
        bool ownParameterPath; // the host's values reach the parameters through our code alone
        int wrapperAllocationsPerBlock;
    } formats[] = {
        {"clap", AMBERSLOPE_CLAP_FILE, true, 0},
        {"vst3", AMBERSLOPE_VST3_BUNDLE, false, 1},
        {"lv2", AMBERSLOPE_LV2_BUNDLE, true, 0},
    };
    for (const auto& f : formats)
    {
        SCOPED_TRACE(f.format);
        const auto closed = probe(f.format, f.plugin, false, display.name(), out);
        const auto open = probe(f.format, f.plugin, true, display.name(), out);
        ASSERT_TRUE(closed && open);
        for (const auto& c : {*closed, *open})
        {
            EXPECT_GT(c.seen, 0) << "the count sees inside the plug-in";
            EXPECT_LE(c.allocations, f.wrapperAllocationsPerBlock * (blocks + 1));
            EXPECT_EQ(c.allocations, c.frees);
            if (f.ownParameterPath)
            {
                EXPECT_EQ(c.locks, 0);
            }
        }
        EXPECT_EQ(open->allocations, closed->allocations)
            << "the editor allocates nothing on the audio thread";
        // Four host values a block, each heard by the editor's controls: one lock or message each would
        // add some 1,500.
        EXPECT_LE(open->locks, closed->locks + blocks / 50) << "the editor locks nothing on the audio thread";
    }
    display.stop();
}
} // namespace
