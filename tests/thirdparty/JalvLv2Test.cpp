// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The LV2 bundle in the hands of the LV2 tools and of the LV2 reference host: lilv sees the plug-in
// under its URI with its parameters, and jalv, running it on JACK's dummy backend, puts out
// what the VST3 renders for the same setting.
#include "../host/HostTortureSupport.h"
#include "ChildProgram.h"
#include "lv2/Lv2PortLayout.h"
#include "state/ControlLabels.h"
#include "state/ParameterIds.h"
#include "state/ParameterText.h"

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <map>
#include <regex>

namespace
{
using namespace hesko::test::torture;

const juce::String uri = AMBERSLOPE_LV2_URI;

juce::String runTool(const juce::StringArray& command)
{
    juce::ChildProcess tool;
    if (!tool.start(command))
        return "(cannot start " + command[0] + ")";
    auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish(10000);
    return output;
}

class Lv2Tools : public testing::Test
{
protected:
    void SetUp() override
    {
        // Where hosts look for the bundle: only our build's LV2 folder.
        setenv("LV2_PATH",
               juce::File(AMBERSLOPE_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8(), 1);
    }
};

TEST_F(Lv2Tools, LilvListsThePluginUnderItsUriNotAFilePath)
{
    const auto listed = juce::StringArray::fromLines(runTool({"lv2ls"}).trim());
    EXPECT_EQ(listed, juce::StringArray(uri));
}

// A port as lv2info lists it.
struct ListedPort
{
    int index = -1;
    juce::StringArray types, properties;
    juce::String name;
    double minimum = NAN, maximum = NAN, defaultValue = NAN;
    std::map<double, juce::String> scalePoints;
};

std::map<juce::String, ListedPort> portsBySymbol(const juce::String& info)
{
    std::map<juce::String, ListedPort> ports;
    ListedPort port;
    juce::String symbol, listing; // the field a continuation line belongs to
    const auto finish = [&]
    {
        if (symbol.isNotEmpty())
            ports[symbol] = port;
        port = {};
        symbol = {};
    };
    const std::regex scalePoint(R"re(^\t\t\t([-0-9.e]+) = "(.*)"$)re");
    for (const auto& line : juce::StringArray::fromLines(info))
    {
        std::smatch m;
        const auto text = line.toStdString();
        if (line.startsWith("\tPort "))
        {
            finish();
            port.index = line.fromFirstOccurrenceOf("Port ", false, false).getIntValue();
            listing = {};
        }
        else if (port.index >= 0 && std::regex_match(text, m, scalePoint))
            port.scalePoints[std::stod(m[1].str())] = m[2].str();
        else if (port.index >= 0 && line.startsWith("\t\t"))
        {
            const auto field = line.trim().upToFirstOccurrenceOf(":", false, false);
            const auto value = line.fromFirstOccurrenceOf(":", false, false).trim();
            const bool continued = line.startsWith("\t\t ");
            const auto& key = continued ? listing : field;
            if (!continued)
                listing = field;
            if (key == "Type")
                port.types.add(continued ? line.trim() : value);
            else if (key == "Properties")
                port.properties.add(continued ? line.trim() : value);
            else if (key == "Symbol")
                symbol = value;
            else if (key == "Name")
                port.name = value;
            else if (key == "Minimum")
                port.minimum = value.getDoubleValue();
            else if (key == "Maximum")
                port.maximum = value.getDoubleValue();
            else if (key == "Default")
                port.defaultValue = value.getDoubleValue();
        }
    }
    finish();
    return ports;
}

// Hosts that show ports show the right values (Ardour 7 reads a patch property's control as 0): each
// parameter is a control input port after the host's own, named and ranged as the plug-in names and
// ranges it, a switch an integer with a label for each position (a two-way one too: GStreamer starts a
// toggled port off whatever its default), and no parameter is a patch property besides (a host would
// show it twice).
TEST_F(Lv2Tools, LilvSeesEachParameterAsAControlPortWithItsRangeAndDefault)
{
    const auto info = runTool({"lv2info", uri});
    const auto ports = portsBySymbol(info);
    const auto dsp = juce::File(AMBERSLOPE_LV2_BUNDLE).getChildFile("dsp.ttl").loadFileAsString();
    EXPECT_FALSE(dsp.contains("patch:writable")) << dsp;
    EXPECT_FALSE(dsp.contains("patch:readable")) << dsp;
    EXPECT_FALSE(dsp.contains("a lv2:Parameter")) << dsp;

    // Every port as the parameter table declares its row.
    for (std::size_t k = 0; k < hesko::parameters::count; ++k)
    {
        const auto& row = hesko::parameters::table[k];
        const juce::String id(row.id.data(), row.id.size());
        SCOPED_TRACE(id);
        const auto found = ports.find(id);
        ASSERT_NE(found, ports.end()) << info;
        const auto& port = found->second;
        EXPECT_EQ(port.index, static_cast<int>(hesko::lv2::firstParameterPort + k)) << "in host order";
        EXPECT_TRUE(port.types.contains("http://lv2plug.in/ns/lv2core#ControlPort"))
            << port.types.joinIntoString(" ");
        EXPECT_TRUE(port.types.contains("http://lv2plug.in/ns/lv2core#InputPort"))
            << port.types.joinIntoString(" ");
        EXPECT_EQ(port.name, juce::String::fromUTF8(row.name.data(), static_cast<int>(row.name.size())));
        using hesko::parameters::Kind;
        const bool choice = row.kind == Kind::choice;
        const bool toggle = row.kind == Kind::toggle;
        // Switches are described by position (0 .. positions - 1), the rest in their own units.
        EXPECT_NEAR(port.defaultValue, row.defaultValue, 1e-4) << "default";
        EXPECT_NEAR(port.minimum, row.minimum, 1e-4) << "minimum";
        EXPECT_NEAR(port.maximum, row.maximum, 1e-4) << "maximum";
        EXPECT_FALSE(port.properties.contains("http://lv2plug.in/ns/lv2core#toggled"));
        EXPECT_EQ(port.properties.contains("http://lv2plug.in/ns/lv2core#integer"), choice || toggle);
        EXPECT_EQ(port.properties.contains("http://lv2plug.in/ns/ext/port-props#notAutomatic"),
                  !row.automatable)
            << port.properties.joinIntoString(" ");
        if (choice || toggle)
        {
            ASSERT_EQ(port.scalePoints.size(), static_cast<std::size_t>(row.maximum) + 1);
            for (const auto& [value, label] : port.scalePoints)
                EXPECT_EQ(label, juce::String::fromUTF8(
                                     hesko::parameters::hostText(row, static_cast<float>(value)).c_str()))
                    << value;
        }
        else
        {
            EXPECT_TRUE(port.scalePoints.empty());
        }
    }
}

// Loading a factory preset, a host that shows ports sets each control the program sets to the value the
// plug-in then holds, and leaves the others (Input, Quality, Analog Noise, Stereo Mode, Auto Gain and Mix
// stay as they are).
TEST_F(Lv2Tools, EachPresetSetsThePortsOfWhatItsProgramSets)
{
    const auto manifest =
        juce::File(AMBERSLOPE_LV2_BUNDLE).getChildFile("manifest.ttl").loadFileAsString().toStdString();
    AmberslopeAudioProcessor lowest, highest;
    for (int program = 0; program < lowest.getNumPrograms(); ++program)
    {
        SCOPED_TRACE(lowest.getProgramName(program).toStdString());
        const auto selects = "Program> \"" + std::to_string(program) + "\"^^xsd:int";
        const auto at = manifest.find(selects);
        ASSERT_NE(at, std::string::npos) << manifest;
        const auto start = manifest.rfind("a pset:Preset ;", at);
        ASSERT_NE(start, std::string::npos);
        const auto ports = manifest.substr(start, at - start);
        EXPECT_NE(ports.find("rdfs:label \"" + lowest.getProgramName(program).toStdString() + "\" ;"),
                  std::string::npos)
            << ports;
        std::map<std::string, double> listed;
        const std::regex entry(R"re(lv2:symbol "(\w+)" ;\n\t\tpset:value ([-0-9.e]+))re");
        for (std::sregex_iterator it(ports.begin(), ports.end(), entry), last; it != last; ++it)
            listed[(*it)[1].str()] = std::stod((*it)[2].str());

        // From two far-apart settings, the program's controls end alike and the others as they were.
        for (const auto* id : hesko::parameter_ids::all)
        {
            lowest.parameters.getParameter(id)->setValueNotifyingHost(0.0f);
            highest.parameters.getParameter(id)->setValueNotifyingHost(1.0f);
        }
        // The presets are the programs as chosen with Auto Gain off (on, a program leaves the trim at
        // 0 dB for Auto Gain to match the level).
        highest.parameters.getParameter(hesko::parameter_ids::autoGain)->setValueNotifyingHost(0.0f);
        lowest.setCurrentProgram(program);
        highest.setCurrentProgram(program);
        int set = 0;
        for (const auto* id : hesko::parameter_ids::all)
        {
            if (juce::String(id) == hesko::parameter_ids::autoGain)
            {
                EXPECT_EQ(listed.count(id), 0u) << "a program leaves Auto Gain as it is";
                continue;
            }
            auto* low = lowest.parameters.getParameter(id);
            auto* high = highest.parameters.getParameter(id);
            const bool programSets = low->getValue() == high->getValue();
            set += programSets;
            ASSERT_EQ(listed.count(id), programSets ? 1u : 0u) << id;
            if (programSets)
            {
                EXPECT_NEAR(listed.at(id), low->convertFrom0to1(low->getValue()), 1e-5) << id;
            }
        }
        EXPECT_GE(set, 9) << "the EQ's controls at least";
    }
}

// The bundle's Turtle is valid against LV2's own vocabularies (the ones Debian installs).
TEST_F(Lv2Tools, TheBundlePassesLv2Validate)
{
    const auto bundle = juce::File(AMBERSLOPE_LV2_BUNDLE);
    juce::StringArray command{"lv2_validate"};
    for (const auto& file : bundle.findChildFiles(juce::File::findFiles, false, "*.ttl"))
        command.add(file.getFullPathName());
    ASSERT_EQ(command.size(), 4) << "manifest, dsp and ui";
    const auto report = runTool(command);
    EXPECT_FALSE(report.contains("error:")) << report;
    EXPECT_FALSE(report.contains("(cannot start")) << report;
}

// With LV2's own vocabularies on the path, as hosts have them, the plug-in is an equalizer, and each
// switch's default is a position the plug-in shows by that position's label.
TEST_F(Lv2Tools, HostsListItAsAnEqualizerWithConsistentSwitches)
{
    const auto ours = juce::String(std::getenv("LV2_PATH"));
    setenv("LV2_PATH", (ours + ":/usr/lib/lv2").toRawUTF8(), 1);
    const auto info = runTool({"lv2info", uri});
    setenv("LV2_PATH", ours.toRawUTF8(), 1);
    EXPECT_TRUE(info.contains("Class:             Equaliser Plugin")) << info;
    EXPECT_TRUE(info.contains("mailto:plugins@hesko.audio")) << info;

    const auto ports = portsBySymbol(info);
    for (const auto* id :
         {"lowFrequency", "highBoostFrequency", "highAttenFrequency", "eqIn", "analogNoise", "quality"})
    {
        SCOPED_TRACE(id);
        const auto found = ports.find(id);
        ASSERT_NE(found, ports.end()) << info;
        const auto& points = found->second.scalePoints;
        const auto point = points.find(found->second.defaultValue);
        ASSERT_NE(point, points.end()) << "default " << found->second.defaultValue;
        EXPECT_EQ(point->second, hesko::control_profile::hostText(id, static_cast<float>(point->first)));
    }
}

// Hosts offer the factory programs as LV2 presets, named as the plug-in names them.
TEST_F(Lv2Tools, LilvListsTheProgramsAsPresets)
{
    const auto info = runTool({"lv2info", uri});
    const auto presets = info.fromFirstOccurrenceOf("Presets:", false, false);
    AmberslopeAudioProcessor reference;
    ASSERT_GT(reference.getNumPrograms(), 12);
    for (int program = 0; program < reference.getNumPrograms(); ++program)
        EXPECT_TRUE(presets.contains("\n\t         " + reference.getProgramName(program) + "\n") ||
                    presets.contains(" " + reference.getProgramName(program) + "\n"))
            << reference.getProgramName(program) << " in\n"
            << info;
}

// A JACK client that plays a signal into jalv's inputs and records its outputs.
struct LoopClient
{
    jack_client_t* client = nullptr;
    jack_port_t* out[2]{};
    jack_port_t* in[2]{};
    std::vector<float> signal;
    std::vector<float> recorded;
    std::atomic<bool> playing{false};
    std::atomic<std::size_t> position{0};

    static int process(jack_nframes_t frames, void* self)
    {
        auto& c = *static_cast<LoopClient*>(self);
        float* outs[2] = {static_cast<float*>(jack_port_get_buffer(c.out[0], frames)),
                          static_cast<float*>(jack_port_get_buffer(c.out[1], frames))};
        const auto* ins = static_cast<const float*>(jack_port_get_buffer(c.in[0], frames));
        std::size_t at = c.position.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const bool live = c.playing.load(std::memory_order_relaxed) && at < c.signal.size();
            outs[0][i] = outs[1][i] = live ? c.signal[at] : 0.0f;
            if (live)
                c.recorded[at++] = ins[i];
        }
        c.position.store(at, std::memory_order_relaxed);
        return 0;
    }
};

TEST(JalvOnJack, TheLv2PluginInTheReferenceHostMatchesTheVst3InLevel)
{
    const double rate = 48000.0;
    const std::string server = "amberslope-test-" + std::to_string(getpid());
    const std::string logs =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName().toStdString();
    hesko::test::ChildProgram jackd(
        {"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"},
        logs + "/amberslope-jackd.log", {"JACK_NO_AUDIO_RESERVATION=1"});
    // Given its time to end on every way out of the test (see ChildProgram::stop).
    struct EndJack
    {
        hesko::test::ChildProgram& server;
        ~EndJack() { server.stop(std::chrono::seconds(10)); }
    } endJack{jackd};
    ASSERT_TRUE(jackd.started());

    LoopClient loop;
    for (int attempt = 0; attempt < 100 && loop.client == nullptr; ++attempt)
    {
        jack_status_t status{};
        loop.client = jack_client_open("amberslope-loop",
                                       static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                       &status, server.c_str());
        if (loop.client == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(loop.client, nullptr) << "no JACK server; see " << logs << "/amberslope-jackd.log";
    ASSERT_EQ(jack_get_sample_rate(loop.client), 48000u);

    // The setting goes in as a saved state in the form the LV2 wrapper stores, with no port values, as a
    // session saved before the parameters were ports holds it: jalv leaves the ports at their defaults,
    // and the plug-in has to play the state's setting, not theirs.
    const hesko::test::Settings setting{
        {"lowBoost", 6.0f}, {"highBoost", 4.0f}, {"highAtten", 3.0f}, {"outputGain", -3.0f}};
    const auto stateDirectory = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("jalv-state");
    {
        AmberslopeAudioProcessor source;
        hesko::test::applySettings(source, setting);
        juce::MemoryBlock state;
        source.getStateInformation(state);
        stateDirectory.createDirectory();
        stateDirectory.getChildFile("manifest.ttl")
            .replaceWithText("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "<state.ttl> a pset:Preset ;\n\tlv2:appliesTo <" +
                             uri + "> ;\n\trdfs:seeAlso <state.ttl> .\n");
        stateDirectory.getChildFile("state.ttl")
            .replaceWithText("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "<> a pset:Preset ;\n\tlv2:appliesTo <" +
                             uri + "> ;\n\tstate:state [\n\t\t<" + uri + ":StateString> \"" +
                             state.toBase64Encoding() + "\"\n\t] .\n");
    }
    const juce::String lv2Path = juce::File(AMBERSLOPE_LV2_BUNDLE).getParentDirectory().getFullPathName();
    hesko::test::ChildProgram jalv({"jalv", "-x", "-n", "amberslope", "-l",
                                    stateDirectory.getFullPathName().toStdString(), uri.toStdString()},
                                   logs + "/amberslope-jalv.log",
                                   {"JACK_DEFAULT_SERVER=" + server, "LV2_PATH=" + lv2Path.toStdString()});
    ASSERT_TRUE(jalv.started());

    loop.signal = hesko::test::tone(rate, {97.0, 1009.0, 6007.0}, 0.05, static_cast<std::size_t>(4 * rate));
    loop.recorded.assign(loop.signal.size(), 0.0f);
    loop.out[0] = jack_port_register(loop.client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    loop.out[1] = jack_port_register(loop.client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    loop.in[0] = jack_port_register(loop.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    loop.in[1] = jack_port_register(loop.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(loop.client, &LoopClient::process, &loop);
    ASSERT_EQ(jack_activate(loop.client), 0);

    bool ready = false;
    for (int attempt = 0; attempt < 200 && !ready; ++attempt)
    {
        ready = jack_port_by_name(loop.client, "amberslope:audio_out_2") != nullptr;
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ready) << "jalv's ports never appeared; see " << logs << "/amberslope-jalv.log";

    for (const auto& [from, to] :
         std::vector<std::pair<const char*, const char*>>{{"amberslope-loop:out_1", "amberslope:audio_in_1"},
                                                          {"amberslope-loop:out_2", "amberslope:audio_in_2"},
                                                          {"amberslope:audio_out_1", "amberslope-loop:in_1"},
                                                          {"amberslope:audio_out_2", "amberslope-loop:in_2"}})
        ASSERT_EQ(jack_connect(loop.client, from, to), 0) << from << " -> " << to;
    loop.playing = true;
    for (int wait = 0; wait < 1000 && loop.position.load() < loop.signal.size(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    jack_deactivate(loop.client);
    jack_client_close(loop.client);
    EXPECT_TRUE(jalv.running()) << "jalv stayed up to the end";
    jalv.stop();
    jackd.stop(std::chrono::seconds(10));
    ASSERT_EQ(loop.position.load(), loop.signal.size()) << "the dummy backend played the whole signal";

    // The same setting and signal through the VST3, offline.
    const std::vector<double> tones{97.0, 1009.0, 6007.0};
    auto vst3 = loadHosted(Precision::single, rate, 256, setting, true);
    ASSERT_NE(vst3.instance, nullptr);
    const auto reference = stream<float>(*vst3.instance, asDoubles(loop.signal), 256, [] { return 256; });
    const auto expected = toneLevelsDb(reference, static_cast<std::size_t>(2 * rate), rate, tones, 0.05);
    const auto heard =
        toneLevelsDb(asDoubles(loop.recorded), static_cast<std::size_t>(2 * rate), rate, tones, 0.05);
    for (std::size_t k = 0; k < tones.size(); ++k)
        EXPECT_NEAR(heard[k], expected[k], 0.1) << tones[k] << " Hz";
    // And the setting really reached jalv's instance: the low boost lifts 97 Hz above 1 kHz.
    EXPECT_GT(heard[0] - heard[1], 3.0);
}
} // namespace
