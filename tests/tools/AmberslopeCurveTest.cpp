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

// Runs the curve tool the build names with these arguments and returns what ToolRun records of the
// run: the signal that ended it, its exit status and both output streams, which every test below
// reads.
ToolRun curve(const std::vector<std::string>& arguments)
{
    return runTool(AMBERSLOPE_CURVE_TOOL, arguments);
}

// Every case must be refused the same way: exit status 2, nothing on standard output, and exactly
// two lines on standard error. The first line carries the tool's prefix and need only contain
// `says`; the second is the fixed help hint.
TEST(CurveTool, RefusesWhatItCannotCarryOutInOneLineAndAHint)
{
    // Some cases pin a whole message and others only its start. "lowBoost=5," is refused as a
    // malformed list, while in "lowBoost=5,lowAtten=x" the bad second item is named by its own ID.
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
        {{"--set", "outputGain=13"}, "outputGain takes a number from -12 to 12 (dB)"},
        {{"--set", "lowFrequency=45"}, "lowFrequency takes 20, 30, 60 or 100 (Hz)"},
        {{"--set", "quality=Ultra"}, "quality takes Standard, High or Auto"},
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
        {{"--set", "lowBoost2=11"}, "lowBoost2 takes a number from 0 to 10"},
        {{"--set", "eqIn2=maybe"}, "eqIn2 takes on or off"},
        {{"--set", "stereoMode=Left"}, "stereoMode takes Stereo, Dual or Mid/Side, not \"Left\""},
        {{"--set", "autoGain=2"}, "autoGain takes on or off"},
        {{"--set", "mix=101"}, "mix takes a number from 0 to 100 (%)"},
        {{"--set", "lowBoost3=1"}, "unknown parameter lowBoost3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(joined(c.arguments));
        const auto run = curve(c.arguments);
        // A run ended by a signal fails here rather than being judged by an exit code it never
        // set.
        EXPECT_EQ(run.killedBy, 0);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "") << "no curve printed";
        const auto said = lines(run.err);
        // ASSERT rather than EXPECT because said[0] and said[1] are read next. A mismatch ends the
        // whole test, so the cases after it go unchecked until it passes.
        ASSERT_EQ(said.size(), 2u) << run.err;
        // rfind from position 0 can only match at index 0, so this is a starts-with check on the
        // tool's prefix.
        EXPECT_EQ(said[0].rfind("amberslope-curve: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        EXPECT_EQ(said[1], "see amberslope-curve --help");
    }
}

// The values at the edge of what each option takes are taken.
TEST(CurveTool, TakesTheEdgesOfEachRange)
{
    // Each case states how many rows it should print. The output also has one header line, hence
    // rows + 1 below.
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
        // "--points 2" gives a header and 2 rows, 3 lines. "--rate 96000 --freqs 20,48000" takes
        // 48000 Hz because it is exactly half of 96000, the same edge that refuses 30000 Hz at the
        // default 48000.
        EXPECT_EQ(lines(run.out).size(), c.rows + 1) << run.out;
    }
}

// Every setting of a comma-separated list counts, the same as each given on its own.
TEST(CurveTool, ACommaSeparatedListAppliesEverySetting)
{
    const std::vector<std::string> freqs{"--freqs", "30,300,1000,10000"};
    // The same four frequencies follow every settings list, so two outputs can differ only through
    // their settings. The whole standard output is returned and compared as text.
    const auto with = [&freqs](std::vector<std::string> settings)
    {
        settings.insert(settings.end(), freqs.begin(), freqs.end());
        const auto run = curve(settings);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    };
    const auto listed = with({"--set", "lowFrequency=100,lowBoost=5,lowAtten=3,highAtten=4"});
    // Four separate --set options must print the very same text as the one comma-separated list.
    EXPECT_EQ(listed, with({"--set", "lowFrequency=100", "--set", "lowBoost=5", "--set", "lowAtten=3",
                            "--set", "highAtten=4"}));
    // Leaving out any one of them changes the curve, so none of them was dropped.
    EXPECT_NE(listed, with({"--set", "lowFrequency=100,lowBoost=5,lowAtten=3"}));
    EXPECT_NE(listed, with({"--set", "lowFrequency=100,lowBoost=5,highAtten=4"}));
    // Without lowFrequency=100 the boost of 5 sits at another frequency, which must change at
    // least one of the four rows.
    EXPECT_NE(listed, with({"--set", "lowBoost=5,lowAtten=3,highAtten=4"}));
}

// The columns a curve line holds, after the frequency.
std::vector<std::vector<double>> columnsOf(const std::string& csv)
{
    std::vector<std::vector<double>> rows;
    const auto all = lines(csv);
    for (std::size_t i = 1; i < all.size(); ++i)
    {
        std::vector<double> row;
        std::stringstream line(all[i]);
        std::string cell;
        std::getline(line, cell, ','); // the frequency
        while (std::getline(line, cell, ','))
            row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

// A value is written as a host takes it, as the host tool takes it: kilohertz with a k, a decimal comma
// (also inside a list), a switch by its position, a trim in dB; each gives the same curve as its plain
// spelling.
TEST(CurveTool, TakesValuesAsHostsWriteThem)
{
    const std::vector<std::string> freqs{"--freqs", "30,300,1000,10000,12000"};
    const auto with = [&freqs](std::vector<std::string> settings)
    {
        settings.insert(settings.end(), freqs.begin(), freqs.end());
        const auto run = curve(settings);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    };
    // Each written form must print what its plain form prints. In "lowBoost=6,25,highAtten=2" the
    // decimal comma sits inside a list, and "25" must read as part of 6.25, not as a setting of
    // its own. "stereoMode=2" names Mid/Side, counting Stereo as 0.
    const struct
    {
        const char* written;
        const char* plain;
    } cases[] = {
        {"highBoostFrequency=12k,highBoost=4", "highBoostFrequency=12,highBoost=4"},
        {"highBoostFrequency=12000 Hz", "highBoostFrequency=12"},
        {"lowBoost=6,25", "lowBoost=6.25"},
        {"lowBoost=6,25,highAtten=2", "lowBoost=6.25,highAtten=2"},
        {"stereoMode=2,highBoost2=3", "stereoMode=Mid/Side,highBoost2=3"},
        {"mix=70 %", "mix=70"},
        {"outputGain=-3 dB", "outputGain=-3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(with({"--set", c.written}), with({"--set", c.plain}));
    }
    // The trims move the whole curve; Quality and Analog Noise leave it alone.
    const auto trimmed = columnsOf(with({"--set", "outputGain=-3,inputGain=+1,highBoost=4"}));
    const auto untrimmed = columnsOf(with({"--set", "highBoost=4"}));
    for (std::size_t i = 0; i < trimmed.size(); ++i)
        EXPECT_NEAR(trimmed[i][0] - untrimmed[i][0], -2.0, 1e-6);
    EXPECT_EQ(with({"--set", "quality=High,analogNoise=on,highBoost=4"}), with({"--set", "highBoost=4"}));
}

// Stereo Mode prints the second setting beside the first, EQ In off flattens a setting, Auto Gain takes
// a setting's loudness off its whole curve, Mix blends it with the delayed input.
TEST(CurveTool, TheSecondSettingAutoGainAndMixShapeTheCurves)
{
    // --relative makes each column a gain relative to the flat setting, so 0.0 means the EQ left
    // that frequency unchanged. The same five frequencies follow every run.
    const std::vector<std::string> freqs{"--relative", "--freqs", "30,60,300,1000,10000"};
    const auto run = [&freqs](const std::string& settings)
    {
        std::vector<std::string> arguments{"--set", settings};
        arguments.insert(arguments.end(), freqs.begin(), freqs.end());
        const auto result = curve(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    };
    const auto boosted = columnsOf(run("lowBoost=8,highBoost=5"));
    // Mid/Side with the boost given only to the second setting. The first setting stays at its
    // defaults, so the mid column should read flat.
    const auto midSide = run("stereoMode=mid/side,lowBoost2=8,highBoost2=5");
    EXPECT_EQ(lines(midSide)[0], "frequency_hz,mid_gain_relative_to_flat_db,side_gain_relative_to_flat_db");
    EXPECT_EQ(lines(run("stereoMode=Dual"))[0],
              "frequency_hz,left_gain_relative_to_flat_db,right_gain_relative_to_flat_db");
    const auto columns = columnsOf(midSide);
    const auto eqInOff = columnsOf(run("lowBoost=8,highBoost=5,eqIn=off"));
    const auto corrected = columnsOf(run("lowBoost=8,highBoost=5,autoGain=on"));
    const auto dry = columnsOf(run("lowBoost=8,highBoost=5,mix=0"));
    const auto half = columnsOf(run("lowBoost=8,highBoost=5,mix=50"));
    // The mid/side output must have as many rows as the boosted one, since both are indexed by i
    // below.
    ASSERT_EQ(columns.size(), boosted.size());
    // Auto Gain's offset is taken at the first row, 30 Hz. It must be more than 1 dB down, and
    // every other row must move by the same amount to within 2e-6 dB.
    const double shift = corrected[0][0] - boosted[0][0];
    EXPECT_LT(shift, -1.0) << "a boost is turned down";
    for (std::size_t i = 0; i < boosted.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(columns[i][0], 0.0, 1e-6) << "the mid stays flat";
        EXPECT_NEAR(columns[i][1], boosted[i][0], 1e-6) << "the side takes the boost";
        EXPECT_NEAR(eqInOff[i][0], 0.0, 1e-3) << "EQ In off: the flat network";
        EXPECT_NEAR(corrected[i][0] - boosted[i][0], shift, 2e-6) << "one gain over the whole curve";
        EXPECT_NEAR(dry[i][0], 0.0, 1e-9) << "Mix 0 %: the input itself";
        EXPECT_LT(half[i][0], std::max(boosted[i][0], 0.0) + 1e-6);
        // The lower bound allows 6.03 dB below the lesser of the two. That is a little more than
        // the 6.02 dB that halving a signal costs, since 20·log10(0.5) ≈ -6.02.
        EXPECT_GT(half[i][0], std::min(boosted[i][0], 0.0) - 6.03) << "between the two, at most 6 dB down";
    }
}

TEST(CurveTool, HelpAndVersionGoToStandardOutputWithExitStatusZero)
{
    // --help prints the usage first, with no error text, and must name each of the eight IDs
    // listed below.
    const auto help = curve({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: amberslope-curve", 0), 0u) << help.out;
    for (const char* id : {"lowFrequency", "lowBoost", "lowAtten", "highBoostFrequency", "highBoost",
                           "highBandwidth", "highAttenFrequency", "highAtten"})
        EXPECT_NE(help.out.find(id), std::string::npos) << id;

    const auto version = curve({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version output is exactly one line: the tool's name, a space, the build's version and a
    // newline.
    EXPECT_EQ(version.out, std::string("amberslope-curve ") + AMBERSLOPE_VERSION + "\n");
}
} // namespace
