// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "../AudioTestSupport.h"
#include "JuceCompat.h"
#include "../LoudnessMeter.h"
#include "../SmallStack.h"
#include "HostedPlugin.h"
#include "Vst3StateBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <thread>

namespace
{
using hesko::hosting::HostedPlugin;
using hesko::test::hostState;
using hesko::test::ourStateOf;
using hesko::test::restoreThroughTheHost;

// JUCE 7's VST3 host keeps a restart a plug-in asked for from its own thread in its message queue and
// runs it even once the instance is gone: its message loop runs once more before the instance goes, as
// a host's does between a user's last choice of program and closing the plug-in.
struct Loaded : HostedPlugin
{
    explicit Loaded(HostedPlugin plugin) : HostedPlugin(std::move(plugin)) {}
    ~Loaded() { hesko::juce_compat::runMessagesFor(50); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

Loaded load()
{
    juce::String error;
    auto plugin = HostedPlugin::load(juce::File(AMBERSLOPE_VST3_BUNDLE), 192000.0, 256, error);
    EXPECT_NE(plugin.instance, nullptr) << error;
    return Loaded(std::move(plugin));
}

std::vector<double> noise(juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay(192000.0, 256);
    const auto out = hesko::test::render<float>(plugin, std::vector<float>(256 * 8, 0.0f), 2, 256);
    plugin.releaseResources();
    return out[0];
}

TEST(Vst3State, ARestoredInstanceMatchesTheSavedOneAndSavesTheSameBytes)
{
    auto original = load();
    ASSERT_NE(original.instance, nullptr);
    const std::pair<const char*, const char*> settings[] = {{"lowFrequency", "30"}, {"lowBoost", "4.5"},
                                                            {"highBoost", "8"},     {"highBandwidth", "2"},
                                                            {"analogNoise", "on"},  {"outputGain", "-2.5"}};
    for (const auto& [id, value] : settings)
    {
        juce::String error;
        ASSERT_TRUE(hesko::hosting::setParameterFromText(*original.instance, id, value, error)) << error;
    }
    juce::MemoryBlock saved;
    original.instance->getStateInformation(saved);

    auto restored = load();
    ASSERT_NE(restored.instance, nullptr);
    restored.instance->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(restored.instance->getParameters()[i]->getValue(),
                  original.instance->getParameters()[i]->getValue())
            << original.instance->getParameters()[i]->getName(64);

    const auto a = noise(*original.instance);
    const auto b = noise(*restored.instance);
    EXPECT_EQ(a, b) << "the same seeds, the same hiss";
    EXPECT_NE(a[50], 0.0);

    juce::MemoryBlock resaved;
    restored.instance->getStateInformation(resaved);
    EXPECT_EQ(resaved, saved);
}
juce::MemoryBlock fixture(const char* name)
{
    juce::MemoryBlock block;
    const auto file = juce::File(AMBERSLOPE_TEST_FIXTURE_DIR).getChildFile("states").getChildFile(name);
    EXPECT_TRUE(file.loadFileAsData(block)) << file.getFullPathName();
    return block;
}

// A parameter's plain value as the plug-in holds it, read from the state it saves: JUCE's VST3
// hosting keeps its own copy of the values and does not follow what the plug-in sets itself.
float plainOf(juce::AudioPluginInstance& plugin, const char* id)
{
    const auto state = hostState(plugin);
    const auto xml =
        state.ourStart < 0
            ? nullptr
            : juce::AudioProcessor::getXmlFromBinary(
                  static_cast<const char*>(state.component.getData()) + state.ourStart, state.ourSize);
    const auto* parameter = xml == nullptr ? nullptr : xml->getChildByAttribute("id", id);
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return 0.0f;
    }
    return static_cast<float>(parameter->getDoubleAttribute("value"));
}

// The host hands a program change to the plug-in with the next processed block too, as a DAW that plays
// or idles does.
void letTheHostDeliver(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence(2, 256);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(silence, midi);
}

// The host lists the factory presets as programs; choosing one sets what it stores.
TEST(Vst3State, TheProgramListHoldsTheFactoryPresetsAndAChoiceSetsThem)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    auto& instance = *plugin.instance;
    // In the order hosts keep in their projects: a program's number never moves.
    const char* names[] = {"Default",
                           "Kick: deep lift",
                           "Kick: lows up, box down",
                           "Bass: deeper, less honk",
                           "Bass: round and warm",
                           "Snare: crack",
                           "Toms: full and soft",
                           "Vocal: air",
                           "Vocal: presence",
                           "Vocal: tame harshness",
                           "Acoustic guitar: sparkle",
                           "Electric guitar: bite",
                           "Piano: open the top",
                           "Drum bus: weight and snap",
                           "Bus: gentle polish",
                           "Master: lift both ends",
                           "Pad: darker and warmer"};
    ASSERT_EQ(instance.getNumPrograms(), static_cast<int>(std::size(names)));
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        EXPECT_EQ(instance.getProgramName(i), juce::String(names[i])) << i;

    const struct
    {
        int program;
        std::vector<std::pair<const char*, float>> expected; // plain values, switches by their label
    } cases[] = {
        {7,
         {{"highBoostFrequency", 5.0f /* 12 kHz */},
          {"highBoost", 6.0f},
          {"highBandwidth", 8.0f},
          {"lowAtten", 0.0f},
          {"lowFrequency", 1.0f /* 30 Hz */},
          {"levelMatch", -2.0f}}},
        {2,
         {{"lowFrequency", 2.0f /* 60 Hz */},
          {"lowBoost", 5.0f},
          {"lowAtten", 4.0f},
          {"highBoostFrequency", 1.0f /* 4 kHz */},
          {"highBoost", 4.0f},
          {"levelMatch", -2.0f}}},
        {16,
         {{"highAttenFrequency", 0.0f /* 5 kHz */},
          {"highAtten", 4.0f},
          {"lowFrequency", 3.0f /* 100 Hz */},
          {"lowBoost", 2.0f}}},
        {0, {{"lowBoost", 0.0f}, {"highBoost", 0.0f}, {"highBandwidth", 5.0f}, {"lowFrequency", 2.0f}}},
    };
    instance.prepareToPlay(48000.0, 256);
    juce::String error;
    ASSERT_TRUE(hesko::hosting::setParameterFromText(instance, "inputGain", "-6", error)) << error;
    ASSERT_TRUE(hesko::hosting::setParameterFromText(instance, "outputGain", "+1", error)) << error;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(names[c.program]);
        instance.setCurrentProgram(c.program);
        letTheHostDeliver(instance);
        EXPECT_EQ(instance.getCurrentProgram(), c.program);
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR(plainOf(instance, id), value, 1e-3) << id;
        EXPECT_NEAR(plainOf(instance, "inputGain"), -6.0f, 1e-3) << "left as the user set it";
        EXPECT_NEAR(plainOf(instance, "outputGain"), 1.0f, 1e-3) << "the user's trim stays theirs";
    }
}

// Browsing the factory presets compares tone, not level: pink noise through each plays within 1 dB of
// its loudness through Default, K-weighted as a loudness meter weighs it, through the built VST3.
TEST(Vst3State, EveryFactoryPresetIsLevelMatchedToDefault)
{
    const double rate = 48000.0;
    const int block = 512;
    const std::size_t settle = 24000;
    const auto pink = hesko::test::pinkMultiTone(settle + 96000);
    const std::vector<float> input(pink.begin(), pink.end());
    double defaultPower = 0.0;
    for (int program = 0; program < 17; ++program)
    {
        auto plugin = load();
        ASSERT_NE(plugin.instance, nullptr);
        auto& instance = *plugin.instance;
        instance.setNonRealtime(true);
        instance.setCurrentProgram(program);
        instance.prepareToPlay(rate, block);
        const auto out = hesko::test::render<float>(instance, input, 2, block)[0];
        const double power = hesko::test::kWeightedMeanSquare(out, settle);
        if (program == 0)
            defaultPower = power;
        const double againstDefault = 10.0 * std::log10(power / defaultPower);
        EXPECT_NEAR(againstDefault, 0.0, 1.0) << instance.getProgramName(program);
        std::cout << instance.getProgramName(program) << ": " << againstDefault << " dB against Default\n";
    }
}

// A project saved with the compare, an edited preset and a zoom comes back whole through the VST3, and
// the host setting the saved program again does not undo the edit.
TEST(Vst3State, TheCompareAndAnEditedPresetSurviveARoundTrip)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    auto& instance = *plugin.instance;
    instance.prepareToPlay(48000.0, 256);
    const auto saved = fixture("v3-compare-and-preset.state");
    restoreThroughTheHost(instance, saved);
    EXPECT_EQ(instance.getCurrentProgram(), 7);
    EXPECT_NEAR(plainOf(instance, "highBoost"), 6.5f, 1e-3) << "the edit, not the program's 6";
    instance.setCurrentProgram(7);
    letTheHostDeliver(instance);
    EXPECT_NEAR(plainOf(instance, "highBoost"), 6.5f, 1e-3) << "the current program set again";

    EXPECT_NEAR(plainOf(instance, "highBoost2"), 6.5f, 1e-3) << "the second setting starts as the first";
    EXPECT_NEAR(plainOf(instance, "mix"), 100.0f, 1e-3);

    // The stereo modes' state loads with its values, the level match at 0 dB (its trim as saved).
    restoreThroughTheHost(instance, fixture("v4-stereo-modes.state"));
    letTheHostDeliver(instance);
    EXPECT_NEAR(plainOf(instance, "stereoMode"), 2.0f, 1e-3);
    EXPECT_NEAR(plainOf(instance, "mix"), 60.0f, 1e-3);
    EXPECT_NEAR(plainOf(instance, "levelMatch"), 0.0f, 1e-3);

    // A version-5 state, with a program's level match apart from the trim, and a version-6 one (any
    // zoom) come back byte for byte under this version's number; one of this version (Quality Auto)
    // comes back as it was.
    const auto levelMatch = fixture("v5-level-match.state");
    restoreThroughTheHost(instance, levelMatch);
    letTheHostDeliver(instance);
    EXPECT_NEAR(plainOf(instance, "levelMatch"), -3.0f, 1e-3);
    EXPECT_NEAR(plainOf(instance, "outputGain"), -1.5f, 1e-3);
    EXPECT_EQ(ourStateOf(instance), hesko::test::asCurrentVersion(levelMatch, 5))
        << "both settings, the modes, A/B, the link, byte for byte";
    const auto anySize = fixture("v6-any-size.state");
    restoreThroughTheHost(instance, anySize);
    letTheHostDeliver(instance);
    EXPECT_EQ(ourStateOf(instance), hesko::test::asCurrentVersion(anySize, 6))
        << "the zoom between the menu's levels too";
    const auto current = fixture("v7-auto-quality.state");
    restoreThroughTheHost(instance, current);
    letTheHostDeliver(instance);
    EXPECT_NEAR(plainOf(instance, "quality"), 2.0f, 1e-3);
    EXPECT_EQ(ourStateOf(instance), current) << "Quality Auto";

    // Today's states from before the compare load too, with their values.
    const auto older = fixture("v2-thirteen-parameters.state");
    restoreThroughTheHost(instance, older);
    letTheHostDeliver(instance);
    EXPECT_NEAR(plainOf(instance, "lowBoost"), 7.25f, 1e-3);
    EXPECT_NEAR(plainOf(instance, "inputGain"), -6.5f, 1e-3);
    EXPECT_EQ(instance.getCurrentProgram(), 0);
}

// A state nested thousands of elements deep, handed to the plug-in through the host on a thread with a
// host's small stack (1 MB): refused whole before the XML reader could recurse through it, nothing
// changed. Plainly nested, and hidden behind a quote that a lenient reader leaves the tag at.
TEST(Vst3State, ADeeplyNestedStateIsRefusedOnAHostsSmallStack)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    auto& instance = *plugin.instance;
    instance.prepareToPlay(48000.0, 256);
    restoreThroughTheHost(instance, fixture("v5-level-match.state"));
    letTheHostDeliver(instance);
    const auto before = ourStateOf(instance);

    auto hidden = hesko::test::nestedDocument(30000);
    hidden.insert(hidden.find("<a>"), "<a b=x\"");
    hidden.insert(hidden.rfind("</HeskoParameters>"), "\">");
    for (const auto& text : {hesko::test::nestedDocument(4000), hesko::test::nestedDocument(30000),
                             hesko::test::nestedDocument(140000), hidden})
    {
        SCOPED_TRACE(text.size());
        // The framework's binary wrapper around the text: "VC2!", its length, the text, a zero byte.
        juce::MemoryBlock block;
        block.append("VC2!", 4);
        const auto length = static_cast<juce::uint32>(text.size() + 1);
        const unsigned char size[] = {
            static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
            static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
        block.append(size, 4);
        block.append(text.c_str(), text.size() + 1);
        // The message thread runs meanwhile, as a host's does: the wrapper may hand work to it.
        hesko::test::runOnStackOf(
            std::size_t{1} << 20, [&] { restoreThroughTheHost(instance, block); },
            [] { hesko::juce_compat::runMessagesFor(5); });
        letTheHostDeliver(instance);
        EXPECT_EQ(ourStateOf(instance), before);
    }
}

// The host's own copy of every value is the plug-in's, as the state it saves holds it.
void expectTheHostSeesThePluginsValues(juce::AudioPluginInstance& instance)
{
    for (const auto& row : hesko::parameters::table)
    {
        auto* hosted = hesko::hosting::findParameter(instance, juce::String(row.id.data(), row.id.size()));
        ASSERT_NE(hosted, nullptr);
        const float normalised =
            (plainOf(instance, row.id.data()) - row.minimum) / (row.maximum - row.minimum);
        EXPECT_NEAR(hosted->getValue(), normalised, 1e-4) << row.id;
    }
}

// A program chosen through the host's program parameter: the host's own copy of every value is the
// plug-in's right after (the host hears each value that moved), as a host reading them back, or a
// validator comparing them, sees it.
TEST(Vst3State, AfterAProgramChangeTheHostSeesEveryValue)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    auto& instance = *plugin.instance;
    instance.prepareToPlay(48000.0, 256);
    const auto& parameters = instance.getParameters();
    auto* program = parameters[parameters.size() - 1];
    ASSERT_EQ(program->getName(100), "Program");
    for (const int chosen : {7, 2, 16, 0})
    {
        SCOPED_TRACE(chosen);
        program->setValueNotifyingHost(static_cast<float>(chosen) /
                                       static_cast<float>(instance.getNumPrograms() - 1));
        // Nothing pumped: the host hands a write made on its message thread to the controller at once.
        expectTheHostSeesThePluginsValues(instance);
        letTheHostDeliver(instance);
        expectTheHostSeesThePluginsValues(instance);
    }
}

// A validator's sequence: a random value written to every parameter, the program among them, from a
// thread of the host's own; the host hands the writes to the controller on its message thread (its
// next save delivers what its timer has not, the program last), then reads back its own copies. The
// program written is always another one, so that each round recalls a preset.
TEST(Vst3State, AProgramWrittenFromTheHostsOwnThreadLeavesItsValuesTrue)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    auto& instance = *plugin.instance;
    instance.prepareToPlay(48000.0, 256);
    const auto& parameters = instance.getParameters();
    auto* program = parameters[parameters.size() - 1];
    ASSERT_EQ(program->getName(100), "Program");
    const int programs = instance.getNumPrograms();
    juce::Random random(0x74ccc1e);
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(round);
        const int next = (instance.getCurrentProgram() + 1 + random.nextInt(programs - 1)) % programs;
        std::thread host(
            [&]
            {
                for (auto* parameter : parameters)
                    if (parameter != instance.getBypassParameter())
                        parameter->setValue(parameter == program
                                                ? static_cast<float>(next) / static_cast<float>(programs - 1)
                                                : random.nextFloat());
            });
        host.join();
        // The host's save delivers the writes on this, its message thread; nothing else is pumped.
        juce::MemoryBlock saved;
        instance.getStateInformation(saved);
        EXPECT_EQ(instance.getCurrentProgram(), next);
        expectTheHostSeesThePluginsValues(instance);
    }
}

// A program chosen through the host, then a project restored over it: the blocks after play the
// restored settings, and nothing of the program comes back (as it would if the program's values had
// been kept to be handed to the host with a later block).
TEST(Vst3State, ARestoreAfterAProgramChangeKeepsTheRestoredSettings)
{
    auto plugin = load();
    ASSERT_NE(plugin.instance, nullptr);
    auto& instance = *plugin.instance;
    instance.prepareToPlay(48000.0, 256);
    const auto saved = fixture("v7-auto-quality.state");
    restoreThroughTheHost(instance, saved);
    letTheHostDeliver(instance);
    const auto& parameters = instance.getParameters();
    auto* program = parameters[parameters.size() - 1];
    ASSERT_EQ(program->getName(100), "Program");
    for (const int chosen : {7, 2})
    {
        SCOPED_TRACE(chosen);
        program->setValueNotifyingHost(static_cast<float>(chosen) /
                                       static_cast<float>(instance.getNumPrograms() - 1));
        restoreThroughTheHost(instance, saved);
        letTheHostDeliver(instance);
        juce::MemoryBlock delivered;
        instance.getStateInformation(delivered); // hands the controller what the block brought
        letTheHostDeliver(instance);
        EXPECT_EQ(ourStateOf(instance), saved);
        expectTheHostSeesThePluginsValues(instance);
    }
}

// A project the host restores after preparing the plug-in (as some hosts open a session) plays as if the
// plug-in had been prepared with it: nothing of what played before, nothing gliding in from it.
// Rendered offline, so that the compile worker's timing decides nothing.
TEST(Vst3State, AProjectRestoredAfterPreparingPlaysAsIfPreparedWithIt)
{
    std::vector<float> input(256 * 40);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<float>(0.3 * std::sin(0.013 * static_cast<double>(n)) +
                                      0.1 * std::sin(0.41 * static_cast<double>(n)));
    for (const char* name : {"v7-auto-quality.state", "v3-compare-and-preset.state"})
    {
        SCOPED_TRACE(name);
        const auto saved = fixture(name);
        auto before = load();
        ASSERT_NE(before.instance, nullptr);
        restoreThroughTheHost(*before.instance, saved);
        before.instance->setNonRealtime(true);
        before.instance->prepareToPlay(48000.0, 256);
        const auto expected = hesko::test::render<float>(*before.instance, input, 2, 256);

        auto after = load();
        ASSERT_NE(after.instance, nullptr);
        after.instance->setNonRealtime(true);
        after.instance->prepareToPlay(48000.0, 256);
        hesko::test::render<float>(*after.instance, input, 2, 256);
        restoreThroughTheHost(*after.instance, saved);
        EXPECT_EQ(hesko::test::render<float>(*after.instance, input, 2, 256), expected);
    }
}
} // namespace
