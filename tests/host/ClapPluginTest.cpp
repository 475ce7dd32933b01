// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The built Amberslope.clap, loaded with dlopen by the tests' own CLAP host and driven through CLAP's
// calls alone: what a host lists, the audio against the built VST3's, states moving between the two
// formats, parameter events at their sample, and the latency a change of Quality brings.
#include "../AudioTestSupport.h"
#include "../realtime/AudioThreadCounters.h"
#include "ClapHost.h"
#include "HostedPlugin.h"
#include "Vst3StateBlock.h"
#include "clap/ClapRemoteControls.h"
#include "state/FactoryPresets.h"
#include "state/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using hesko::hosting::ClapHost;
using hesko::test::Settings;
namespace parameters = hesko::parameters;

constexpr double rate = 48000.0;
constexpr std::uint32_t blockSize = 256;

clap_id idOf(const char* id)
{
    const auto index = parameters::indexOf(id);
    EXPECT_LT(index, parameters::count) << id;
    return static_cast<clap_id>(index);
}

std::vector<ClapHost::Event> valueEvents(const Settings& settings, std::uint32_t time = 0)
{
    std::vector<ClapHost::Event> events;
    for (const auto& [id, value] : settings)
        events.push_back({CLAP_EVENT_PARAM_VALUE, time, idOf(id), value});
    return events;
}

// A clap plug-in, set up as a host sets one up before it plays: parameters flushed, offline, active.
struct Clap
{
    // `portConfiguration`: the host's choice of ports before activation (0 stereo, 1 mono), if any.
    explicit Clap(const Settings& settings = {}, bool offline = true,
                  std::optional<clap_id> portConfiguration = {})
        : host(AMBERSLOPE_CLAP_FILE)
    {
        EXPECT_EQ(host.error(), "");
        if (!host.error().empty())
            return;
        if (portConfiguration.has_value())
        {
            EXPECT_TRUE(host.selectPortConfiguration(*portConfiguration));
        }
        host.flush(valueEvents(settings));
        EXPECT_TRUE(host.setRenderMode(offline ? hesko::clap::renderOffline : hesko::clap::renderRealtime));
        EXPECT_TRUE(host.activate(rate, blockSize));
    }
    bool ready() const { return host.error().empty(); }
    ClapHost host;
};

hesko::hosting::HostedPlugin loadVst3(const Settings& settings)
{
    juce::String error;
    auto plugin =
        hesko::hosting::HostedPlugin::load(juce::File(AMBERSLOPE_VST3_BUNDLE), rate, blockSize, error);
    EXPECT_NE(plugin.instance, nullptr) << error;
    if (plugin.instance != nullptr)
    {
        plugin.instance->setNonRealtime(true);
        hesko::test::applySettings(*plugin.instance, settings);
    }
    return plugin;
}

// A stereo signal with different content on each side: tones and a little noise.
std::vector<std::vector<float>> programme(std::size_t length)
{
    std::vector<std::vector<float>> x(2, std::vector<float>(length));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (std::size_t n = 0; n < length; ++n)
    {
        const double t = static_cast<double>(n) / rate;
        x[0][n] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 80.0 * t) +
                                     0.2 * std::sin(2.0 * M_PI * 9000.0 * t)) +
                  noise(random);
        x[1][n] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 440.0 * t)) + noise(random);
    }
    return x;
}

// The VST3's output, and the latency it reported once prepared.
std::vector<std::vector<double>> throughVst3(juce::AudioPluginInstance& plugin,
                                             const std::vector<std::vector<float>>& input,
                                             int* latency = nullptr)
{
    plugin.prepareToPlay(rate, static_cast<int>(blockSize));
    if (latency != nullptr)
        *latency = hesko::hosting::reportedLatency(plugin);
    const auto channels = static_cast<int>(input.size());
    std::vector<std::vector<double>> out(input.size());
    juce::AudioBuffer<float> buffer(channels, static_cast<int>(blockSize));
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < input[0].size(); start += blockSize)
    {
        const auto length = static_cast<int>(std::min<std::size_t>(blockSize, input[0].size() - start));
        buffer.setSize(channels, length, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample(ch, i,
                                 input[static_cast<std::size_t>(ch)][start + static_cast<std::size_t>(i)]);
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                out[static_cast<std::size_t>(ch)].push_back(buffer.getSample(ch, i));
    }
    plugin.releaseResources();
    return out;
}

// The CLAP reports High's latency in every Quality (a host hears of it only as it activates the plug-in),
// the VST3 that of the Quality it plays: the VST3's output as the CLAP plays it is later by the difference.
std::vector<std::vector<double>> asTheClapPlaysIt(std::vector<std::vector<double>> vst3Output,
                                                  int vst3Latency, std::uint32_t clapLatency)
{
    EXPECT_GE(static_cast<int>(clapLatency), vst3Latency);
    const auto later = static_cast<std::size_t>(std::max(0, static_cast<int>(clapLatency) - vst3Latency));
    for (auto& channel : vst3Output)
    {
        channel.insert(channel.begin(), later, 0.0);
        channel.resize(channel.size() - later);
    }
    return vst3Output;
}

std::vector<std::vector<double>> widened(const std::vector<std::vector<float>>& audio)
{
    std::vector<std::vector<double>> out;
    for (const auto& channel : audio)
        out.emplace_back(channel.begin(), channel.end());
    return out;
}

std::vector<char> bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const char*>(block.getData());
    return {data, data + block.getSize()};
}

juce::MemoryBlock blockOf(const std::vector<char>& bytes)
{
    return {bytes.data(), bytes.size()};
}

TEST(ClapPlugin, TheFactoryDescribesAmberslopeAsAStereoEqualizerEffect)
{
    ClapHost host(AMBERSLOPE_CLAP_FILE);
    ASSERT_EQ(host.error(), "");
    const auto& d = *host.descriptor();
    EXPECT_STREQ(d.id, "audio.hesko.amberslope");
    EXPECT_STREQ(d.name, "Amberslope");
    EXPECT_STREQ(d.vendor, "Hesko");
    EXPECT_STREQ(d.version, AMBERSLOPE_VERSION);
    std::vector<std::string> features;
    for (auto** f = d.features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "equalizer", "stereo", "mono"}));

    const auto* ports = host.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    for (const bool input : {true, false})
    {
        ASSERT_EQ(ports->count(host.plugin(), input), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(host.plugin(), 0, input, &info));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ(info.in_place_pair, info.id) << "input and output are one in-place pair";
        EXPECT_NE(info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }
    const auto* render = host.extension<hesko::clap::PluginRender>(hesko::clap::renderExtensionId);
    ASSERT_NE(render, nullptr);
    EXPECT_FALSE(render->has_hard_realtime_requirement(host.plugin()));
    EXPECT_NE(host.extension<clap_plugin_gui_t>(CLAP_EXT_GUI), nullptr) << "the host offers timers";
}

// Every row of the parameter table, under its index as its id, with its range, default and flags.
TEST(ClapPlugin, ParametersAreTheTablesRowsUnderStableIdsWithTheirRangesAndFlags)
{
    ClapHost host(AMBERSLOPE_CLAP_FILE);
    ASSERT_EQ(host.error(), "");
    ASSERT_EQ(host.parameterCount(), parameters::count);
    for (std::uint32_t i = 0; i < parameters::count; ++i)
    {
        const auto& row = parameters::table[i];
        const auto info = host.parameterInfo(i);
        ASSERT_TRUE(info.has_value()) << row.id;
        EXPECT_EQ(info->id, i) << row.id;
        EXPECT_EQ(std::string(info->name), std::string(row.name));
        EXPECT_EQ(std::string(info->module), std::string(parameters::groupOf(i).name)) << row.id;
        EXPECT_EQ(info->min_value, row.minimum) << row.id;
        EXPECT_EQ(info->max_value, row.maximum) << row.id;
        EXPECT_EQ(info->default_value, row.defaultValue) << row.id;
        EXPECT_EQ(host.value(i), std::optional<double>(row.defaultValue)) << row.id;
        const bool stepped = row.kind == parameters::Kind::choice || row.kind == parameters::Kind::toggle;
        EXPECT_EQ((info->flags & CLAP_PARAM_IS_STEPPED) != 0, stepped) << row.id;
        EXPECT_EQ((info->flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, row.automatable) << row.id;
        // The continuous controls, and only those, take a host's modulators.
        const bool modulatable =
            std::set<std::string_view>{"lowBoost",  "lowAtten",   "highBoost",  "highBandwidth",
                                       "highAtten", "outputGain", "inputGain",  "mix",
                                       "lowBoost2", "lowAtten2",  "highBoost2", "highBandwidth2",
                                       "highAtten2"}
                .contains(row.id);
        EXPECT_EQ((info->flags & CLAP_PARAM_IS_MODULATABLE) != 0, modulatable) << row.id;
        // Every value's text reads back as that value.
        const double middle =
            stepped ? std::round((row.minimum + row.maximum) / 2) : (row.minimum + row.maximum) / 2;
        for (const double v : {static_cast<double>(row.minimum), middle, static_cast<double>(row.maximum)})
        {
            const auto text = host.text(i, v);
            ASSERT_TRUE(text.has_value()) << row.id;
            const auto back = host.valueOf(i, *text);
            ASSERT_TRUE(back.has_value()) << row.id << " " << *text;
            EXPECT_NEAR(*back, v, 0.006) << row.id << " " << *text;
        }
    }
    EXPECT_FALSE(host.parameterInfo(parameters::count).has_value());
    EXPECT_FALSE(host.value(parameters::count).has_value());
    EXPECT_STREQ(host.parameterInfo(idOf("lowBoost2"))->module, "Stereo");
    EXPECT_STREQ(host.parameterInfo(idOf("mix"))->module, "Output");
    const auto quality = host.parameterInfo(idOf("quality"));
    ASSERT_TRUE(quality.has_value());
    EXPECT_EQ(quality->flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << "a new latency cannot follow automation";
}

TEST(ClapPlugin, TextsAreWhatHostsShowAndTypedTextsTheirValues)
{
    ClapHost host(AMBERSLOPE_CLAP_FILE);
    ASSERT_EQ(host.error(), "");
    const struct
    {
        const char* id;
        double value;
        const char* text;
    } shown[] = {
        {"lowFrequency", 2.0, "60 Hz"},
        {"outputGain", -3.0,
         "\xE2\x88\x92"
         "3.0 dB"},
        {"outputGain", 4.5, "+4.5 dB"},
        {"eqIn", 1.0, "On"},
        {"mix", 70.0, "70 %"},
        {"quality", 1.0, "High"},
        {"lowBoost", 6.25, "6.25"},
    };
    for (const auto& c : shown)
        EXPECT_EQ(host.text(idOf(c.id), c.value), std::optional<std::string>(c.text)) << c.id;

    const struct
    {
        const char* id;
        const char* text;
        std::optional<double> value;
    } typed[] = {
        {"outputGain", "-3 dB", -3.0},
        {"outputGain", "99", 12.0} /* held to the range */,
        {"eqIn", "off", 0.0},
        {"quality", "high", 1.0},
        {"lowBoost", "nonsense", std::nullopt},
    };
    for (const auto& c : typed)
        EXPECT_EQ(host.valueOf(idOf(c.id), c.text), c.value) << c.id << " " << c.text;
    const auto eightKilohertz = host.valueOf(idOf("highBoostFrequency"), "8k");
    ASSERT_TRUE(eightKilohertz.has_value());
    EXPECT_EQ(host.text(idOf("highBoostFrequency"), *eightKilohertz), std::optional<std::string>("8 kHz"));
    EXPECT_FALSE(host.text(parameters::count, 0.0).has_value());
}

// The same processor behind both formats, the same block size, both offline: the same samples, exactly.
TEST(ClapPlugin, RendersTheSameSamplesAsTheVst3)
{
    const Settings cases[] = {
        {},
        {{"lowFrequency", 1.0f},
         {"lowBoost", 6.0f},
         {"lowAtten", 4.0f},
         {"highBoost", 5.0f},
         {"outputGain", -3.0f}},
        {{"quality", 1.0f},
         {"highBoost", 8.0f},
         {"highBandwidth", 2.0f},
         {"stereoMode", 2.0f},
         {"highAtten2", 6.0f}},
    };
    const auto input = programme(static_cast<std::size_t>(rate / 2));
    for (const auto& settings : cases)
    {
        Clap clap(settings);
        ASSERT_TRUE(clap.ready());
        auto vst3 = loadVst3(settings);
        ASSERT_NE(vst3.instance, nullptr);
        int latency = -1;
        const auto vst3Out = throughVst3(*vst3.instance, input, &latency);
        const auto expected = asTheClapPlaysIt(vst3Out, latency, clap.host.latency());
        const auto got = widened(clap.host.render(input, blockSize));
        ASSERT_EQ(got[0].size(), expected[0].size());
        EXPECT_EQ(got, expected) << settings.size() << " settings";
        EXPECT_NE(got[0], widened(input)[0]) << "the plug-in did something";
        EXPECT_EQ(clap.host.outputConstantMask, 0u) << "no output channel is marked constant";
    }
}

// A mono track: the host reads a stereo and a mono configuration, selects mono while the plug-in is
// not active, and the one channel sounds exactly as the VST3 on a mono track. Active, or for a
// configuration there is not, the choice is refused.
TEST(ClapPlugin, AMonoTrackSelectsTheMonoPortsAndSoundsAsTheVst3OnAMonoTrack)
{
    const Settings settings{{"lowBoost", 6.0f}, {"highBoost", 5.0f}, {"stereoMode", 2.0f}};
    {
        Clap stereo(settings);
        ASSERT_TRUE(stereo.ready());
        EXPECT_EQ(stereo.host.portChannels(), std::make_pair(2u, 2u)) << "stereo unless the host asks";
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> offered{{2, 2}, {1, 1}};
        EXPECT_EQ(stereo.host.portConfigurations(), offered);
        EXPECT_FALSE(stereo.host.selectPortConfiguration(1)) << "not while active";
        stereo.host.deactivate();
        EXPECT_FALSE(stereo.host.selectPortConfiguration(7));
        EXPECT_EQ(stereo.host.portChannels(), std::make_pair(2u, 2u));
    }
    Clap mono(settings, true, 1);
    ASSERT_TRUE(mono.ready());
    EXPECT_EQ(mono.host.portChannels(), std::make_pair(1u, 1u));

    auto vst3 = loadVst3(settings);
    ASSERT_NE(vst3.instance, nullptr);
    juce::AudioProcessor::BusesLayout monoTrack;
    monoTrack.inputBuses.add(juce::AudioChannelSet::mono());
    monoTrack.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(vst3.instance->setBusesLayout(monoTrack));
    const std::vector<std::vector<float>> input{programme(static_cast<std::size_t>(rate / 4))[0]};
    int latency = -1;
    const auto vst3Out = throughVst3(*vst3.instance, input, &latency);
    const auto expected = asTheClapPlaysIt(vst3Out, latency, mono.host.latency());
    const auto got = widened(mono.host.render(input, blockSize));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got, expected);
    EXPECT_NE(got[0], widened(input)[0]) << "the plug-in did something";
}

// Offline (the render extension), a switch moved while playing is heard as in the VST3's bounce, the
// circuit compiled before the block whatever the worker's pace: the same samples, exactly, with the
// moves at the same blocks' starts.
TEST(ClapPlugin, AnOfflineRenderWithMovesMatchesTheVst3Bounce)
{
    const auto input = programme(blockSize * 120);
    const char* switches[] = {"lowFrequency", "highBoostFrequency", "highAttenFrequency"};
    const auto moveAt = [&](std::size_t block, std::vector<std::pair<const char*, float>>& moves)
    {
        moves.clear();
        if (block % 7 == 3)
        {
            const auto* id = switches[(block / 7) % 3];
            moves.emplace_back(id, static_cast<float>(block % 3));
            moves.emplace_back("lowBoost", static_cast<float>(block % 10));
        }
    };
    const Settings start{{"lowBoost", 5.0f}, {"highBoost", 6.0f}, {"highAtten", 4.0f}};
    Clap clap(start);
    ASSERT_TRUE(clap.ready());
    auto vst3 = loadVst3(start);
    ASSERT_NE(vst3.instance, nullptr);
    vst3.instance->prepareToPlay(rate, static_cast<int>(blockSize));
    const int vst3Latency = hesko::hosting::reportedLatency(*vst3.instance);
    juce::AudioBuffer<float> buffer(2, static_cast<int>(blockSize));
    juce::MidiBuffer midi;
    std::vector<std::pair<const char*, float>> moves;
    std::vector<std::vector<double>> clapOut(2), vst3Out(2);
    for (std::size_t b = 0; b * blockSize < input[0].size(); ++b)
    {
        moveAt(b, moves);
        std::vector<std::vector<float>> audio(2);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& in = input[static_cast<std::size_t>(ch)];
            audio[static_cast<std::size_t>(ch)].assign(
                in.begin() + static_cast<std::ptrdiff_t>(b * blockSize),
                in.begin() + static_cast<std::ptrdiff_t>((b + 1) * blockSize));
            buffer.copyFrom(ch, 0, audio[static_cast<std::size_t>(ch)].data(), static_cast<int>(blockSize));
        }
        clap.host.process(audio, valueEvents(moves));
        hesko::test::applySettings(*vst3.instance, moves);
        vst3.instance->processBlock(buffer, midi);
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::uint32_t i = 0; i < blockSize; ++i)
            {
                clapOut[ch].push_back(audio[ch][i]);
                vst3Out[ch].push_back(buffer.getSample(static_cast<int>(ch), static_cast<int>(i)));
            }
    }
    vst3.instance->releaseResources();
    const auto expected = asTheClapPlaysIt(vst3Out, vst3Latency, clap.host.latency());
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t n = 0; n < expected[ch].size(); ++n)
            ASSERT_EQ(clapOut[ch][n], expected[ch][n]) << "channel " << ch << ", sample " << n;
}

// Quality's position labelled `label`.
float qualityPosition(std::string_view label)
{
    const auto& labels = parameters::row("quality").labels;
    const auto found = std::find(labels.begin(), labels.end(), label);
    EXPECT_NE(found, labels.end()) << label;
    return static_cast<float>(found - labels.begin());
}

// Quality Auto plays High when the host renders offline and Standard live, at High's latency either
// way: the host's render mode reaches the processor.
TEST(ClapPlugin, AutoQualityPlaysHighWhenTheHostRendersOffline)
{
    const auto input = programme(static_cast<std::size_t>(rate / 4));
    const Settings boost{{"highBoost", 9.0f}, {"inputGain", 10.0f}, {"lowBoost", 8.0f}};
    const auto with = [&](float quality)
    {
        auto settings = boost;
        settings.emplace_back("quality", quality);
        return settings;
    };
    Clap high(with(qualityPosition("High")));
    Clap autoOffline(with(qualityPosition("Auto")));
    Clap autoLive(with(qualityPosition("Auto")), false);
    ASSERT_TRUE(high.ready() && autoOffline.ready() && autoLive.ready());
    EXPECT_EQ(autoOffline.host.latency(), high.host.latency());
    EXPECT_EQ(autoLive.host.latency(), high.host.latency());
    const auto highOut = high.host.render(input, blockSize);
    EXPECT_EQ(autoOffline.host.render(input, blockSize), highOut);
    EXPECT_NE(autoLive.host.render(input, blockSize), highOut);
    EXPECT_EQ(high.host.requests.restarts + autoOffline.host.requests.restarts +
                  autoLive.host.requests.restarts,
              0);
}

// A state is the processor's own bytes, as the VST3 keeps them inside its host's block: one saved by
// either format loads in the other, saves back the same bytes and sounds the same (its noise seeds
// included, with Analog Noise on).
TEST(ClapPlugin, StatesMoveBetweenTheVst3AndTheClapAndSoundTheSame)
{
    const Settings settings{{"lowBoost", 4.5f},    {"highBoost", 7.0f},  {"analogNoise", 1.0f},
                            {"outputGain", -2.5f}, {"stereoMode", 1.0f}, {"lowBoost2", 3.0f}};
    auto vst3 = loadVst3(settings);
    ASSERT_NE(vst3.instance, nullptr);
    const auto vst3State = bytesOf(hesko::test::ourStateOf(*vst3.instance));
    ASSERT_FALSE(vst3State.empty());

    ClapHost fromVst3(AMBERSLOPE_CLAP_FILE);
    ASSERT_EQ(fromVst3.error(), "");
    ASSERT_TRUE(fromVst3.load(vst3State, 100)) << "read in pieces, as a host's file stream may hand it over";
    EXPECT_EQ(fromVst3.requests.valueRescans, 1);
    EXPECT_EQ(fromVst3.value(idOf("lowBoost")), std::optional<double>(4.5));
    EXPECT_EQ(fromVst3.save(7), std::optional<std::vector<char>>(vst3State));
    ASSERT_TRUE(fromVst3.setRenderMode(hesko::clap::renderOffline));
    ASSERT_TRUE(fromVst3.activate(rate, blockSize));
    const auto input = programme(static_cast<std::size_t>(rate / 4));
    int latency = -1;
    const auto vst3Out = throughVst3(*vst3.instance, input, &latency);
    EXPECT_EQ(widened(fromVst3.render(input, blockSize)),
              asTheClapPlaysIt(vst3Out, latency, fromVst3.latency()));

    // And back: a CLAP's state restored in a fresh VST3.
    Clap clap({{"highAtten", 5.0f}, {"analogNoise", 1.0f}, {"quality", 1.0f}});
    ASSERT_TRUE(clap.ready());
    const auto clapState = clap.host.save();
    ASSERT_TRUE(clapState.has_value());
    auto restored = loadVst3({});
    ASSERT_NE(restored.instance, nullptr);
    hesko::test::restoreThroughTheHost(*restored.instance, blockOf(*clapState));
    EXPECT_EQ(bytesOf(hesko::test::ourStateOf(*restored.instance)), *clapState);
    const auto restoredOut = throughVst3(*restored.instance, input, &latency);
    EXPECT_EQ(asTheClapPlaysIt(restoredOut, latency, clap.host.latency()),
              widened(clap.host.render(input, blockSize)));
}

// Every state a released build saved loads in the CLAP plug-in as in the VST3: the same bytes saved
// back, the same samples.
TEST(ClapPlugin, EveryReleasedStateLoadsAndSoundsAsThroughTheVst3)
{
    const auto input = programme(static_cast<std::size_t>(rate / 8));
    const auto fixtures = juce::File(AMBERSLOPE_TEST_FIXTURE_DIR)
                              .getChildFile("states")
                              .findChildFiles(juce::File::findFiles, false, "*.state");
    ASSERT_GE(fixtures.size(), 7);
    for (const auto& file : fixtures)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        juce::MemoryBlock saved;
        ASSERT_TRUE(file.loadFileAsData(saved));
        ClapHost clap(AMBERSLOPE_CLAP_FILE);
        ASSERT_EQ(clap.error(), "");
        ASSERT_TRUE(clap.load(bytesOf(saved)));
        auto vst3 = loadVst3({});
        ASSERT_NE(vst3.instance, nullptr);
        hesko::test::restoreThroughTheHost(*vst3.instance, saved);
        EXPECT_EQ(clap.save(),
                  std::optional<std::vector<char>>(bytesOf(hesko::test::ourStateOf(*vst3.instance))));
        ASSERT_TRUE(clap.setRenderMode(hesko::clap::renderOffline));
        ASSERT_TRUE(clap.activate(rate, blockSize));
        int latency = -1;
        const auto vst3Out = throughVst3(*vst3.instance, input, &latency);
        EXPECT_EQ(widened(clap.render(input, blockSize)), asTheClapPlaysIt(vst3Out, latency, clap.latency()));
    }
}

// A state that is none of ours is refused whole: load says so and the plug-in keeps every value and
// saves what it saved before.
TEST(ClapPlugin, AJunkStateIsRefusedAndChangesNothing)
{
    Clap clap({{"lowBoost", 3.0f}, {"highAtten", 2.0f}});
    ASSERT_TRUE(clap.ready());
    const auto before = clap.host.save();
    ASSERT_TRUE(before.has_value());
    std::vector<char> truncated(before->begin(),
                                before->begin() + static_cast<std::ptrdiff_t>(before->size() / 2));
    std::vector<char> noise(3000);
    std::mt19937 random(3);
    for (auto& b : noise)
        b = static_cast<char>(random());
    std::string otherXml = "<?xml version=\"1.0\"?><SomethingElse lowBoost=\"9\"/>";
    std::vector<char> wrongDocument(otherXml.begin(), otherXml.end());
    for (const auto& junk : {std::vector<char>{}, truncated, noise, wrongDocument})
    {
        EXPECT_FALSE(clap.host.load(junk)) << junk.size() << " bytes";
        EXPECT_EQ(clap.host.save(), before);
        EXPECT_EQ(clap.host.value(idOf("lowBoost")), std::optional<double>(3.0));
    }
    EXPECT_EQ(clap.host.requests.valueRescans, 0);
}

// What CLAP keeps to the main thread is refused on another (the host's thread check says which is
// which), and works again on the main thread.
TEST(ClapPlugin, MainThreadCallsAreRefusedOnAnotherThread)
{
    ClapHost host(AMBERSLOPE_CLAP_FILE);
    ASSERT_EQ(host.error(), "");
    const auto state = host.save();
    ASSERT_TRUE(state.has_value());
    const auto* gui = host.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    bool activated = true, loaded = true, created = true;
    std::optional<std::vector<char>> saved;
    std::thread other(
        [&]
        {
            activated = host.activate(rate, blockSize);
            saved = host.save();
            loaded = host.load(*state);
            created = gui->create(host.plugin(), CLAP_WINDOW_API_X11, false);
        });
    other.join();
    EXPECT_FALSE(activated);
    EXPECT_FALSE(saved.has_value());
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(created);
    EXPECT_TRUE(host.load(*state));
    EXPECT_TRUE(host.activate(rate, blockSize));
}

// A value event at sample k of a block plays from k on: the same as the block cut at k by the host with
// the event at the start of the second piece; before k the audio is as without it.
TEST(ClapPlugin, AParameterEventInsideABlockTakesEffectAtItsSample)
{
    const auto input = programme(blockSize * 12);
    constexpr std::uint32_t block = 5, at = 100; // the event's block and its sample in the block
    const ClapHost::Event boost{CLAP_EVENT_PARAM_VALUE, at, idOf("lowBoost"), 9.0};
    const ClapHost::Event trim{CLAP_EVENT_PARAM_VALUE, at, idOf("outputGain"), -6.0};

    const auto run = [&](bool cutByHost, bool withEvents)
    {
        Clap clap({{"lowFrequency", 2.0f}});
        std::vector<std::vector<float>> out(2);
        for (std::uint32_t b = 0; b * blockSize < input[0].size(); ++b)
        {
            const auto begin = static_cast<std::ptrdiff_t>(b * blockSize);
            std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces{{0u, blockSize}};
            if (b == block && cutByHost)
                pieces = {{0u, at}, {at, blockSize}};
            for (const auto& [from, to] : pieces)
            {
                std::vector<std::vector<float>> audio(2);
                for (int ch = 0; ch < 2; ++ch)
                    audio[static_cast<std::size_t>(ch)].assign(
                        input[static_cast<std::size_t>(ch)].begin() + begin + from,
                        input[static_cast<std::size_t>(ch)].begin() + begin + to);
                std::vector<ClapHost::Event> events;
                if (withEvents && b == block && (cutByHost ? from == at : true))
                    for (auto e : {boost, trim})
                        events.push_back({e.type, e.time - from, e.id, e.value});
                clap.host.process(audio, events, b % 2 == 0);
                for (int ch = 0; ch < 2; ++ch)
                    out[static_cast<std::size_t>(ch)].insert(out[static_cast<std::size_t>(ch)].end(),
                                                             audio[static_cast<std::size_t>(ch)].begin(),
                                                             audio[static_cast<std::size_t>(ch)].end());
            }
        }
        EXPECT_EQ(clap.host.value(idOf("lowBoost")), std::optional<double>(withEvents ? 9.0 : 0.0));
        return out;
    };
    const auto inside = run(false, true);
    const auto cut = run(true, true);
    const auto unchanged = run(false, false);
    EXPECT_EQ(inside, cut);
    // Standard plays delayed to the latency the CLAP reports (High's): by that much less its own (the
    // VST3's at Standard), an event's effect comes out later.
    auto vst3 = loadVst3({{"lowFrequency", 2.0f}});
    ASSERT_NE(vst3.instance, nullptr);
    vst3.instance->prepareToPlay(rate, static_cast<int>(blockSize));
    const int standardLatency = hesko::hosting::reportedLatency(*vst3.instance);
    vst3.instance->releaseResources();
    const Clap reported({{"lowFrequency", 2.0f}});
    const auto later = static_cast<std::size_t>(static_cast<int>(reported.host.latency()) - standardLatency);
    const auto k = static_cast<std::size_t>(block * blockSize + at) + later;
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE(std::equal(inside[ch].begin(), inside[ch].begin() + static_cast<std::ptrdiff_t>(k),
                               unchanged[ch].begin()))
            << "nothing changes before sample " << k;
        EXPECT_NE(inside[ch][k + 2], unchanged[ch][k + 2]) << "the trim is heard from sample " << k;
    }
}

// A CLAP host's preset browser, with no instance made: one provider, which declares the preset file
// type, the factory presets inside the plug-in and the user's presets folder; it tells each factory
// preset's name, creator, description and tag, and a user preset's name within the folder with its
// folder as its collection, and says why a file is no preset. An instance then loads what the browser
// found (preset-load), as the panel recalls a preset, and tells the host.
TEST(ClapPlugin, AHostsBrowserIndexesTheFactoryAndUserPresetsAndAnInstanceLoadsThem)
{
    const auto data = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("clap-preset-discovery");
    data.deleteRecursively();
    const auto drums = data.getChildFile("Presets").getChildFile("Drums");
    ASSERT_TRUE(drums.createDirectory());
    ASSERT_EQ(setenv("AMBERSLOPE_DATA_DIR", data.getFullPathName().toRawUTF8(), 1), 0);
    // A user preset as the panel saves one (a state's document without seeds), and a file that is none.
    {
        Clap source({{"lowBoost", 4.0f}, {"highBoost", 6.0f}});
        const auto state = source.host.save(4096, CLAP_STATE_CONTEXT_FOR_PRESET);
        ASSERT_TRUE(state.has_value());
        const auto xml =
            juce::AudioProcessor::getXmlFromBinary(state->data(), static_cast<int>(state->size()));
        ASSERT_NE(xml, nullptr);
        // Named "Kick: A" on the panel, which writes the colon a file name cannot hold as %3A.
        ASSERT_TRUE(xml->writeTo(drums.getChildFile("Kick%3A A.xml")));
        ASSERT_TRUE(drums.getChildFile("junk.xml").replaceWithText("not a preset"));
    }
    const auto kick = drums.getChildFile("Kick%3A A.xml").getFullPathName().toStdString();
    const auto junk = drums.getChildFile("junk.xml").getFullPathName().toStdString();

    ClapHost host(AMBERSLOPE_CLAP_FILE);
    ASSERT_EQ(host.error(), "");
    const auto* discovery =
        static_cast<const clap_preset_discovery_factory_t*>(host.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE(discovery, nullptr);
    EXPECT_EQ(host.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), discovery);
    ASSERT_EQ(discovery->count(discovery), 1u);
    const auto* described = discovery->get_descriptor(discovery, 0);
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(discovery->get_descriptor(discovery, 1), nullptr);

    struct Indexed
    {
        std::vector<std::string> fileTypes;
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> locations; // kind, flags, path
    } indexed;
    clap_preset_discovery_indexer_t indexer{CLAP_VERSION_INIT, "test",  "",      "",      "",
                                            &indexed,          nullptr, nullptr, nullptr, nullptr};
    indexer.declare_filetype =
        [](const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_filetype_t* t)
    {
        static_cast<Indexed*>(i->indexer_data)->fileTypes.emplace_back(t->file_extension);
        return true;
    };
    indexer.declare_location =
        [](const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* l)
    {
        static_cast<Indexed*>(i->indexer_data)
            ->locations.emplace_back(l->kind, l->flags, l->location != nullptr ? l->location : "");
        return true;
    };
    EXPECT_EQ(discovery->create(discovery, &indexer, "someone.else"), nullptr);
    const auto* provider = discovery->create(discovery, &indexer, described->id);
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(provider->init(provider));
    EXPECT_EQ(indexed.fileTypes, std::vector<std::string>{"xml"});
    ASSERT_EQ(indexed.locations.size(), 2u);
    EXPECT_EQ(indexed.locations[0],
              std::make_tuple(std::uint32_t{CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN},
                              std::uint32_t{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT}, std::string()));
    EXPECT_EQ(indexed.locations[1],
              std::make_tuple(std::uint32_t{CLAP_PRESET_DISCOVERY_LOCATION_FILE},
                              std::uint32_t{CLAP_PRESET_DISCOVERY_IS_USER_CONTENT},
                              data.getChildFile("Presets").getFullPathName().toStdString()));

    struct Found
    {
        std::string name, key, description;
        std::uint32_t flags = 0;
        std::vector<std::string> plugins, creators, features;
    };
    struct Received
    {
        std::vector<Found> presets;
        std::vector<std::string> errors;
    };
    const auto metadataAt = [provider](std::uint32_t kind, const char* location, Received& into)
    {
        clap_preset_discovery_metadata_receiver_t r{};
        r.receiver_data = &into;
        r.on_error = [](const clap_preset_discovery_metadata_receiver_t* x, std::int32_t, const char* m)
        { static_cast<Received*>(x->receiver_data)->errors.emplace_back(m); };
        r.begin_preset =
            [](const clap_preset_discovery_metadata_receiver_t* x, const char* name, const char* key)
        {
            static_cast<Received*>(x->receiver_data)
                ->presets.push_back(
                    {name != nullptr ? name : "", key != nullptr ? key : "", "", 0, {}, {}, {}});
            return true;
        };
        r.add_plugin_id =
            [](const clap_preset_discovery_metadata_receiver_t* x, const clap_universal_plugin_id_t* id)
        {
            static_cast<Received*>(x->receiver_data)
                ->presets.back()
                .plugins.push_back(std::string(id->abi) + ":" + id->id);
        };
        r.set_flags = [](const clap_preset_discovery_metadata_receiver_t* x, std::uint32_t flags)
        { static_cast<Received*>(x->receiver_data)->presets.back().flags = flags; };
        r.add_creator = [](const clap_preset_discovery_metadata_receiver_t* x, const char* c)
        { static_cast<Received*>(x->receiver_data)->presets.back().creators.emplace_back(c); };
        r.set_description = [](const clap_preset_discovery_metadata_receiver_t* x, const char* d)
        { static_cast<Received*>(x->receiver_data)->presets.back().description = d; };
        r.add_feature = [](const clap_preset_discovery_metadata_receiver_t* x, const char* f)
        { static_cast<Received*>(x->receiver_data)->presets.back().features.emplace_back(f); };
        return provider->get_metadata(provider, kind, location, &r);
    };

    Received factory;
    ASSERT_TRUE(metadataAt(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, factory));
    const auto programs = hesko::presets::factoryPresets();
    ASSERT_EQ(factory.presets.size(), programs.size() + 1);
    EXPECT_EQ(factory.presets[0].name, "Default");
    for (std::size_t i = 0; i < factory.presets.size(); ++i)
    {
        const auto& p = factory.presets[i];
        SCOPED_TRACE(p.name);
        if (i > 0)
        {
            EXPECT_EQ(p.name, programs[i - 1].name);
            EXPECT_EQ(p.description, programs[i - 1].intent);
        }
        EXPECT_EQ(p.key, p.name);
        EXPECT_EQ(p.flags, std::uint32_t{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT});
        EXPECT_EQ(p.plugins, std::vector<std::string>{"clap:audio.hesko.amberslope"});
        EXPECT_EQ(p.creators, std::vector<std::string>{"Hesko"});
        EXPECT_FALSE(p.description.empty());
    }
    const auto kickProgram = std::find_if(factory.presets.begin(), factory.presets.end(),
                                          [](const Found& p) { return p.name == "Kick: lows up, box down"; });
    ASSERT_NE(kickProgram, factory.presets.end());
    EXPECT_EQ(kickProgram->features, std::vector<std::string>{"kick"});

    Received user;
    ASSERT_TRUE(metadataAt(CLAP_PRESET_DISCOVERY_LOCATION_FILE, kick.c_str(), user));
    ASSERT_EQ(user.presets.size(), 1u);
    EXPECT_EQ(user.presets[0].name, "Drums/Kick: A") << "named as the panel lists it";
    EXPECT_EQ(user.presets[0].flags, std::uint32_t{CLAP_PRESET_DISCOVERY_IS_USER_CONTENT});
    EXPECT_EQ(user.presets[0].features, std::vector<std::string>{"Drums"});
    EXPECT_EQ(user.presets[0].plugins, std::vector<std::string>{"clap:audio.hesko.amberslope"});
    Received none;
    EXPECT_FALSE(metadataAt(CLAP_PRESET_DISCOVERY_LOCATION_FILE, junk.c_str(), none));
    EXPECT_TRUE(none.presets.empty());
    EXPECT_EQ(none.errors.size(), 1u);
    provider->destroy(provider);

    // An instance loads what the browser found.
    Clap clap;
    const auto* load = clap.host.extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(clap.host.extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD_COMPAT), load);
    const auto vocal = std::find_if(programs.begin(), programs.end(),
                                    [](const auto& p) { return std::string_view(p.name) == "Vocal: air"; });
    ASSERT_NE(vocal, programs.end());
    ASSERT_TRUE(load->from_location(clap.host.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                    "Vocal: air"));
    for (const char* id : {"highBoost", "highBoostFrequency", "highBandwidth", "lowBoost"})
        EXPECT_EQ(clap.host.value(idOf(id)), std::optional<double>(vocal->valueOf(*parameters::find(id))))
            << id;
    ASSERT_TRUE(
        load->from_location(clap.host.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, kick.c_str(), nullptr));
    EXPECT_EQ(clap.host.value(idOf("lowBoost")), std::optional<double>(4.0));
    EXPECT_EQ(clap.host.value(idOf("highBoost")), std::optional<double>(6.0));
    EXPECT_EQ(clap.host.requests.presetsLoaded, (std::vector<std::string>{"Vocal: air", kick}));
    EXPECT_GE(clap.host.requests.valueRescans, 2) << "the host reads the new values";
    // What is no preset changes nothing and says why.
    EXPECT_FALSE(
        load->from_location(clap.host.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "Nothing"));
    EXPECT_FALSE(
        load->from_location(clap.host.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, junk.c_str(), nullptr));
    EXPECT_EQ(clap.host.requests.presetErrors.size(), 2u);
    EXPECT_EQ(clap.host.value(idOf("lowBoost")), std::optional<double>(4.0));
    unsetenv("AMBERSLOPE_DATA_DIR");
}

// What a state is for, as the host says: a project's carries the instance's noise seeds and restores
// them; a preset's carries none, and loading one (or any state as a preset) keeps the instance's own; a
// duplicate takes everything but draws seeds of its own, so that two copies never hiss alike. The
// plain state extension is the project's.
TEST(ClapPlugin, AStatesContextDecidesTheNoiseSeedsAndNothingElse)
{
    const auto seedsIn = [](const std::vector<char>& bytes)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_NE(xml, nullptr);
        return xml != nullptr ? std::make_pair(xml->getStringAttribute("leftNoiseSeed"),
                                               xml->getStringAttribute("rightNoiseSeed"))
                              : std::make_pair(juce::String(), juce::String());
    };
    Clap original({{"lowBoost", 7.0f}, {"analogNoise", 1.0f}});
    const auto project = original.host.save(4096, CLAP_STATE_CONTEXT_FOR_PROJECT);
    const auto plain = original.host.save();
    const auto preset = original.host.save(4096, CLAP_STATE_CONTEXT_FOR_PRESET);
    const auto duplicate = original.host.save(4096, CLAP_STATE_CONTEXT_FOR_DUPLICATE);
    ASSERT_TRUE(project && plain && preset && duplicate);
    EXPECT_EQ(*plain, *project) << "the plain extension saves the project's state";
    EXPECT_TRUE(seedsIn(*project).first.isNotEmpty());
    EXPECT_EQ(seedsIn(*preset), std::make_pair(juce::String(), juce::String())) << "a preset carries no seed";
    EXPECT_EQ(seedsIn(*duplicate), std::make_pair(juce::String(), juce::String()))
        << "nor a duplicate: loaded even as a project's, it gives the copy its own";

    const auto input = programme(blockSize * 8);
    const auto heard = [&](Clap& clap) { return clap.host.render(input, blockSize); };
    const auto originalSound = heard(original);
    enum class Seeds
    {
        original, // the project's: it hisses as the original
        own,      // the loading instance's own, kept
        fresh,    // drawn anew, as a new instance's
    };
    const struct
    {
        const char* what;
        const std::vector<char>& state;
        std::uint32_t context;
        Seeds seeds;
    } cases[] = {
        {"a project", *project, CLAP_STATE_CONTEXT_FOR_PROJECT, Seeds::original},
        {"a duplicate", *duplicate, CLAP_STATE_CONTEXT_FOR_DUPLICATE, Seeds::fresh},
        {"a preset", *preset, CLAP_STATE_CONTEXT_FOR_PRESET, Seeds::own},
        {"a project's state loaded as a preset", *project, CLAP_STATE_CONTEXT_FOR_PRESET, Seeds::own},
        {"an unknown context, as the project's", *project, 77u, Seeds::original},
        {"a duplicate's state loaded as a project's", *duplicate, CLAP_STATE_CONTEXT_FOR_PROJECT, Seeds::own},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Clap other;
        const auto ownSeeds = seedsIn(*other.host.save());
        ASSERT_TRUE(other.host.load(c.state, 4096, c.context));
        EXPECT_EQ(other.host.value(idOf("lowBoost")), std::optional<double>(7.0)) << "the setting comes";
        const auto seeds = seedsIn(*other.host.save());
        EXPECT_EQ(seeds == seedsIn(*project), c.seeds == Seeds::original);
        EXPECT_EQ(seeds == ownSeeds, c.seeds == Seeds::own);
        EXPECT_EQ(heard(other) == originalSound, c.seeds == Seeds::original)
            << "the same hiss only as the original's";
    }
}

// A hardware controller's pages, under CLAP's stable id and its draft's: each setting's eight network
// controls, then the levels and switches, each page's knobs by name.
TEST(ClapPlugin, AControllerGetsAPageForEachSettingAndOneForTheLevels)
{
    ClapHost host(AMBERSLOPE_CLAP_FILE);
    ASSERT_EQ(host.error(), "");
    const auto* pages = host.extension<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(host.extension<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS_COMPAT), pages);
    const struct
    {
        const char* section;
        const char* name;
        std::vector<const char*> knobs;
    } expected[] = {
        {"Equalizer",
         "EQ",
         {"lowFrequency", "lowBoost", "lowAtten", "highBoostFrequency", "highBoost", "highBandwidth",
          "highAttenFrequency", "highAtten"}},
        {"Equalizer",
         "EQ 2",
         {"lowFrequency2", "lowBoost2", "lowAtten2", "highBoostFrequency2", "highBoost2", "highBandwidth2",
          "highAttenFrequency2", "highAtten2"}},
        {"Levels",
         "Levels",
         {"outputGain", "inputGain", "mix", "eqIn", "analogNoise", "stereoMode", "eqIn2", "autoGain"}},
    };
    ASSERT_EQ(pages->count(host.plugin()), std::size(expected));
    for (std::uint32_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        clap_remote_controls_page_t page{};
        ASSERT_TRUE(pages->get(host.plugin(), i, &page));
        EXPECT_EQ(page.page_id, i);
        EXPECT_STREQ(page.section_name, expected[i].section);
        EXPECT_STREQ(page.page_name, expected[i].name);
        EXPECT_FALSE(page.is_for_preset);
        for (std::size_t k = 0; k < CLAP_REMOTE_CONTROLS_COUNT; ++k)
            EXPECT_EQ(page.param_ids[k], idOf(expected[i].knobs[k])) << k;
    }
    clap_remote_controls_page_t none{};
    EXPECT_FALSE(pages->get(host.plugin(), std::size(expected), &none));
    EXPECT_FALSE(pages->get(host.plugin(), 0, nullptr));
}

// A host's modulator is heard as value + amount from its sample on, held to the range, exactly as that
// value would be; the value itself (what the host automates and a state saves) stays, nothing goes back
// to the host, and a switch takes no modulation.
TEST(ClapPlugin, AModulationIsHeardAsValuePlusAmountAndLeavesTheValueAlone)
{
    const auto input = programme(blockSize * 10);
    constexpr std::uint32_t at = 3 * blockSize + 77;
    const struct
    {
        const char* what;
        Settings settings;
        std::vector<ClapHost::Event> modulated, plain;
    } cases[] = {
        {"Low Boost 0 by +6",
         {{"lowFrequency", 2.0f}},
         {{CLAP_EVENT_PARAM_MOD, 0, idOf("lowBoost"), 6.0}},
         {{CLAP_EVENT_PARAM_VALUE, 0, idOf("lowBoost"), 6.0}}},
        {"inside a block",
         {{"lowFrequency", 2.0f}},
         {{CLAP_EVENT_PARAM_MOD, at, idOf("lowBoost"), 6.0}},
         {{CLAP_EVENT_PARAM_VALUE, at, idOf("lowBoost"), 6.0}}},
        {"held to the range",
         {{"highBoost", 8.0f}, {"outputGain", -3.0f}},
         {{CLAP_EVENT_PARAM_MOD, 0, idOf("highBoost"), 6.0},
          {CLAP_EVENT_PARAM_MOD, 0, idOf("outputGain"), -20.0}},
         {{CLAP_EVENT_PARAM_VALUE, 0, idOf("highBoost"), 10.0},
          {CLAP_EVENT_PARAM_VALUE, 0, idOf("outputGain"), -12.0}}},
        {"taken back to none",
         {{"mix", 100.0f}},
         {{CLAP_EVENT_PARAM_MOD, 0, idOf("mix"), -50.0}, {CLAP_EVENT_PARAM_MOD, at, idOf("mix"), 0.0}},
         {{CLAP_EVENT_PARAM_VALUE, 0, idOf("mix"), 50.0}, {CLAP_EVENT_PARAM_VALUE, at, idOf("mix"), 100.0}}},
        {"a switch takes none",
         {{"lowFrequency", 2.0f}},
         {{CLAP_EVENT_PARAM_MOD, 0, idOf("lowFrequency"), 1.0},
          {CLAP_EVENT_PARAM_MOD, 0, idOf("eqIn"), -1.0}},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Clap clap(c.settings), reference(c.settings);
        const auto modulated = clap.host.render(input, blockSize, c.modulated);
        EXPECT_EQ(modulated, reference.host.render(input, blockSize, c.plain));
        for (const auto& e : c.modulated)
        {
            const auto* row = &parameters::table[e.id];
            const auto set =
                std::find_if(c.settings.begin(), c.settings.end(),
                             [row](const auto& s) { return std::string_view(s.first) == row->id; });
            const double value = set != c.settings.end() ? set->second : row->defaultValue;
            EXPECT_EQ(clap.host.value(e.id), std::optional<double>(value)) << row->id << ": the value stays";
        }
        EXPECT_TRUE(clap.host.outputEvents.empty()) << "nothing goes back to the host";
    }
}

// Where a click fed in at `at` comes out (the largest magnitude of the left channel).
std::size_t whereTheClickComesOut(const std::vector<std::vector<float>>& output, std::size_t at)
{
    std::size_t peak = at;
    for (std::size_t n = at; n < output[0].size(); ++n)
        if (std::abs(output[0][n]) > std::abs(output[0][peak]))
            peak = n;
    return peak - at;
}

// The latency a host hears of as it activates the plug-in is what plays in every Quality, before and
// after a change of Quality while the host plays, and no restart is asked for (a restart while a host
// plays is more than some hosts survive).
TEST(ClapPlugin, EveryQualityPlaysAtTheLatencyReportedAndAChangeWhilePlayingAsksForNoRestart)
{
    const float qualities[] = {qualityPosition("Standard"), qualityPosition("High"), qualityPosition("Auto")};
    std::optional<std::uint32_t> reported;
    for (const float from : qualities)
        for (const float to : qualities)
        {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            Clap clap({{"quality", from}}, false);
            ASSERT_TRUE(clap.ready());
            if (!reported)
                reported = clap.host.latency();
            EXPECT_EQ(clap.host.latency(), *reported) << "every Quality reports the same";
            std::vector<std::vector<float>> silence(2, std::vector<float>(blockSize, 0.0f));
            clap.host.process(silence, {{CLAP_EVENT_PARAM_VALUE, 10, idOf("quality"), to}});
            // The other path's circuits come from the worker: the host keeps playing and serving its main
            // thread meanwhile, as a host does.
            for (int i = 0; i < 60; ++i)
            {
                clap.host.process(silence);
                clap.host.runMainThread();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::vector<std::vector<float>> click(2, std::vector<float>(blockSize * 4, 0.0f));
            click[0][blockSize] = click[1][blockSize] = 0.5f;
            const auto out = clap.host.render(click, blockSize);
            EXPECT_NEAR(static_cast<double>(whereTheClickComesOut(out, blockSize)), *reported, 1.0);
            EXPECT_EQ(clap.host.latency(), *reported);
            EXPECT_EQ(clap.host.requests.restarts, 0);
        }
    // High's latency: 104 samples at 48 kHz.
    EXPECT_EQ(reported, std::optional<std::uint32_t>(104u));
}

// The orders a host may set a plug-in up in: its state loaded before or after activation, before or
// while it processes; its values flushed or sent with the first block. Each plays from the first sample
// after the setting arrived as the plug-in activated with it does, at the latency reported (rendered
// offline, so that no worker's timing decides when a circuit is ready).
TEST(ClapPlugin, ASettingPlaysAsIfActivatedWithItInEveryHostOrder)
{
    const auto input = programme(static_cast<std::size_t>(rate / 2));
    const std::vector<std::vector<float>> silence(2, std::vector<float>(blockSize * 8, 0.0f));
    for (const float quality :
         {qualityPosition("Standard"), qualityPosition("High"), qualityPosition("Auto")})
    {
        const Settings setting{{"lowBoost", 8.0f},    {"lowAtten", 3.0f},  {"highBoost", 7.0f},
                               {"outputGain", -4.0f}, {"inputGain", 3.0f}, {"mix", 80.0f},
                               {"autoGain", 1.0f},    {"quality", quality}};
        Clap prepared(setting);
        ASSERT_TRUE(prepared.ready());
        const auto state = prepared.host.save();
        ASSERT_TRUE(state.has_value());
        const auto expected = prepared.host.render(input, blockSize);
        const auto latency = prepared.host.latency();

        struct Order
        {
            const char* name;
            std::function<void(ClapHost&)> beforeTheInput;
            std::vector<ClapHost::Event> withTheFirstBlock;
        };
        const Order orders[] = {
            {"state loaded after activation, before processing starts",
             [&](ClapHost& host)
             {
                 ASSERT_TRUE(host.activate(rate, blockSize, false));
                 ASSERT_TRUE(host.load(*state));
                 ASSERT_TRUE(host.startProcessing());
             },
             {}},
            {"state loaded while processing",
             [&](ClapHost& host)
             {
                 ASSERT_TRUE(host.activate(rate, blockSize));
                 host.render(silence, blockSize);
                 ASSERT_TRUE(host.load(*state));
             },
             {}},
            {"state loaded after processing stopped and restarted",
             [&](ClapHost& host)
             {
                 ASSERT_TRUE(host.activate(rate, blockSize));
                 host.render(silence, blockSize);
                 host.deactivate();
                 ASSERT_TRUE(host.activate(rate, blockSize));
                 ASSERT_TRUE(host.load(*state));
             },
             {}},
            {"values flushed after activation",
             [&](ClapHost& host)
             {
                 ASSERT_TRUE(host.activate(rate, blockSize));
                 host.flush(valueEvents(setting));
             },
             {}},
            {"values with the first block",
             [&](ClapHost& host) { ASSERT_TRUE(host.activate(rate, blockSize)); }, valueEvents(setting)},
        };
        for (const auto& order : orders)
        {
            SCOPED_TRACE(std::to_string(quality) + ": " + order.name);
            ClapHost host(AMBERSLOPE_CLAP_FILE);
            ASSERT_EQ(host.error(), "");
            ASSERT_TRUE(host.setRenderMode(hesko::clap::renderOffline));
            order.beforeTheInput(host);
            EXPECT_EQ(host.latency(), latency);
            const auto got = host.render(input, blockSize, order.withTheFirstBlock);
            EXPECT_EQ(got, expected);
            EXPECT_EQ(host.requests.restarts, 0);
        }
    }
}

// Played live, a state loaded while the host processes is silent until the compile worker has its
// circuits, then plays exactly as an instance activated with it and fed the same input from there:
// nothing of the setting before is heard after the load, and nothing glides in.
TEST(ClapPlugin, AStateLoadedWhilePlayingLiveStartsAfreshOnceItsCircuitsAreReady)
{
    const auto input = programme(static_cast<std::size_t>(rate / 2));
    for (const float quality :
         {qualityPosition("Standard"), qualityPosition("High"), qualityPosition("Auto")})
    {
        SCOPED_TRACE(quality);
        const Settings setting{{"lowBoost", 8.0f},   {"highBoost", 7.0f}, {"outputGain", -6.0f},
                               {"stereoMode", 1.0f}, {"lowBoost2", 2.0f}, {"quality", quality}};
        std::vector<char> state;
        {
            Clap source(setting, false);
            ASSERT_TRUE(source.ready());
            const auto saved = source.host.save();
            ASSERT_TRUE(saved.has_value());
            state = *saved;
        }

        Clap loaded({{"lowAtten", 6.0f}, {"highAtten", 9.0f}}, false);
        ASSERT_TRUE(loaded.ready());
        const auto latency = loaded.host.latency();
        loaded.host.render(programme(blockSize * 8), blockSize);
        ASSERT_TRUE(loaded.host.load(state));
        EXPECT_EQ(loaded.host.latency(), latency);
        std::vector<std::vector<float>> got(2);
        for (std::size_t start = 0; start < input[0].size(); start += blockSize)
        {
            std::vector<std::vector<float>> block{
                {input[0].begin() + static_cast<std::ptrdiff_t>(start),
                 input[0].begin() + static_cast<std::ptrdiff_t>(start + blockSize)},
                {input[1].begin() + static_cast<std::ptrdiff_t>(start),
                 input[1].begin() + static_cast<std::ptrdiff_t>(start + blockSize)}};
            loaded.host.process(block);
            for (std::size_t ch = 0; ch < 2; ++ch)
                got[ch].insert(got[ch].end(), block[ch].begin(), block[ch].end());
            // Paced like a host: a block's time between blocks, for the worker.
            std::this_thread::sleep_for(std::chrono::microseconds(5333));
        }
        EXPECT_EQ(loaded.host.requests.restarts, 0);

        // The silent blocks, then the same output as an instance activated with the state whose input
        // begins there.
        std::size_t silent = 0;
        while (silent < got[0].size() && got[0][silent] == 0.0f && got[1][silent] == 0.0f)
            ++silent;
        const auto gap = silent / blockSize * blockSize;
        std::cout << "a state loaded while playing live: " << gap << " samples of silence ("
                  << 1000.0 * static_cast<double>(gap) / rate << " ms) before it plays\n";
        EXPECT_LE(gap, static_cast<std::size_t>(0.05 * rate)) << "the worker took too long";
        std::vector<std::vector<float>> rest(2);
        for (std::size_t ch = 0; ch < 2; ++ch)
            rest[ch].assign(input[ch].begin() + static_cast<std::ptrdiff_t>(gap), input[ch].end());
        ClapHost fresh(AMBERSLOPE_CLAP_FILE);
        ASSERT_EQ(fresh.error(), "");
        ASSERT_TRUE(fresh.load(state));
        ASSERT_TRUE(fresh.setRenderMode(hesko::clap::renderRealtime));
        ASSERT_TRUE(fresh.activate(rate, blockSize));
        const auto expected = fresh.render(rest, blockSize);
        for (std::size_t ch = 0; ch < 2; ++ch)
            EXPECT_TRUE(std::equal(expected[ch].begin(), expected[ch].end(),
                                   got[ch].begin() + static_cast<std::ptrdiff_t>(gap)))
                << "channel " << ch;
    }
}

// In real time, the plug-in's share of a block (everything with a frame of Amberslope.clap on the
// stack) allocates nothing and takes no lock, with the host's value events in every block too: a value
// is stored in its parameter, and the listeners hear of it on the main thread.
TEST(ClapPlugin, ProcessingAllocatesNothingAndLocksNothing)
{
    namespace counters = hesko::test::audio_thread;
    Clap clap({{"lowBoost", 3.0f}}, false);
    ASSERT_TRUE(clap.ready());
    const auto module = hesko::test::audio_thread::executableCodeOf("Amberslope.clap");
    ASSERT_NE(module.begin, 0u);
    counters::countOnlyCallsWithin(&module, 1);
    const auto input = programme(blockSize);
    std::mt19937 random(11);
    const auto play = [&](int blocks, bool withEvents)
    {
        counters::resetCounts();
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<ClapHost::Event> events;
            if (withEvents)
                for (const char* id : {"lowBoost", "highBoost", "highBoostFrequency", "outputGain", "mix"})
                {
                    const auto& row = *parameters::find(id);
                    events.push_back({CLAP_EVENT_PARAM_VALUE,
                                      static_cast<std::uint32_t>(random() % blockSize), idOf(id),
                                      row.minimum + (row.maximum - row.minimum) * (random() % 1000) / 999.0});
                }
            // A host's modulators too, as a hosts' LFO sends them.
            if (withEvents)
                for (const char* id : {"lowAtten", "highBandwidth", "inputGain"})
                    events.push_back({CLAP_EVENT_PARAM_MOD, static_cast<std::uint32_t>(random() % blockSize),
                                      idOf(id), static_cast<double>(random() % 1000) / 100.0 - 5.0});
            std::sort(events.begin(), events.end(),
                      [](const auto& a, const auto& b) { return a.time < b.time; });
            auto audio = input;
            const counters::Watch watch;
            clap.host.process(audio, events, b % 2 == 0);
        }
        return counters::counts();
    };
    const auto quiet = play(300, false);
    const auto moving = play(300, true);
    const auto quietAgain = play(100, false);
    // A state loaded while the host plays: the blocks that start afresh on it, and wait for its
    // circuits meanwhile, allocate and lock nothing either.
    const auto state = Clap({{"lowBoost", 9.0f}, {"stereoMode", 2.0f}, {"quality", 2.0f}}).host.save();
    ASSERT_TRUE(state.has_value());
    ASSERT_TRUE(clap.host.load(*state));
    const auto afterLoad = play(100, false);
    counters::resetCounts();
    {
        const counters::Watch watch;
        clap.host.save();
    }
    const auto saving = counters::counts();
    counters::countCallsFromEverywhere();
    EXPECT_GT(saving.allocations, 0) << "the check sees inside the plug-in";
    EXPECT_EQ(quiet.allocations + quiet.deallocations + quiet.locks, 0);
    EXPECT_EQ(moving.allocations + moving.deallocations + moving.locks, 0);
    EXPECT_EQ(quietAgain.allocations + quietAgain.deallocations + quietAgain.locks, 0);
    EXPECT_EQ(afterLoad.allocations + afterLoad.deallocations + afterLoad.locks, 0);
}
// A value the host sets while playing is heard by the sound at once and by everything else once the
// main thread has had its turn; a save or a load before that turn still sees it: the saved state holds
// it, and a loaded state whose value is the one from before the host's replaces it.
TEST(ClapPlugin, AHostValueFromTheAudioThreadIsSavedAndReplacedByALoadBeforeTheMainThreadRuns)
{
    Clap clap({}, false);
    ASSERT_TRUE(clap.ready());
    const auto before = clap.host.save();
    ASSERT_TRUE(before.has_value());
    auto audio = programme(blockSize);
    clap.host.process(audio, {{CLAP_EVENT_PARAM_VALUE, 0, idOf("lowBoost"), 7.0}}, true);
    EXPECT_EQ(clap.host.value(idOf("lowBoost")), 7.0);

    const auto saved = clap.host.save();
    ASSERT_TRUE(saved.has_value());
    Clap other({}, false);
    ASSERT_TRUE(other.host.load(*saved));
    EXPECT_EQ(other.host.value(idOf("lowBoost")), 7.0) << "the saved state holds the host's value";

    clap.host.process(audio, {{CLAP_EVENT_PARAM_VALUE, 0, idOf("lowBoost"), 4.0}}, true);
    ASSERT_TRUE(clap.host.load(*before));
    EXPECT_EQ(clap.host.value(idOf("lowBoost")), 0.0) << "the loaded state's own value, not the host's";
}
} // namespace
