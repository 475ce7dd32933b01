// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The LV2 bundle in plain file hosts, which offer a plug-in little (lilv's lv2apply no feature at all,
// lv2file no block bound, ffmpeg's lv2 filter no options, GStreamer's lv2 element neither) and set its
// parameters by port symbol: each
// renders a WAV file as amberslope-host renders it, in its own block sizes, once its output is moved back
// by the latency the plug-in reports (these hosts leave it in).
#include "state/ParameterTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace
{
const juce::String uri = AMBERSLOPE_LV2_URI;
constexpr double rate = 48000.0;
constexpr int inputLength = 96000; // two seconds

// A parameter's ID (its port's symbol), its port value, and what the host tool's --set takes for it:
// a number alike, a switch by its position on the port and by its label for the tool.
struct Value
{
    std::string id, port, tool;
};
using Setting = std::vector<Value>;

Value amount(std::string id, std::string value)
{
    return {std::move(id), value, value};
}

// Positions are looked up by label, never counted.
Value choice(std::string id, std::string_view label)
{
    const auto* row = hesko::parameters::find(id);
    if (row != nullptr)
        for (std::size_t p = 0; p < row->labels.size(); ++p)
            if (row->labels[p] == label)
                return {std::move(id), std::to_string(p), std::string(label)};
    ADD_FAILURE() << id << " has no position " << label;
    return {std::move(id), "0", std::string(label)};
}

juce::File workDirectory()
{
    return juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("plain-lv2-hosts");
}

// Runs a program to its end; its output, or why it failed.
bool run(const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess program;
    if (!program.start(command))
    {
        output = "cannot start " + command[0];
        return false;
    }
    output = program.readAllProcessOutput();
    if (!program.waitForProcessToFinish(120000))
    {
        program.kill();
        output += "\n(still running after two minutes)";
        return false;
    }
    return program.getExitCode() == 0;
}

// Two seconds of stereo noise, different in each channel, at -12 dBFS peak, as 32-bit float.
juce::File writeInput()
{
    const auto file = workDirectory().getChildFile("input.wav");
    juce::AudioBuffer<float> noise(2, inputLength);
    juce::Random random(20261213);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < inputLength; ++i)
            noise.setSample(ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        stream != nullptr ? wav.createWriterFor(stream.get(), rate, 2, 32, {}, 0) : nullptr);
    if (writer == nullptr)
        return {};
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer(noise, 0, inputLength);
    return file;
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels),
                                   static_cast<int>(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// amberslope-host's render of `input` at `setting` (a DAW's bounce, the latency removed), and the latency
// it reports.
struct Reference
{
    juce::AudioBuffer<float> audio;
    int latency = -1;
};

Reference renderReference(const juce::File& input, const Setting& setting, const juce::String& name)
{
    const auto out = workDirectory().getChildFile("reference-" + name + ".wav");
    juce::StringArray command{AMBERSLOPE_HOST_TOOL,  "render", "--in", input.getFullPathName(), "--out",
                              out.getFullPathName(), "--float"};
    for (const auto& value : setting)
        command.addArray({"--set", juce::String(value.id + "=" + value.tool)});
    juce::String output;
    Reference reference;
    if (!run(command, output))
    {
        ADD_FAILURE() << command.joinIntoString(" ") << "\n" << output;
        return reference;
    }
    std::smatch m;
    const auto text = output.toStdString();
    if (std::regex_search(text, m, std::regex(R"(Latency:\s+(\d+) samples)")))
        reference.latency = std::stoi(m[1].str());
    reference.audio = readWav(out);
    return reference;
}

// The hosts, as people call them.
juce::StringArray lv2apply(const juce::File& in, const juce::File& out, const Setting& setting)
{
    juce::StringArray command{"lv2apply", "-i", in.getFullPathName(), "-o", out.getFullPathName()};
    for (const auto& value : setting)
        command.addArray({"-c", juce::String(value.id), juce::String(value.port)});
    command.add(uri);
    return command;
}

juce::StringArray lv2file(const juce::File& in, const juce::File& out, const Setting& setting, int block)
{
    juce::StringArray command{"lv2file", "-i", in.getFullPathName(), "-o", out.getFullPathName()};
    if (block > 0)
        command.addArray({"-b", juce::String(block)});
    for (const auto& value : setting)
        command.addArray({"-p", juce::String(value.id + ":" + value.port)});
    command.add(uri);
    return command;
}

juce::StringArray ffmpeg(const juce::File& in, const juce::File& out, const Setting& setting)
{
    // The filter's options are colon-separated: the URI's colon is escaped.
    juce::String filter = "lv2=p=" + uri.replace(":", "\\\\:");
    juce::StringArray controls;
    for (const auto& value : setting)
        controls.add(juce::String(value.id + "=" + value.port));
    if (!controls.isEmpty())
        filter += ":c=" + controls.joinIntoString("|");
    return {"ffmpeg", "-hide_banner", "-loglevel",          "error", "-nostdin",
            "-y",     "-i",           in.getFullPathName(), "-af",   filter,
            "-c:a",   "pcm_f32le",    out.getFullPathName()};
}

// GStreamer's element for the plug-in, named from its URI, each setting a property of the port's symbol.
juce::StringArray gstreamer(const juce::File& in, const juce::File& out, const Setting& setting)
{
    juce::StringArray command{"gst-launch-1.0",
                              "-q",
                              "filesrc",
                              "location=" + in.getFullPathName(),
                              "!",
                              "wavparse",
                              "!",
                              "audioconvert",
                              "!",
                              "hesko-audio-plugins-amberslope"};
    for (const auto& value : setting)
        command.add(juce::String(value.id + "=" + value.port));
    command.addArray({"!", "audioconvert", "!", "audio/x-raw,format=F32LE", "!", "wavenc", "!", "filesink",
                      "location=" + out.getFullPathName()});
    return command;
}

// Error energy against the reference's energy, in dB, over the samples both hold, the host's output moved
// back by `latency`; the worse channel.
double errorDb(const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& host, int latency)
{
    double worst = -std::numeric_limits<double>::infinity();
    const int length = std::min(reference.getNumSamples(), host.getNumSamples() - latency);
    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
    {
        double error = 0.0, signal = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double r = reference.getSample(ch, i);
            const double d = static_cast<double>(host.getSample(ch, i + latency)) - r;
            error += d * d;
            signal += r * r;
        }
        worst = std::max(worst, error > 0.0 ? 10.0 * std::log10(error / signal) : -400.0);
    }
    return worst;
}

class PlainLv2Hosts : public testing::Test
{
protected:
    void SetUp() override
    {
        // Where the hosts look for the bundle: only our build's LV2 folder.
        setenv("LV2_PATH",
               juce::File(AMBERSLOPE_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8(), 1);
        workDirectory().createDirectory();
        // GStreamer's plug-in list of its own, so that it lists this build's bundle.
        const auto registry = workDirectory().getChildFile("gstreamer-registry.bin");
        registry.deleteFile();
        setenv("GST_REGISTRY", registry.getFullPathName().toRawUTF8(), 1);
    }
};

// Each host with two or three settings, in the block sizes it passes: lv2apply one frame a run; lv2file
// its 512 by default, an odd bound of 333, and 100001 (past the largest block the plug-in is prepared for,
// so each run is played in two pieces); ffmpeg 4096 frames a run with no bound named (four pieces of the
// plug-in's own maximum); GStreamer the buffers its file reader makes. Within −90 dB: error energy
// against the reference's, per channel.
TEST_F(PlainLv2Hosts, EachRendersAsAmberslopeHostRendersWithParametersSetBySymbol)
{
    const auto input = writeInput();
    ASSERT_TRUE(input.existsAsFile());

    const std::map<juce::String, Setting> settings{
        {"boosts",
         {amount("lowBoost", "6"), amount("highBoost", "4"), amount("highAtten", "3"),
          amount("outputGain", "-3")}},
        {"high-quality",
         {choice("quality", "High"), choice("lowFrequency", "30"), amount("lowAtten", "5"),
          choice("highBoostFrequency", "12"), amount("highBoost", "3"), amount("highBandwidth", "2"),
          amount("inputGain", "-6"), amount("mix", "70")}},
        // These hosts render files: Auto plays High, as in the host tool's offline render.
        {"auto", {choice("quality", "Auto"), choice("highAttenFrequency", "5"), amount("highAtten", "4")}},
        {"mid-side",
         {choice("stereoMode", "Mid/Side"), amount("lowBoost", "4"), amount("highBoost2", "5"),
          amount("autoGain", "1")}},
    };
    std::map<juce::String, Reference> references;
    for (const auto& [name, setting] : settings)
    {
        references[name] = renderReference(input, setting, name);
        ASSERT_EQ(references[name].audio.getNumSamples(), inputLength) << name;
        ASSERT_GE(references[name].latency, 0) << name;
    }
    const auto untouched = renderReference(input, {}, "default");
    ASSERT_EQ(untouched.audio.getNumSamples(), inputLength);

    using Host = std::function<juce::StringArray(const juce::File&, const juce::File&, const Setting&)>;
    struct Case
    {
        const char* host;
        const char* setting;
        Host command;
    };
    const auto lv2fileIn = [](int block)
    {
        return [block](const juce::File& in, const juce::File& out, const Setting& setting)
        { return lv2file(in, out, setting, block); };
    };
    const Case cases[] = {
        {"lv2apply", "boosts", lv2apply},
        {"lv2apply", "high-quality", lv2apply},
        {"lv2file", "boosts", lv2fileIn(0)},
        {"lv2file-block-100001", "high-quality", lv2fileIn(100001)},
        {"lv2file-block-333", "mid-side", lv2fileIn(333)},
        {"ffmpeg", "boosts", ffmpeg},
        {"ffmpeg", "mid-side", ffmpeg},
        {"ffmpeg", "auto", ffmpeg},
        {"lv2file", "auto", lv2fileIn(0)},
        {"gstreamer", "boosts", gstreamer},
        {"gstreamer", "high-quality", gstreamer},
        {"gstreamer", "mid-side", gstreamer},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.host) + " " + c.setting);
        const auto out = workDirectory().getChildFile(juce::String(c.host) + "-" + c.setting + ".wav");
        out.deleteFile();
        const auto command = c.command(input, out, settings.at(c.setting));
        juce::String output;
        ASSERT_TRUE(run(command, output)) << command.joinIntoString(" ") << "\n" << output;
        const auto rendered = readWav(out);
        ASSERT_EQ(rendered.getNumChannels(), 2) << output;
        ASSERT_EQ(rendered.getNumSamples(), inputLength) << output;
        const auto& reference = references.at(c.setting);
        EXPECT_LT(errorDb(reference.audio, rendered, reference.latency), -90.0)
            << command.joinIntoString(" ");
        // And the setting reached the plug-in: far from what the defaults render.
        EXPECT_GT(errorDb(untouched.audio, rendered, reference.latency), -40.0) << "the ports were ignored";
    }
}

// With no property set, GStreamer plays what amberslope-host renders by default: every control at its
// default (EQ In on, the host's bypass off), not GStreamer's idea of a switch's default (off).
TEST_F(PlainLv2Hosts, GStreamerWithNoPropertySetPlaysTheDefaults)
{
    const auto input = writeInput();
    ASSERT_TRUE(input.existsAsFile());
    const auto reference = renderReference(input, {}, "gstreamer-default");
    ASSERT_EQ(reference.audio.getNumSamples(), inputLength);
    const auto out = workDirectory().getChildFile("gstreamer-default.wav");
    out.deleteFile();
    const auto command = gstreamer(input, out, {});
    juce::String output;
    ASSERT_TRUE(run(command, output)) << command.joinIntoString(" ") << "\n" << output;
    const auto rendered = readWav(out);
    ASSERT_EQ(rendered.getNumSamples(), inputLength) << output;
    EXPECT_LT(errorDb(reference.audio, rendered, reference.latency), -90.0) << command.joinIntoString(" ");

    // And the element says the latency's real range: from 0 to at least High's (not 0 to 1).
    const juce::StringArray inspect{"gst-inspect-1.0", "hesko-audio-plugins-amberslope"};
    ASSERT_TRUE(run(inspect, output)) << output;
    const auto latency = output.fromFirstOccurrenceOf(": Latency", false, false)
                             .fromFirstOccurrenceOf("Range:", false, false)
                             .upToFirstOccurrenceOf("Default", false, false);
    const auto high = renderReference(input, {choice("quality", "High")}, "gstreamer-high").latency;
    ASSERT_GT(high, 0);
    EXPECT_EQ(latency.upToFirstOccurrenceOf("-", false, false).trim(), "0") << latency;
    EXPECT_GE(latency.fromFirstOccurrenceOf("-", false, false).trim().getIntValue(), high) << latency;
}

// The README's recipes for output in time with the input: ffmpeg pads the input's end by the
// plug-in's latency and trims as much off the output's start; for lv2apply, lv2file and GStreamer sox
// does the same around them. Each comes out as long as the input, aligned and with its tail, as
// amberslope-host renders it (within −90 dB, no shift), in Standard and in High.
TEST_F(PlainLv2Hosts, TheRecipesForAlignedOutputKeepTimeAndTail)
{
    const auto input = writeInput();
    ASSERT_TRUE(input.existsAsFile());
    const std::map<juce::String, Setting> settings{
        {"standard", {amount("lowBoost", "6"), amount("highBoost", "4")}},
        {"high", {choice("quality", "High"), amount("lowAtten", "5"), amount("highBoost", "3")}},
    };
    for (const auto& [name, setting] : settings)
    {
        SCOPED_TRACE(name);
        const auto reference = renderReference(input, setting, "aligned-" + name);
        ASSERT_EQ(reference.audio.getNumSamples(), inputLength);
        ASSERT_GT(reference.latency, 0);
        const juce::String latency(reference.latency);
        const auto file = [&name](const char* what)
        { return workDirectory().getChildFile("aligned-" + name + "-" + what + ".wav"); };

        // ffmpeg: apad, the plug-in, atrim.
        auto filter = ffmpeg(input, file("ffmpeg"), setting);
        const int at = filter.indexOf("-af") + 1;
        filter.set(at, "apad=pad_len=" + latency + "," + filter[at] + ",atrim=start_sample=" + latency +
                           ",asetpts=PTS-STARTPTS");
        // lv2apply and lv2file: sox pads the input, and trims the output.
        const auto padded = file("padded");
        const juce::StringArray pad{
            "sox", input.getFullPathName(), padded.getFullPathName(), "pad", "0", latency + "s"};
        const auto trim = [&](const juce::File& from, const juce::File& to) {
            return juce::StringArray{"sox", from.getFullPathName(), to.getFullPathName(), "trim",
                                     latency + "s"};
        };
        const std::vector<std::pair<const char*, std::vector<juce::StringArray>>> recipes{
            {"ffmpeg", {filter}},
            {"lv2apply",
             {pad, lv2apply(padded, file("lv2apply-raw"), setting),
              trim(file("lv2apply-raw"), file("lv2apply"))}},
            {"lv2file",
             {pad, lv2file(padded, file("lv2file-raw"), setting, 0),
              trim(file("lv2file-raw"), file("lv2file"))}},
            {"gstreamer",
             {pad, gstreamer(padded, file("gstreamer-raw"), setting),
              trim(file("gstreamer-raw"), file("gstreamer"))}},
        };
        for (const auto& [host, commands] : recipes)
        {
            SCOPED_TRACE(host);
            file(host).deleteFile();
            for (const auto& command : commands)
            {
                juce::String output;
                ASSERT_TRUE(run(command, output)) << command.joinIntoString(" ") << "\n" << output;
            }
            const auto aligned = readWav(file(host));
            ASSERT_EQ(aligned.getNumChannels(), 2);
            EXPECT_EQ(aligned.getNumSamples(), inputLength) << "as long as the input: the tail kept";
            EXPECT_LT(errorDb(reference.audio, aligned, 0), -90.0) << "in time with the input";
        }
    }
}
} // namespace
