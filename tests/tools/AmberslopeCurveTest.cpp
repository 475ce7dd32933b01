// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The curve tool as a user runs it: what it refuses, and that a list of settings is all applied.
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using hesko::test::joined;
using hesko::test::lines;
using hesko::test::runTool;
using hesko::test::ToolRun;

ToolRun curve(const std::vector<std::string>& arguments)
{
    return runTool(AMBERSLOPE_CURVE_TOOL, arguments);
}

TEST(CurveTool, RefusesWhatItCannotCarryOutInOneLineAndAHint)
{
    const struct
    {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"--set", "lowBoost=5junk"}, "lowBoost takes a number from 0 to 10, not \"5junk\""},
        {{"--set", "lowBoost=11"}, "lowBoost takes a number from 0 to 10"},
        {{"--set", "highAtten=-1"}, "highAtten takes a number from 0 to 10"},
        {{"--set", "lowBoost=nan"}, "lowBoost takes"},
        {{"--set", "lowFrequency=50"}, "lowFrequency takes 20, 30, 60 or 100 (Hz)"},
        {{"--set", "highBoostFrequency=0x10"}, "highBoostFrequency takes 3, 4, 5, 8, 10, 12 or 16 (kHz)"},
        {{"--set", "outputGain=3"}, "unknown parameter outputGain"},
        {{"--set", "lowBoost"}, "--set takes ID=VALUE"},
        {{"--set", "lowBoost=5,"}, "--set takes ID=VALUE"},
        {{"--set", "lowBoost=5,lowAtten=x"}, "lowAtten takes"},
        {{"--freqs", "abc"}, "--freqs takes frequencies in Hz above 0, not \"abc\""},
        {{"--freqs", "100,,200"}, "--freqs takes"},
        {{"--freqs", "0"}, "--freqs takes"},
        {{"--freqs", "1000,30000"}, "30000 Hz is above 24000 Hz, half the rate of 48000 Hz"},
        {{"--freqs", "22051", "--rate", "44100"}, "22051 Hz is above 22050 Hz"},
        {{"--rate", "48k"}, "--rate takes"},
        {{"--rate", "1000"}, "--rate takes"},
        {{"--points", "1"}, "--points takes"},
        {{"--points", "2.5"}, "--points takes"},
        {{"--points", "5", "--freqs", "100"}, "--freqs and --points exclude each other"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--rate"}, "--rate needs a value"},
        {{"60"}, "unexpected \"60\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(joined(c.arguments));
        const auto run = curve(c.arguments);
        EXPECT_EQ(run.killedBy, 0);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "") << "no curve printed";
        const auto said = lines(run.err);
        ASSERT_EQ(said.size(), 2u) << run.err;
        EXPECT_EQ(said[0].rfind("amberslope-curve: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        EXPECT_EQ(said[1], "see amberslope-curve --help");
    }
}

// The values at the edge of what each option takes are taken.
TEST(CurveTool, TakesTheEdgesOfEachRange)
{
    const struct
    {
        std::vector<std::string> arguments;
        std::size_t rows;
    } cases[] = {
        {{"--freqs", "24000"}, 1},
        {{"--rate", "96000", "--freqs", "20,48000"}, 2},
        {{"--set", "lowBoost=0,highAtten=10", "--freqs", "100"}, 1},
        {{"--set", "highBoostFrequency=16", "--freqs", "100"}, 1},
        {{"--points", "2"}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(joined(c.arguments));
        const auto run = curve(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(lines(run.out).size(), c.rows + 1) << run.out;
    }
}

// Every setting of a comma-separated list counts, the same as each given on its own.
TEST(CurveTool, ACommaSeparatedListAppliesEverySetting)
{
    const std::vector<std::string> freqs{"--freqs", "30,300,1000,10000"};
    const auto with = [&freqs](std::vector<std::string> settings)
    {
        settings.insert(settings.end(), freqs.begin(), freqs.end());
        const auto run = curve(settings);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    };
    const auto listed = with({"--set", "lowFrequency=100,lowBoost=5,lowAtten=3,highAtten=4"});
    EXPECT_EQ(listed, with({"--set", "lowFrequency=100", "--set", "lowBoost=5", "--set", "lowAtten=3",
                            "--set", "highAtten=4"}));
    // Leaving out any one of them changes the curve, so none of them was dropped.
    EXPECT_NE(listed, with({"--set", "lowFrequency=100,lowBoost=5,lowAtten=3"}));
    EXPECT_NE(listed, with({"--set", "lowFrequency=100,lowBoost=5,highAtten=4"}));
    EXPECT_NE(listed, with({"--set", "lowBoost=5,lowAtten=3,highAtten=4"}));
}

TEST(CurveTool, HelpAndVersionGoToStandardOutputWithExitStatusZero)
{
    const auto help = curve({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: amberslope-curve", 0), 0u) << help.out;
    for (const char* id : {"lowFrequency", "lowBoost", "lowAtten", "highBoostFrequency", "highBoost",
                           "highBandwidth", "highAttenFrequency", "highAtten"})
        EXPECT_NE(help.out.find(id), std::string::npos) << id;

    const auto version = curve({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("amberslope-curve ") + AMBERSLOPE_VERSION + "\n");
}
} // namespace
