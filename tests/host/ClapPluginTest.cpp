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
#include "state/ParameterTable.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace
{
using hesko::test::ClapHost;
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
    explicit Clap(const Settings& settings = {}, bool offline = true, std::optional<clap_id> portConfiguration = {})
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
        EXPECT_EQ(info->min_value, row.minimum) << row.id;
        EXPECT_EQ(info->max_value, row.maximum) << row.id;
        EXPECT_EQ(info->default_value, row.defaultValue) << row.id;
        EXPECT_EQ(host.value(i), std::optional<double>(row.defaultValue)) << row.id;
        const bool stepped = row.kind == parameters::Kind::choice || row.kind == parameters::Kind::toggle;
        EXPECT_EQ((info->flags & CLAP_PARAM_IS_STEPPED) != 0, stepped) << row.id;
        EXPECT_EQ((info->flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, row.automatable) << row.id;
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
        const auto expected = throughVst3(*vst3.instance, input, &latency);
        EXPECT_EQ(static_cast<int>(clap.host.latency()), latency);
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
    const auto expected = throughVst3(*vst3.instance, input);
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
    juce::AudioBuffer<float> buffer(2, static_cast<int>(blockSize));
    juce::MidiBuffer midi;
    std::vector<std::pair<const char*, float>> moves;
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
        for (int ch = 0; ch < 2; ++ch)
            for (std::uint32_t i = 0; i < blockSize; ++i)
                ASSERT_EQ(audio[static_cast<std::size_t>(ch)][i], buffer.getSample(ch, static_cast<int>(i)))
                    << "block " << b << ", channel " << ch << ", sample " << i;
    }
    vst3.instance->releaseResources();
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
    EXPECT_EQ(widened(fromVst3.render(input, blockSize)), throughVst3(*vst3.instance, input));

    // And back: a CLAP's state restored in a fresh VST3.
    Clap clap({{"highAtten", 5.0f}, {"analogNoise", 1.0f}, {"quality", 1.0f}});
    ASSERT_TRUE(clap.ready());
    const auto clapState = clap.host.save();
    ASSERT_TRUE(clapState.has_value());
    auto restored = loadVst3({});
    ASSERT_NE(restored.instance, nullptr);
    hesko::test::restoreThroughTheHost(*restored.instance, blockOf(*clapState));
    EXPECT_EQ(bytesOf(hesko::test::ourStateOf(*restored.instance)), *clapState);
    EXPECT_EQ(throughVst3(*restored.instance, input), widened(clap.host.render(input, blockSize)));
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
        EXPECT_EQ(widened(clap.render(input, blockSize)), throughVst3(*vst3.instance, input));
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
    const auto k = static_cast<std::size_t>(block * blockSize + at);
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE(std::equal(inside[ch].begin(), inside[ch].begin() + static_cast<std::ptrdiff_t>(k),
                               unchanged[ch].begin()))
            << "nothing changes before sample " << k;
        EXPECT_NE(inside[ch][k + 2], unchanged[ch][k + 2]) << "the trim is heard from sample " << k;
    }
}

// Quality changes the latency while the plug-in plays: the plug-in asks the host for a restart, and
// reports the new latency once the host activates it again, saying so while it activates.
TEST(ClapPlugin, AChangeOfQualityAsksForARestartAndTheNewLatencyFollows)
{
    Clap clap({}, false);
    ASSERT_TRUE(clap.ready());
    const auto standard = clap.host.latency();
    EXPECT_EQ(clap.host.requests.restarts, 0);
    std::vector<std::vector<float>> audio(2, std::vector<float>(blockSize, 0.0f));
    clap.host.process(audio, {{CLAP_EVENT_PARAM_VALUE, 10, idOf("quality"), 1.0}});
    // High's path is built off the audio thread: the host keeps playing and serving the main thread.
    for (int i = 0; i < 4000 && clap.host.requests.restarts == 0; ++i)
    {
        clap.host.process(audio);
        clap.host.runMainThread();
        if (clap.host.requests.restarts == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(clap.host.requests.restarts, 1);
    EXPECT_EQ(clap.host.latency(), standard) << "a latency changes only as the plug-in activates";
    const int changesBefore = clap.host.requests.latencyChanges;
    clap.host.deactivate();
    ASSERT_TRUE(clap.host.activate(rate, blockSize));
    EXPECT_GT(clap.host.latency(), standard);
    EXPECT_EQ(clap.host.requests.latencyChanges, changesBefore + 1);

    // Back to Standard while inactive: the next activation reports Standard's latency, with no restart.
    clap.host.deactivate();
    clap.host.flush({{CLAP_EVENT_PARAM_VALUE, 0, idOf("quality"), 0.0}});
    ASSERT_TRUE(clap.host.activate(rate, blockSize));
    EXPECT_EQ(clap.host.latency(), standard);
    EXPECT_EQ(clap.host.requests.restarts, 1);
}
// In real time, the plug-in's share of a block (everything with a frame of Amberslope.clap on the
// stack) allocates nothing, and without the host's value events takes no lock. (A value event goes to
// the processor's parameter as JUCE's own wrappers hand it over, through JUCE's parameter listener
// lock, which nothing else holds while the host plays.)
TEST(ClapPlugin, ProcessingAllocatesNothingAndWithoutEventsLocksNothing)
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
    counters::resetCounts();
    {
        const counters::Watch watch;
        clap.host.save();
    }
    const auto saving = counters::counts();
    counters::countCallsFromEverywhere();
    EXPECT_GT(saving.allocations, 0) << "the check sees inside the plug-in";
    EXPECT_EQ(quiet.allocations + quiet.deallocations + quiet.locks, 0);
    EXPECT_EQ(moving.allocations, 0);
    EXPECT_EQ(moving.deallocations, 0);
    EXPECT_EQ(quietAgain.allocations + quietAgain.deallocations + quietAgain.locks, 0);
}
} // namespace
