// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The VST3 and the LV2 bundle in Ardour, driven through Ardour's headless Lua session tool on its dummy
// audio backend: a stereo track records the backend's noise, the plug-in goes on the track with a
// factory preset loaded as Ardour loads presets, and Ardour's export of the track through the master
// bus holds what amberslope-host renders from the recording with the same factory program. Ardour
// finds the VST3 as it finds a user's: in ~/.vst3 (a scratch home here) once its scanner has indexed it.
#include "ArdourLua.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <regex>
#include <string>

namespace
{
namespace ardour = hesko::test::ardour;

constexpr const char* programName = "Kick: deep lift";
constexpr int sampleRate = 48000;
// The recording, and the silence the region is moved behind: Ardour fades the disk's output in over
// the first few thousand samples after the transport starts, which must not reach the plug-in.
constexpr int recordLength = 72000;
constexpr int leadIn = 24000;
constexpr auto processLimit = std::chrono::seconds(60);
// The export is 32-bit float at the session's rate, and the track's and the master's gains, panner and
// fader sit at unity, so Ardour adds nothing to the plug-in's output but, at worst, float rounding
// (about −144 dB of the signal). Measured: the same to the last bit, both formats. Anything above
// is a real difference (a preset value off by a step, the level match lost, the latency misplaced).
constexpr double nullLimitDb = -120.0;

struct Format
{
    const char* name;    // as the host tool's --format takes it
    const char* luaType; // ARDOUR.PluginType's name for it
    juce::String lookup; // what Ardour finds the plug-in by
    juce::File bundle;
};

// Error energy against the reference's, in dB, the export read from `offset` on; the worse channel.
double errorDb(const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& exported,
               int offset)
{
    const int length = reference.getNumSamples();
    if (reference.getNumChannels() != exported.getNumChannels() || offset < 0 ||
        offset + length > exported.getNumSamples())
        return std::numeric_limits<double>::infinity();
    double worst = -std::numeric_limits<double>::infinity();
    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
    {
        double error = 0.0, signal = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double r = reference.getSample(ch, i);
            const double d = static_cast<double>(exported.getSample(ch, offset + i)) - r;
            error += d * d;
            signal += r * r;
        }
        worst = std::max(worst, error > 0.0 ? 10.0 * std::log10(error / signal) : -400.0);
    }
    return worst;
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

bool writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        stream != nullptr ? wav.createWriterFor(stream.get(), sampleRate,
                                                static_cast<unsigned>(audio.getNumChannels()), 32, {}, 0)
                          : nullptr);
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// amberslope-host's render of `input` (a DAW's bounce: the latency removed), and the latency it reports.
struct Render
{
    juce::AudioBuffer<float> audio;
    int latency = -1;
    juce::String output;
};

Render hostToolRender(const Format& format, const juce::File& input, const juce::File& out,
                      const char* program)
{
    juce::StringArray command{AMBERSLOPE_HOST_TOOL, "render", "--in", input.getFullPathName()};
    command.addArray({"--out", out.getFullPathName(), "--float"});
    command.addArray({"--format", format.name, "--plugin", format.bundle.getFullPathName()});
    if (program != nullptr)
        command.addArray({"--program", program});
    Render render;
    juce::ChildProcess tool;
    if (!tool.start(command))
    {
        render.output = "cannot start " + command[0];
        return render;
    }
    render.output = command.joinIntoString(" ") + "\n" + tool.readAllProcessOutput();
    if (!tool.waitForProcessToFinish(120000))
    {
        tool.kill();
        render.output += "\n(still running after two minutes)";
        return render;
    }
    std::smatch m;
    const auto text = render.output.toStdString();
    if (tool.getExitCode() == 0 && std::regex_search(text, m, std::regex(R"(Latency:\s+(\d+) samples)")))
        render.latency = std::stoi(m[1].str());
    render.audio = readWav(out);
    return render;
}

// An export format of our own beside Ardour's, made from the 32-bit float WAV format Ardour installs:
// WAV at the session's rate, no dither, no normalising, no tags, no broadcast chunk; and the export
// preset that uses it. False when Ardour's own format is not where its package puts it.
constexpr const char* exportPresetId = "3f0b8a52-9d4e-4c61-8a7f-1e2d3c4b5a69";

bool writeExportPreset(const std::string& tool, const juce::File& exportDirectory)
{
    const auto shipped = juce::File("/usr/share/" + ardour::configName(tool))
                             .getChildFile("export")
                             .getChildFile("BWAV 32float Export.format");
    const auto format = juce::XmlDocument::parse(shipped);
    if (format == nullptr)
        return false;
    format->setAttribute("name", "Amberslope float");
    format->setAttribute("id", "6c1f3d0e-52b4-4a53-9a0e-2f4b7d9c8e11");
    if (auto* encoding = format->getChildByName("Encoding"))
        encoding->setAttribute("name", "WAV");
    if (auto* rate = format->getChildByName("SampleRate"))
        rate->setAttribute("rate", "SR_Session");
    if (auto* options = format->getChildByName("EncodingOptions"))
        for (auto* option : options->getChildWithTagNameIterator("Option"))
            if (option->getStringAttribute("name") == "broadcast-info")
                option->setAttribute("value", "false");
    exportDirectory.createDirectory();
    if (!format->writeTo(exportDirectory.getChildFile("amberslope-float.format")))
        return false;
    return exportDirectory.getChildFile("amberslope-float.preset")
        .replaceWithText(R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="3f0b8a52-9d4e-4c61-8a7f-1e2d3c4b5a69" name="Amberslope float WAV">
  <ExportFormat id="6c1f3d0e-52b4-4a53-9a0e-2f4b7d9c8e11"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
)xml");
}

// Ardour's VST3 scanner, beside its Lua session tool's libraries; empty if not found.
juce::File vst3Scanner(const std::string& tool)
{
    const auto name = ardour::configName(tool);
    for (const auto* lib : {"/usr/lib/", "/usr/lib/x86_64-linux-gnu/", "/usr/local/lib/"})
    {
        const auto scanner = juce::File(lib + name).getChildFile("ardour-vst3-scanner");
        if (scanner.existsAsFile())
            return scanner;
    }
    return {};
}

const char* luaExport = R"lua(
local function wait_for(condition, seconds)
  local waited = 0
  while not condition() and waited < seconds do
    sleep(0.02)
    waited = waited + 0.02
  end
  return condition()
end

note("STEP", "started")
-- The dummy backend's inputs play white noise: the track records the input of the render.
AudioEngine:set_backend("None (Dummy)", "Unit-Test", "")
if AudioEngine:set_device_name("Uniform White Noise") ~= 0 then note("FAIL", "dummy noise input") return end
if create_session(SESSION_DIR, "amberslope", RATE) == nil then note("FAIL", "create_session") return end
local track = Session:new_audio_track(2, 2, nil, 1, "EQ", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true, false):front()
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
if not wait_for(function() return Session:transport_sample() >= RECORD end, 20) then
  note("FAIL", "the transport did not roll") close_session() return
end
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
local function stopped_with_a_region()
  return not Session:transport_rolling() and track:playlist():n_regions() > 0
end
if not wait_for(stopped_with_a_region, 20) then
  note("FAIL", "no region recorded") close_session() return
end
Session:disable_record(false, false)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
local region = nil
for r in track:playlist():region_list():iter() do region = r end
-- Behind the lead-in and without the region's own fades, the plug-in is played just what was recorded.
region:set_position(Temporal.timepos_t(LEAD_IN))
local audio = region:to_audioregion()
audio:set_fade_in_active(false)
audio:set_fade_out_active(false)
for c = 0, audio:n_channels() - 1 do
  note("SOURCE", tostring(c), region:source(c):to_filesource():path())
end
local length = region:length():samples()
note("REGION", tostring(region:position():samples()), tostring(region:start():samples()), tostring(length))
note("STEP", "recorded")

local insert = ARDOUR.LuaAPI.new_plugin(Session, PLUGIN, ARDOUR.PluginType[PLUGIN_TYPE], "")
if insert:isnil() then note("FAIL", "no " .. PLUGIN_TYPE .. " plug-in " .. PLUGIN) close_session() return end
if track:add_processor_by_index(insert, 0, nil, true) ~= 0 then
  note("FAIL", "add_processor_by_index") close_session() return
end
local plugin = insert:to_insert():plugin(0)
note("STEP", "inserted")
local preset = plugin:preset_by_label(PRESET)
if preset == nil then note("FAIL", "no preset " .. PRESET) close_session() return end
note("STEP", "loading preset")
if not plugin:load_preset(preset) then note("FAIL", "load_preset " .. PRESET) close_session() return end
note("STEP", "preset loaded")
note("LATENCY", tostring(insert:signal_latency()))

local export = Session:simple_export()
if not export:set_preset(EXPORT_PRESET) then
  note("FAIL", "no export preset " .. EXPORT_PRESET) close_session() return
end
export:set_name("through")
export:set_folder(EXPORT_DIR)
export:set_range(0, LEAD_IN + length)
if not export:run_export() then note("FAIL", "export") close_session() return end
note("STEP", "exported")
export = nil preset = nil plugin = nil insert = nil audio = nil region = nil track = nil
collectgarbage()
close_session()
note("STEP", "done")
results:close()
)lua";

// The recorded sources, the region's span of them, as one stereo buffer.
juce::AudioBuffer<float> recordedInput(const ardour::LuaRun& run, juce::String& why)
{
    const auto region = ardour::noted(run, "REGION");
    if (region.size() != 3)
    {
        why = "the script noted no region";
        return {};
    }
    const int start = region[1].getIntValue(), length = region[2].getIntValue();
    juce::AudioBuffer<float> input(2, length);
    for (int channel = 0; channel < 2; ++channel)
    {
        juce::String path;
        for (const auto& line : run.lines)
            if (line.startsWith("SOURCE\t" + juce::String(channel) + "\t"))
                path = line.fromLastOccurrenceOf("\t", false, false);
        const auto source = readWav(juce::File(path));
        if (source.getNumChannels() != 1 || source.getNumSamples() < start + length)
        {
            why = "the recorded source " + path + " is not one channel of " + juce::String(start + length) +
                  " samples";
            return {};
        }
        input.copyFrom(channel, 0, source, 0, start, length);
    }
    return input;
}

void exportMatchesHostTool(const Format& format)
{
    const auto tool = ardour::luaTool();
    ASSERT_FALSE(tool.empty()) << "Ardour's Lua session tool (ardour7-lua, Debian package ardour) is not "
                                  "installed: scripts/install-deps.sh installs it";
    ASSERT_TRUE(format.bundle.isDirectory()) << format.bundle.getFullPathName();

    const auto scratch =
        juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile(juce::String("ardour-export-") + format.name);
    scratch.deleteRecursively();
    ASSERT_TRUE(scratch.createDirectory().wasOk());
    const auto home = ardour::scratchHome(scratch);
    ASSERT_TRUE(writeExportPreset(
        tool, home.getChildFile(".config").getChildFile(ardour::configName(tool)).getChildFile("export")))
        << "Ardour's own 32-bit float WAV export format is not installed (Debian package ardour)";

    // The session tool discovers no plug-ins itself, it reads what Ardour's scanner indexed: the bundle in
    // the user's VST3 folder, scanned as Ardour's plug-in manager scans it.
    std::string scanLog;
    if (juce::String(format.name) == "vst3")
    {
        const auto scanner = vst3Scanner(tool);
        ASSERT_TRUE(scanner.existsAsFile()) << "Ardour's ardour-vst3-scanner is not beside " << tool;
        const auto link = home.getChildFile(".vst3").getChildFile(format.bundle.getFileName());
        ASSERT_TRUE(link.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(format.bundle.createSymbolicLink(link, true));
        const auto logFile = scratch.getChildFile("scan.log");
        const bool scanned = ardour::runBounded(
            {scanner.getFullPathName().toStdString(), "-f", link.getFullPathName().toStdString()}, scratch,
            logFile, processLimit,
            {"LD_LIBRARY_PATH=" + scanner.getParentDirectory().getFullPathName().toStdString()});
        scanLog = ardour::logTail(logFile);
        ASSERT_TRUE(scanned) << "Ardour's VST3 scanner did not finish within " << processLimit.count()
                             << " s\n"
                             << scanLog;
    }

    const auto exportDirectory = scratch.getChildFile("export");
    const auto settings =
        "local SESSION_DIR = " +
        ardour::luaString(scratch.getChildFile("session").getFullPathName().toStdString()) +
        "\nlocal EXPORT_DIR = " + ardour::luaString(exportDirectory.getFullPathName().toStdString()) +
        "\nlocal EXPORT_PRESET = " + ardour::luaString(exportPresetId) +
        "\nlocal PLUGIN = " + ardour::luaString(format.lookup.toStdString()) +
        "\nlocal PLUGIN_TYPE = " + ardour::luaString(format.luaType) +
        "\nlocal PRESET = " + ardour::luaString(programName) +
        "\nlocal RATE = " + std::to_string(sampleRate) + "\nlocal RECORD = " + std::to_string(recordLength) +
        "\nlocal LEAD_IN = " + std::to_string(leadIn) + "\n";
    const auto run = ardour::runLua(tool, scratch, "export", settings + luaExport, processLimit);

    ASSERT_TRUE(ardour::reached(run, "recorded")) << ardour::failures(run) << "\n" << run.log;
    ASSERT_TRUE(ardour::reached(run, "inserted")) << ardour::failures(run) << "\n"
                                                  << scanLog << "\n"
                                                  << run.log;
    if (ardour::reached(run, "loading preset") && !ardour::reached(run, "preset loaded"))
    {
        const auto failed = ardour::failures(run);
        FAIL() << "Ardour did not finish loading the preset \"" << programName << "\" into the "
               << format.name << " plug-in: "
               << (!run.exited
                       ? "still inside load_preset after " + std::to_string(processLimit.count()) + " s"
                   : failed.isEmpty() ? std::string("the process died inside load_preset")
                                      : failed.toStdString())
               << "\n"
               << run.log;
    }
    ASSERT_TRUE(run.exited) << "Ardour did not finish within " << processLimit.count() << " s\n" << run.log;
    ASSERT_TRUE(ardour::reached(run, "done")) << ardour::failures(run) << "\n" << run.log;

    juce::String why;
    const auto input = recordedInput(run, why);
    ASSERT_GT(input.getNumSamples(), sampleRate / 2) << why;
    const int regionAt = ardour::noted(run, "REGION")[0].getIntValue();
    ASSERT_EQ(regionAt, leadIn);
    // What the dummy backend played: noise, not silence.
    ASSERT_GT(input.getRMSLevel(0, 0, input.getNumSamples()), 0.01f);
    ASSERT_GT(input.getRMSLevel(1, 0, input.getNumSamples()), 0.01f);

    const auto inputFile = scratch.getChildFile("input.wav");
    ASSERT_TRUE(writeFloatWav(inputFile, input));
    const auto reference =
        hostToolRender(format, inputFile, scratch.getChildFile("reference.wav"), programName);
    ASSERT_EQ(reference.audio.getNumSamples(), input.getNumSamples()) << reference.output;
    ASSERT_GE(reference.latency, 0) << reference.output;
    const auto untouched = hostToolRender(format, inputFile, scratch.getChildFile("default.wav"), nullptr);
    ASSERT_EQ(untouched.audio.getNumSamples(), input.getNumSamples()) << untouched.output;

    const auto exported = readWav(exportDirectory.getChildFile("through.wav"));
    ASSERT_EQ(exported.getNumChannels(), 2);
    ASSERT_EQ(exported.getNumSamples(), leadIn + input.getNumSamples());

    // Ardour compensates the latency the plug-in reports: the export lines up with the region.
    const auto ardourLatency = ardour::noted(run, "LATENCY");
    ASSERT_EQ(ardourLatency.size(), 1);
    EXPECT_EQ(ardourLatency[0].getIntValue(), reference.latency) << "the latency Ardour sees";
    const double error = errorDb(reference.audio, exported, regionAt);
    if (error >= nullLimitDb)
    {
        // Where the render would line up, to tell a misplaced latency from a different sound.
        int bestLag = 0;
        double best = error;
        for (int lag = -64; lag <= 64; ++lag)
            if (const auto e = errorDb(reference.audio, exported, regionAt + lag); e < best)
                best = e, bestLag = lag;
        ADD_FAILURE() << "Ardour's export against amberslope-host's render: " << error << " dB (limit "
                      << nullLimitDb << " dB); best lined up " << bestLag << " samples later, at " << best
                      << " dB";
    }
    // And the preset reached the plug-in: far from what the defaults render.
    EXPECT_GT(errorDb(untouched.audio, exported, regionAt), -40.0) << "the preset did not reach the plug-in";
}

TEST(ArdourVst3AndLv2, TheVst3WithAFactoryPresetExportsAsTheHostToolRenders)
{
    exportMatchesHostTool({"vst3", "VST3", "Amberslope", juce::File(AMBERSLOPE_VST3_BUNDLE)});
}

TEST(ArdourVst3AndLv2, TheLv2WithAFactoryPresetExportsAsTheHostToolRenders)
{
    exportMatchesHostTool({"lv2", "LV2", AMBERSLOPE_LV2_URI, juce::File(AMBERSLOPE_LV2_BUNDLE)});
}
} // namespace
