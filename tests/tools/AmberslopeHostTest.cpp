// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The command-line host as a user runs it: its checks, what `info` says, and `render` aligned like a
// DAW's bounce in both plug-in formats.
#include "JuceCompat.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runHost(juce::StringArray arguments)
{
    arguments.insert(0, AMBERSLOPE_HOST_TOOL);
    juce::ChildProcess tool;
    Run run;
    if (!tool.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish(120000);
    run.exitCode = static_cast<int>(tool.getExitCode());
    return run;
}

TEST(HostTool, NumericOptionsOutOfRangeAreRefusedWithExitStatusTwo)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--block", "0"},     {"--block", "-512"},  {"--block", "1.5"},   {"--block", "70000"},
        {"--rate", "0"},      {"--rate", "-48000"}, {"--rate", "48k"},    {"--rate", "1e9"},
        {"--seconds", "0"},   {"--seconds", "-1"},  {"--seconds", "nan"}, {"--seconds", "ten"},
        {"--format", "vst2"},
    };
    const auto out = juce::File::createTempFile(".wav");
    for (const auto& [option, value] : cases)
    {
        SCOPED_TRACE(std::string(option) + " " + value);
        const auto run =
            runHost({"render", "--signal", "sweep", "--out", out.getFullPathName(), option, value});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.output.contains(juce::String("amberslope-host: ") + option + " takes")) << run.output;
        EXPECT_FALSE(out.exists()) << "nothing rendered";
    }
}

TEST(HostTool, InfoReportsTheLayoutsAsThePluginAnswersThem)
{
    const auto vst3 = runHost({"info"});
    ASSERT_EQ(vst3.exitCode, 0) << vst3.output;
    EXPECT_TRUE(vst3.output.contains("Layouts:   mono yes, stereo yes, mono->stereo no, 5.1 no\n"))
        << vst3.output;
    // The LV2 bundle has one fixed stereo port pair.
    const auto lv2 = runHost({"info", "--format", "lv2"});
    ASSERT_EQ(lv2.exitCode, 0) << lv2.output;
    EXPECT_TRUE(lv2.output.contains("Format:    LV2 (https://hesko.audio/plugins/amberslope)")) << lv2.output;
    EXPECT_TRUE(lv2.output.contains("stereo yes, mono->stereo no, 5.1 no\n")) << lv2.output;
}

juce::AudioBuffer<float> readWav(const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    rate = reader->sampleRate;
    return audio;
}

// Clicks at the start, in the middle and at the very last sample, through the EQ switched out: the
// rendered file has the input's length, every click where it was (the latency taken off) and the
// last one whole; VST3 and LV2 render the same.
TEST(HostTool, RenderIsAlignedLikeABounceInBothFormats)
{
    constexpr int length = 9600;
    const int clicks[] = {0, 4801, length - 1};
    juce::AudioBuffer<float> input(2, length);
    input.clear();
    for (const int at : clicks)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample(ch, at, 0.5f);
    const auto in = juce::File::createTempFile(".wav");
    {
        std::unique_ptr<juce::OutputStream> stream = in.createOutputStream();
        const auto writer = hesko::juce_compat::createWavWriter(stream, 48000.0, 2, 24);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(input, 0, length));
    }

    std::map<std::string, juce::AudioBuffer<float>> rendered;
    for (const char* format : {"vst3", "lv2"})
    {
        SCOPED_TRACE(format);
        const auto out = juce::File::createTempFile(".wav");
        for (const char* block : {"256", "1000"})
        {
            const auto run = runHost({"render", "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                                      "--format", format, "--block", block, "--set", "eqIn=off"});
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_TRUE(run.output.contains("Latency:       6 samples")) << run.output;
            double rate = 0.0;
            const auto audio = readWav(out, rate);
            ASSERT_EQ(audio.getNumSamples(), length)
                << "the input's length: no latency in front, nothing lost";
            EXPECT_EQ(rate, 48000.0);
            for (const int at : clicks)
            {
                // Each click's energy peaks where it was played (the over-samplers' filters spread it
                // a little either side).
                int loudest = std::max(0, at - 20);
                for (int i = std::max(0, at - 20); i < std::min(length, at + 21); ++i)
                    if (std::abs(audio.getSample(0, i)) > std::abs(audio.getSample(0, loudest)))
                        loudest = i;
                EXPECT_LE(std::abs(loudest - at), 1) << "click at " << at;
                EXPECT_GT(std::abs(audio.getSample(0, loudest)), 0.1f) << "click at " << at;
            }
            rendered[std::string(format) + " " + block] = audio;
        }
        out.deleteFile();
    }
    in.deleteFile();
    ASSERT_EQ(rendered.size(), 4u);
    const auto largestDifference = [&rendered](const std::string& a, const std::string& b)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                largest =
                    std::max(largest, std::abs(rendered[a].getSample(ch, i) - rendered[b].getSample(ch, i)));
        return largest;
    };
    // The same plug-in in either format and at any block size, to the file's resolution.
    EXPECT_LE(largestDifference("vst3 256", "lv2 256"), 2.0f / 8388608.0f);
    EXPECT_LE(largestDifference("vst3 256", "vst3 1000"), 2.0f / 8388608.0f);
    EXPECT_LE(largestDifference("lv2 256", "lv2 1000"), 2.0f / 8388608.0f);
}
} // namespace
