// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "../AudioTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"
#include "state/ParameterIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
using hesko::test::setPlain;

// A state block in the framework's wrapper around `xml`; `declaredLength` overrides the length field.
juce::MemoryBlock wrap(const std::string& xml, std::optional<std::int32_t> declaredLength = std::nullopt,
                       std::uint32_t magic = 0x21324356)
{
    juce::MemoryBlock block;
    const auto length = declaredLength.value_or(static_cast<std::int32_t>(xml.size()));
    block.append(&magic, 4);
    block.append(&length, 4);
    block.append(xml.data(), xml.size());
    const char zero = 0;
    block.append(&zero, 1);
    return block;
}

struct StateText
{
    std::string root = "HeskoParameters";
    std::optional<std::string> version = "1";
    std::string seeds = R"( leftNoiseSeed="1234" rightNoiseSeed="5678")";
    std::string rootExtra; // further root properties, each with its leading space
    std::map<std::string, std::string> values{
        {"analogNoise", "0.0"},        {"eqIn", "1.0"},          {"highAtten", "2.5"},
        {"highAttenFrequency", "2.0"}, {"highBandwidth", "7.0"}, {"highBoost", "3.0"},
        {"highBoostFrequency", "5.0"}, {"lowAtten", "1.5"},      {"lowBoost", "6.0"},
        {"lowFrequency", "1.0"},       {"outputGain", "-3.0"}};
    std::string extraChildren;
    std::set<std::string> omitted;

    std::string xml() const
    {
        std::string text = R"(<?xml version="1.0" encoding="UTF-8"?> <)" + root;
        if (version)
            text += R"( stateVersion=")" + *version + "\"";
        text += seeds + rootExtra + ">";
        for (const auto& [id, value] : values)
            if (!omitted.count(id))
                text += R"(<PARAM id=")" + id + R"(" value=")" + value + R"("/>)";
        return text + extraChildren + "</" + root + ">";
    }
};

// The PARAM entries of a whole setting (all thirteen controls), leaving out `omitted`.
std::string fullSetting(const std::string& omitted = {})
{
    std::string text;
    for (const auto* id : hesko::parameter_ids::all)
        if (id != omitted)
            text += std::string(R"(<PARAM id=")") + id + R"(" value=")" +
                    (std::string(id) == "highBandwidth" ? "5" : "0") + R"("/>)";
    return text;
}

// A compare element holding `params` (lowBoost overridden by `lowBoost` when given).
std::string compareOf(const std::string& active, std::string params, const std::string& lowBoost = {})
{
    if (!lowBoost.empty())
    {
        const std::string from = R"(<PARAM id="lowBoost" value="0"/>)";
        params.replace(params.find(from), from.size(),
                       R"(<PARAM id="lowBoost" value=")" + lowBoost + R"("/>)");
    }
    return R"(<COMPARE active=")" + active + R"("><SETTING presetName="x">)" + params +
           "</SETTING></COMPARE>";
}

// What a restore may set besides the parameters' tree.
juce::String stateExtras(AmberslopeAudioProcessor& p)
{
    juce::String text;
    for (const float v : p.getOtherCompareSetting())
        text << v << ",";
    const auto mark = p.getPresetMark();
    return text << (p.isComparingB() ? "B" : "A") << mark.name << (mark.edited ? "*" : "")
                << p.getCurrentProgram() << "@" << p.getEditorZoom() << "~" << p.getAnalyserMode();
}

// Everything a restore could change.
struct Snapshot
{
    std::vector<float> values;
    std::uint32_t left;
    std::uint32_t right;
    juce::String xml;

    explicit Snapshot(AmberslopeAudioProcessor& p)
        : left(p.getLeftNoiseSeed()), right(p.getRightNoiseSeed()),
          xml(p.parameters.copyState().toXmlString() + stateExtras(p))
    {
        for (const auto* id : hesko::parameter_ids::all)
            values.push_back(p.parameters.getRawParameterValue(id)->load());
    }
    bool operator==(const Snapshot& o) const
    {
        return values == o.values && left == o.left && right == o.right && xml == o.xml;
    }
};

float plain(AmberslopeAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

TEST(PluginState, SavedBlockLayoutOfAFreshInstance)
{
    AmberslopeAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    std::uint32_t length = 0;
    std::memcpy(&length, bytes + 4, 4);
    EXPECT_EQ(block.getSize(), length + 9u);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const std::string text(reinterpret_cast<const char*>(bytes + 8), length);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
    const std::string head =
        R"(<?xml version="1.0" encoding="UTF-8"?> <HeskoParameters stateVersion="7" leftNoiseSeed=")" +
        std::to_string(processor.getLeftNoiseSeed()) + R"(" rightNoiseSeed=")" +
        std::to_string(processor.getRightNoiseSeed()) +
        R"(" program="0" presetName="Default" presetEdited="0" settingsLinked="1">)";
    EXPECT_EQ(text.substr(0, head.size()), head);

    const char* sorted[] = {"analogNoise",
                            "autoGain",
                            "eqIn",
                            "eqIn2",
                            "highAtten",
                            "highAtten2",
                            "highAttenFrequency",
                            "highAttenFrequency2",
                            "highBandwidth",
                            "highBandwidth2",
                            "highBoost",
                            "highBoost2",
                            "highBoostFrequency",
                            "highBoostFrequency2",
                            "inputGain",
                            "levelMatch",
                            "lowAtten",
                            "lowAtten2",
                            "lowBoost",
                            "lowBoost2",
                            "lowFrequency",
                            "lowFrequency2",
                            "mix",
                            "outputGain",
                            "quality",
                            "stereoMode"};
    std::size_t at = head.size();
    for (const auto* id : sorted)
    {
        const std::string child = std::string(R"(<PARAM id=")") + id + R"(" value=")";
        const auto found = text.find(child, at);
        ASSERT_NE(found, std::string::npos) << id << " in order, id before value";
        at = found + child.size();
    }
    // Then the compare's other setting, the same controls in the same order.
    const std::string compare = R"(<COMPARE active="A"><SETTING presetName="Default" presetEdited="0">)";
    const auto compareAt = text.find(compare, at);
    ASSERT_NE(compareAt, std::string::npos);
    at = compareAt + compare.size();
    for (const auto* id : sorted)
    {
        const std::string child = std::string(R"(<PARAM id=")") + id + R"(" value=")";
        const auto found = text.find(child, at);
        ASSERT_NE(found, std::string::npos) << id << " in the compare setting";
        at = found + child.size();
    }
    EXPECT_EQ(text.substr(text.size() - 38), "</SETTING></COMPARE></HeskoParameters>");
}

class PluginStateRestore : public ::testing::Test
{
protected:
    bool restoreChanges(const juce::MemoryBlock& block)
    {
        const Snapshot before(processor);
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        return !(Snapshot(processor) == before);
    }
    AmberslopeAudioProcessor processor;
};

TEST_F(PluginStateRestore, MalformedOrForeignStatesChangeNothing)
{
    const auto variant = [](auto change)
    {
        StateText s;
        change(s);
        return wrap(s.xml());
    };
    const auto valid = StateText{}.xml();
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"8 bytes",
         []
         {
             juce::MemoryBlock b = wrap("<a/>");
             b.setSize(8);
             return b;
         }()},
        {"empty", juce::MemoryBlock()},
        {"wrong magic", wrap(valid, std::nullopt, 0x21324357)},
        {"length 0", wrap(valid, 0)},
        {"negative length", wrap(valid, -5)},
        {"not XML", wrap("this is not xml at all <<<")},
        {"other root tag", variant([](auto& s) { s.root = "OtherPlugin"; })},
        {"version 4, newer than this build", variant([](auto& s) { s.version = "4"; })},
        {"version 2 without the parameters it brought", variant([](auto& s) { s.version = "2"; })},
        {"version 1.0", variant([](auto& s) { s.version = "1.0"; })},
        {"version -1", variant([](auto& s) { s.version = "-1"; })},
        {"version +1", variant([](auto& s) { s.version = "+1"; })},
        {"version empty", variant([](auto& s) { s.version = ""; })},
        {"version abc", variant([](auto& s) { s.version = "abc"; })},
        {"version beyond 32 bits", variant([](auto& s) { s.version = "4294967297"; })},
        {"value 5x", variant([](auto& s) { s.values["lowBoost"] = "5x"; })},
        {"value empty", variant([](auto& s) { s.values["lowBoost"] = ""; })},
        {"value nan", variant([](auto& s) { s.values["lowBoost"] = "nan"; })},
        {"value inf", variant([](auto& s) { s.values["highBoost"] = "inf"; })},
        {"value 1e999", variant([](auto& s) { s.values["outputGain"] = "1e999"; })},
        {"value 10.5 on 0..10", variant([](auto& s) { s.values["highBandwidth"] = "10.5"; })},
        {"trim below -12", variant([](auto& s) { s.values["outputGain"] = "-12.01"; })},
        {"choice index 4 of 4", variant([](auto& s) { s.values["lowFrequency"] = "4"; })},
        {"duplicated id",
         variant([](auto& s) { s.extraChildren = R"(<PARAM id="lowBoost" value="2.0"/>)"; })},
        {"non-PARAM child with a parameter id",
         variant([](auto& s) { s.extraChildren = R"(<OTHER id="eqIn" value="1.0"/>)"; })},
        {"PARAM without value", variant(
                                    [](auto& s)
                                    {
                                        s.omitted.insert("eqIn");
                                        s.extraChildren = R"(<PARAM id="eqIn"/>)";
                                    })},
        {"id in another letter case", variant(
                                          [](auto& s)
                                          {
                                              s.omitted.insert("eqIn");
                                              s.extraChildren = R"(<PARAM id="EQIN" value="1.0"/>)";
                                          })},
        {"missing parameter", variant([](auto& s) { s.omitted.insert("highAtten"); })},
        // The XML reader would read past the end of text that stops inside a multi-byte character.
        {"text ends inside a UTF-8 sequence", wrap(valid + "\xd3")},
        {"invalid UTF-8 inside", variant([](auto& s) { s.extraChildren = "\xf4<NOTE/>"; })},
        {"overlong UTF-8", variant([](auto& s) { s.extraChildren = "<NOTE a=\"\xc0\xaf\"/>"; })},
        // ... and loop for ever on a processing instruction followed by text inside an element.
        {"processing instruction inside",
         variant([](auto& s) { s.extraChildren = "<NOTE><?x?>text</NOTE>"; })},
        // ... and read one past the end of a text that stops in a malformed character reference.
        {"text ends in a hexadecimal reference", wrap(valid.substr(0, valid.find("<PARAM")) + "<NOTE>&#x")},
        {"hexadecimal reference without digits",
         variant([](auto& s) { s.extraChildren = "<NOTE>&#x;</NOTE>"; })},
        {"hexadecimal reference with a bad digit",
         variant([](auto& s) { s.extraChildren = "<NOTE>&#x4g;</NOTE>"; })},
        {"hexadecimal reference of nine digits",
         variant([](auto& s) { s.extraChildren = "<NOTE>&#x000000041;</NOTE>"; })},
        {"decimal reference without its semicolon",
         variant([](auto& s) { s.extraChildren = "<NOTE>&#65</NOTE>"; })},
        {"reference with neither form", variant([](auto& s) { s.extraChildren = "<NOTE>&#;</NOTE>"; })},
        // ... and parse an unknown entity that starts with "<" as XML out of a string it reads past.
        {"unknown entity holding markup",
         variant([](auto& s) { s.extraChildren = "<NOTE>&<a>b&#x41;c;</NOTE>"; })},
        {"unknown named entity", variant([](auto& s) { s.extraChildren = "<NOTE>&nbsp;</NOTE>"; })},
        {"bare ampersand", variant([](auto& s) { s.extraChildren = "<NOTE>a & b</NOTE>"; })},
        // The compare setting, preset mark, program and zoom: each optional, each whole when there.
        {"program not a number", variant([](auto& s) { s.rootExtra = R"( program="two")"; })},
        {"program beyond the list", variant(
                                        [](auto& s)
                                        {
                                            const auto beyond = 1 + hesko::presets::factoryPresets().size();
                                            s.rootExtra = " program=\"" + std::to_string(beyond) + "\"";
                                        })},
        {"zoom below 75 %", variant([](auto& s) { s.rootExtra = R"( editorZoom="74")"; })},
        {"zoom above 400 %", variant([](auto& s) { s.rootExtra = R"( editorZoom="401")"; })},
        {"zoom not whole", variant([](auto& s) { s.rootExtra = R"( editorZoom="137.5")"; })},
        {"analyser mode beyond both", variant([](auto& s) { s.rootExtra = R"( analyserMode="4")"; })},
        {"analyser mode negative", variant([](auto& s) { s.rootExtra = R"( analyserMode="-1")"; })},
        {"analyser mode a word", variant([](auto& s) { s.rootExtra = R"( analyserMode="both")"; })},
        {"edited mark 2", variant([](auto& s) { s.rootExtra = R"( presetEdited="2")"; })},
        {"preset name too long",
         variant([](auto& s) { s.rootExtra = R"( presetName=")" + std::string(129, 'x') + "\""; })},
        {"compare slot C", variant([](auto& s) { s.extraChildren = compareOf("C", fullSetting()); })},
        {"compare missing a control",
         variant([](auto& s) { s.extraChildren = compareOf("B", fullSetting("highAtten")); })},
        {"compare value out of range",
         variant(
             [](auto& s)
             { s.extraChildren = compareOf("A", fullSetting() + R"(<PARAM id="x" value="0"/>)", "11"); })},
        {"compare without a setting", variant([](auto& s) { s.extraChildren = R"(<COMPARE active="A"/>)"; })},
        {"two compares",
         variant([](auto& s)
                 { s.extraChildren = compareOf("A", fullSetting()) + compareOf("B", fullSetting()); })},
    };
    for (const auto& [name, block] : cases)
        EXPECT_FALSE(restoreChanges(block)) << name;
}

TEST_F(PluginStateRestore, AcceptedVariantsRestoreEverything)
{
    const struct
    {
        const char* name;
        std::function<void(StateText&)> change;
        const char* id;
        float expected;
    } cases[] = {
        {"as saved", [](auto&) {}, "lowBoost", 6.0f},
        {"root tag in another case", [](auto& s) { s.root = "heskoPARAMETERS"; }, "lowBoost", 6.0f},
        {"version with spaces", [](auto& s) { s.version = " 1 "; }, "lowBoost", 6.0f},
        {"version 01", [](auto& s) { s.version = "01"; }, "lowBoost", 6.0f},
        {"value 5", [](auto& s) { s.values["highBoost"] = "5"; }, "highBoost", 5.0f},
        {"value 5.0", [](auto& s) { s.values["highBoost"] = "5.0"; }, "highBoost", 5.0f},
        {"value with spaces", [](auto& s) { s.values["highBoost"] = " 5 "; }, "highBoost", 5.0f},
        {"upper bound", [](auto& s) { s.values["highBandwidth"] = "10"; }, "highBandwidth", 10.0f},
        {"lower bound", [](auto& s) { s.values["outputGain"] = "-12"; }, "outputGain", -12.0f},
        {"off the step", [](auto& s) { s.values["lowAtten"] = "3.14159"; }, "lowAtten", 3.14f},
        {"unknown child", [](auto& s) { s.extraChildren = R"(<PARAM id="futureKnob" value="99"/><NOTE/>)"; },
         "lowBoost", 6.0f},
        {"version-3 additions",
         [](auto& s)
         {
             s.version = "3";
             s.values["quality"] = "0";
             s.values["inputGain"] = "0";
             const auto last = hesko::presets::factoryPresets().size();
             s.rootExtra = " program=\"" + std::to_string(last) +
                           R"(" presetName="Mine &amp; yours" presetEdited="1" editorZoom="200")";
             s.extraChildren = compareOf("B", fullSetting());
         },
         "lowBoost", 6.0f},
        {"well-formed character references",
         [](auto& s) {
             s.extraChildren =
                 R"(<NOTE a="&#x41;&#65;&#X2f;&quot;">&#x1F600;&#10;&amp;&lt;&gt;&apos;</NOTE>)";
         },
         "lowBoost", 6.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AmberslopeAudioProcessor p;
        StateText s;
        c.change(s);
        const auto block = wrap(s.xml());
        p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_NEAR(plain(p, c.id), c.expected, 0.006f);
        EXPECT_EQ(plain(p, "lowFrequency"), 1.0f);
        EXPECT_EQ(plain(p, "highAttenFrequency"), 2.0f);
        EXPECT_EQ(p.getLeftNoiseSeed(), 1234u);
        EXPECT_EQ(p.getRightNoiseSeed(), 5678u);
        EXPECT_EQ(static_cast<int>(p.parameters.state.getProperty("stateVersion")),
                  hesko::state::currentStateVersion)
            << "upgraded";
    }

    // The unknown child stays in the tree.
    StateText s;
    s.extraChildren = R"(<PARAM id="futureKnob" value="99"/>)";
    const auto block = wrap(s.xml());
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_TRUE(processor.parameters.state.getChildWithProperty("id", "futureKnob").isValid());
}

// States from before Quality and Input load with Standard and 0 dB, and states from before the stereo
// modes with Stereo, Auto Gain off, Mix 100 % and the second setting a copy of the first, whatever the
// instance had.
TEST_F(PluginStateRestore, OlderStatesAreUpgradedWithTheNewControlsAtTheirDefaults)
{
    const struct
    {
        const char* name;
        std::optional<std::string> version;
    } cases[] = {{"version 0 (none written)", std::nullopt}, {"version 1", "1"}, {"version 3", "3"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const auto& [id, value] : {std::pair{"quality", 1.0f},
                                        {"inputGain", 4.5f},
                                        {"stereoMode", 2.0f},
                                        {"autoGain", 1.0f},
                                        {"mix", 40.0f},
                                        {"lowBoost2", 9.0f},
                                        {"eqIn2", 0.0f}})
            setPlain(processor, id, value);
        StateText s;
        s.version = c.version;
        if (c.version == "3")
            s.values.insert({{"quality", "0"}, {"inputGain", "0"}});
        const auto block = wrap(s.xml());
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(plain(processor, "lowBoost"), 6.0f);
        EXPECT_EQ(plain(processor, "quality"), 0.0f);
        EXPECT_EQ(plain(processor, "inputGain"), 0.0f);
        EXPECT_EQ(plain(processor, "stereoMode"), 0.0f);
        EXPECT_EQ(plain(processor, "autoGain"), 0.0f);
        EXPECT_EQ(plain(processor, "mix"), 100.0f);
        for (std::size_t i = 0; i < hesko::parameter_ids::firstSetting.size(); ++i)
            EXPECT_EQ(plain(processor, hesko::parameter_ids::secondSetting[i]),
                      plain(processor, hesko::parameter_ids::firstSetting[i]))
                << hesko::parameter_ids::secondSetting[i];
        EXPECT_TRUE(processor.parameters.state.getProperty("stateVersion").isInt());
        EXPECT_EQ(plain(processor, "levelMatch"), 0.0f);
        EXPECT_EQ(static_cast<int>(processor.parameters.state.getProperty("stateVersion")),
                  hesko::state::currentStateVersion);
        // Before the compare existed: B is the loaded setting, under the default program's name.
        EXPECT_FALSE(processor.isComparingB());
        EXPECT_EQ(processor.getOtherCompareSetting(), processor.getCurrentSetting());
        EXPECT_EQ(processor.getPresetMark().name, "Default");
        EXPECT_TRUE(processor.getPresetMark().edited) << "the setting is not the default one";
        EXPECT_EQ(processor.getCurrentProgram(), 0);
    }
}

// A state from a newer version changes nothing and is recorded, for the editor to say so.
TEST_F(PluginStateRestore, ANewerStateIsRefusedAndRecorded)
{
    StateText s;
    s.version = "8";
    s.values["quality"] = "1";
    s.values["inputGain"] = "2";
    const auto block = wrap(s.xml());
    EXPECT_FALSE(restoreChanges(block));
    EXPECT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::newerVersion);
    EXPECT_EQ(processor.getLastRefusedStateVersion(), 8);
    EXPECT_EQ(processor.getStateRefusalCount(), 1u);

    const auto garbage = wrap("not a state");
    EXPECT_FALSE(restoreChanges(garbage));
    EXPECT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::unreadable);
    EXPECT_EQ(processor.getStateRefusalCount(), 2u);

    const auto good = wrap(StateText{}.xml());
    EXPECT_TRUE(restoreChanges(good));
    EXPECT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::none) << "a later success clears it";
    EXPECT_EQ(processor.getStateRefusalCount(), 2u);
}

TEST_F(PluginStateRestore, ALengthBeyondTheDataIsCutToTheData)
{
    const auto text = StateText{}.xml();
    auto block = wrap(text, static_cast<std::int32_t>(text.size() + 5000));
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(plain(processor, "lowBoost"), 6.0f);
}

TEST_F(PluginStateRestore, BrokenOrMissingSeedsKeepTheInstancesOwnAndRecordThem)
{
    const std::pair<const char*, std::string> cases[] = {
        {"left seed 0", R"( leftNoiseSeed="0" rightNoiseSeed="5678")"},
        {"negative", R"( leftNoiseSeed="-7" rightNoiseSeed="5678")"},
        {"beyond 32 bits", R"( leftNoiseSeed="4294967296" rightNoiseSeed="5678")"},
        {"missing", R"( rightNoiseSeed="5678")"},
    };
    for (const auto& [name, seeds] : cases)
    {
        SCOPED_TRACE(name);
        AmberslopeAudioProcessor p;
        const auto own = p.getLeftNoiseSeed();
        StateText s;
        s.seeds = seeds;
        const auto block = wrap(s.xml());
        p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(plain(p, "lowBoost"), 6.0f) << "seeds never reject a state";
        EXPECT_EQ(p.getLeftNoiseSeed(), own);
        EXPECT_EQ(static_cast<juce::int64>(p.parameters.state.getProperty("leftNoiseSeed")),
                  static_cast<juce::int64>(own));
        EXPECT_EQ(p.getRightNoiseSeed(), 5678u);
    }
}

TEST(PluginState, RoundTripCarriesParametersAndNoiseSeeds)
{
    AmberslopeAudioProcessor original;
    setPlain(original, "lowBoost", 7.25f);
    setPlain(original, "highBoostFrequency", 5.0f);
    setPlain(original, "analogNoise", 1.0f);
    setPlain(original, "outputGain", -4.5f);
    juce::MemoryBlock saved;
    original.getStateInformation(saved);

    AmberslopeAudioProcessor copy;
    ASSERT_NE(copy.getLeftNoiseSeed(), original.getLeftNoiseSeed());
    copy.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    for (const auto* id : hesko::parameter_ids::all)
        EXPECT_EQ(plain(copy, id), plain(original, id)) << id;
    EXPECT_EQ(copy.getLeftNoiseSeed(), original.getLeftNoiseSeed());
    EXPECT_EQ(copy.getRightNoiseSeed(), original.getRightNoiseSeed());

    juce::MemoryBlock resaved;
    copy.getStateInformation(resaved);
    EXPECT_EQ(resaved, saved) << "a restored instance saves the same bytes";

    // After the next prepare both produce the same noise, sample for sample.
    original.prepareToPlay(192000.0, 256);
    copy.prepareToPlay(192000.0, 256);
    const std::vector<float> silence(256 * 8, 0.0f);
    const auto a = hesko::test::render<float>(original, silence, 2, 256);
    const auto b = hesko::test::render<float>(copy, silence, 2, 256);
    EXPECT_EQ(a, b);
    EXPECT_NE(a[0], a[1]) << "the channels hiss independently";
    EXPECT_NE(a[0][100], 0.0);
}

TEST(PluginState, RestoredSeedsRestartTheNoiseAtTheNextBlock)
{
    AmberslopeAudioProcessor source, target, reference;
    for (auto* p : {&source, &target, &reference})
    {
        setPlain(*p, "analogNoise", 1.0f);
        p->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
        p->prepareToPlay(192000.0, 256);
    }
    const std::vector<float> silence(256, 0.0f);
    hesko::test::render<float>(target, silence, 2, 256); // target is running its own noise
    juce::MemoryBlock saved;
    source.getStateInformation(saved);
    target.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    reference.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    reference.reset();
    // The next block re-seeds the target's amplifiers from the source's seeds without clearing their
    // signal state: the same noise, plus the slow decay of what the DC blocker held.
    const auto a = hesko::test::render<double>(target, silence, 2, 256);
    const auto b = hesko::test::render<double>(reference, silence, 2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (std::size_t i = 1; i < a[0].size(); ++i)
        {
            const double step = (a[ch][i] - b[ch][i]) - (a[ch][i - 1] - b[ch][i - 1]);
            ASSERT_LT(std::abs(step), 1e-9) << "channel " << ch << ", sample " << i;
        }
    EXPECT_NE(a[0][10], 0.0);
}
// A save on another thread takes the tree's lock and copies whatever tree it finds. The restore swaps
// the new tree in under that lock, so the tree at the moment of the swap is what such a save reads
// first: it must already carry the instance's seeds when the restored state had none.
TEST_F(PluginStateRestore, ASaveRacingARestoreWithoutSeedsSeesTheSeeds)
{
    struct SwapWatcher : juce::ValueTree::Listener
    {
        void valueTreeRedirected(juce::ValueTree& tree) override
        {
            ++swaps;
            leftSeed = tree.getProperty("leftNoiseSeed");
            rightSeed = tree.getProperty("rightNoiseSeed");
        }
        int swaps = 0;
        juce::var leftSeed, rightSeed;
    } watcher;
    processor.parameters.state.addListener(&watcher);
    StateText s;
    s.seeds = "";
    const auto block = wrap(s.xml());
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    processor.parameters.state.removeListener(&watcher);

    ASSERT_EQ(watcher.swaps, 1);
    EXPECT_EQ(static_cast<juce::int64>(watcher.leftSeed),
              static_cast<juce::int64>(processor.getLeftNoiseSeed()));
    EXPECT_EQ(static_cast<juce::int64>(watcher.rightSeed),
              static_cast<juce::int64>(processor.getRightNoiseSeed()));
    EXPECT_EQ(plain(processor, "lowBoost"), 6.0f) << "the state itself was restored";
}

juce::MemoryBlock fixture(const char* name)
{
    juce::MemoryBlock block;
    const auto file = juce::File(AMBERSLOPE_TEST_FIXTURE_DIR).getChildFile("states").getChildFile(name);
    EXPECT_TRUE(file.loadFileAsData(block)) << file.getFullPathName();
    return block;
}

// A state block saved by the first released build (eleven parameters), kept as it was written: it
// loads into every later build with the same values and seeds, Quality Standard and Input 0 dB, and
// sounds as it did.
TEST(PluginState, AStateSavedByTheFirstReleaseLoadsAndSoundsAsItDid)
{
    const auto saved = fixture("v1-eleven-parameters.state");
    const auto expectedAudio = fixture("v1-eleven-parameters-48k.f64");

    AmberslopeAudioProcessor processor;
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    const std::pair<const char*, float> expected[] = {
        {"lowFrequency", 3.0f},       {"lowBoost", 6.5f},    {"lowAtten", 3.25f},
        {"highBoostFrequency", 6.0f}, {"highBoost", 4.0f},   {"highBandwidth", 7.5f},
        {"highAttenFrequency", 2.0f}, {"highAtten", 2.0f},   {"eqIn", 1.0f},
        {"analogNoise", 1.0f},        {"outputGain", -4.5f}, {"quality", 0.0f},
        {"inputGain", 0.0f}};
    for (const auto& [id, value] : expected)
        EXPECT_EQ(plain(processor, id), value) << id;
    EXPECT_EQ(processor.getLeftNoiseSeed(), 2727570179u);
    EXPECT_EQ(processor.getRightNoiseSeed(), 1885522977u);

    // Saved again it is a current state that loads back to the same instance.
    juce::MemoryBlock resaved;
    processor.getStateInformation(resaved);
    AmberslopeAudioProcessor reloaded;
    reloaded.setStateInformation(resaved.getData(), static_cast<int>(resaved.getSize()));
    EXPECT_TRUE(Snapshot(reloaded) == Snapshot(processor));

    processor.setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    processor.prepareToPlay(48000.0, 256);
    const auto input = hesko::test::tone(48000.0, {100.0, 3000.0, 12000.0}, 0.3, 4800);
    const auto out = hesko::test::render<double>(processor, input, 2, 256);
    // To rounding, but for the valve stage's table, which holds it within its bound of the Newton solve
    // the first release ran (1e-5 of full scale; here some 3e-7).
    EXPECT_LE(hesko::test::largestDifferenceFrom(out, expectedAudio), 1e-6)
        << "the same output as the build that saved it, within the valve stage's bound";
}

// A state saved with Quality and Input (state version 2) loads with every value as saved.
TEST(PluginState, AStateWithQualityAndInputLoadsBackExactly)
{
    const auto saved = fixture("v2-thirteen-parameters.state");
    AmberslopeAudioProcessor processor;
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    const std::pair<const char*, float> expected[] = {
        {"lowFrequency", 0.0f},       {"lowBoost", 7.25f},   {"lowAtten", 2.5f},
        {"highBoostFrequency", 5.0f}, {"highBoost", 3.5f},   {"highBandwidth", 4.0f},
        {"highAttenFrequency", 0.0f}, {"highAtten", 1.5f},   {"eqIn", 1.0f},
        {"analogNoise", 0.0f},        {"outputGain", -2.0f}, {"quality", 1.0f},
        {"inputGain", -6.5f}};
    for (const auto& [id, value] : expected)
        EXPECT_EQ(plain(processor, id), value) << id;
    // Saved again it is a version-3 state, B the same setting, that loads back to the same instance.
    juce::MemoryBlock resaved;
    processor.getStateInformation(resaved);
    AmberslopeAudioProcessor reloaded;
    reloaded.setStateInformation(resaved.getData(), static_cast<int>(resaved.getSize()));
    EXPECT_TRUE(Snapshot(reloaded) == Snapshot(processor));
    EXPECT_EQ(reloaded.getOtherCompareSetting(), processor.getCurrentSetting());
}

// A/B, the preset mark, the program, the zoom and the analyser's mode travel with the project.
TEST(PluginState, TheCompareThePresetAndTheZoomSurviveARoundTrip)
{
    AmberslopeAudioProcessor processor;
    EXPECT_EQ(processor.getAnalyserMode(), -1) << "none chosen yet";
    processor.setAnalyserMode(3);
    processor.setCurrentProgram(4);
    setPlain(processor, "highAtten", 5.0f);
    processor.switchCompare();
    processor.setCurrentProgram(12);
    processor.setEditorZoom(150);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    AmberslopeAudioProcessor reloaded;
    reloaded.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_TRUE(Snapshot(reloaded) == Snapshot(processor));
    EXPECT_TRUE(reloaded.isComparingB());
    EXPECT_EQ(reloaded.getCurrentProgram(), 12);
    EXPECT_EQ(reloaded.getEditorZoom(), 150);
    EXPECT_EQ(reloaded.getAnalyserMode(), 3);
    EXPECT_EQ(reloaded.getPresetMark().name, processor.getProgramName(12));
    EXPECT_FALSE(reloaded.getPresetMark().edited);

    reloaded.switchCompare();
    EXPECT_EQ(reloaded.getPresetMark().name, processor.getProgramName(4));
    EXPECT_TRUE(reloaded.getPresetMark().edited);
    EXPECT_EQ(plain(reloaded, "highAtten"), 5.0f) << "A as it was left";
}

// A state saved with B active, an edited preset and 150 % (state version 3) loads with every value as
// saved, each of A and B with its second setting a copy of its first, Stereo, Auto Gain off, Mix 100 %.
TEST(PluginState, AStateWithTheCompareLoadsBackExactly)
{
    const auto saved = fixture("v3-compare-and-preset.state");
    AmberslopeAudioProcessor processor;
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::none);
    EXPECT_TRUE(processor.isComparingB());
    EXPECT_EQ(processor.getCurrentProgram(), 7);
    EXPECT_EQ(processor.getPresetMark().name, "Vocal: air");
    EXPECT_TRUE(processor.getPresetMark().edited);
    EXPECT_EQ(processor.getEditorZoom(), 150);
    EXPECT_EQ(plain(processor, "highBoost"), 6.5f);
    EXPECT_TRUE(processor.areSettingsLinked());
    using hesko::presets::indexOf;
    namespace ids = hesko::parameter_ids;
    const auto other = processor.getOtherCompareSetting();
    const auto current = processor.getCurrentSetting();
    EXPECT_EQ(other[indexOf("lowBoost")], 5.0f);
    for (const auto& setting : {current, other})
    {
        for (std::size_t i = 0; i < ids::firstSetting.size(); ++i)
            EXPECT_EQ(setting[indexOf(ids::secondSetting[i])], setting[indexOf(ids::firstSetting[i])]);
        EXPECT_EQ(setting[indexOf(ids::stereoMode)], 0.0f);
        EXPECT_EQ(setting[indexOf(ids::autoGain)], 0.0f);
        EXPECT_EQ(setting[indexOf(ids::mix)], 100.0f);
    }
}

// A state of the stereo modes' version (Mid/Side with its own side setting, Auto Gain, Mix 60 %, the
// settings unlinked, B in Dual) loads with every value, the level match at 0 dB in both settings (its
// trims as saved, so it sounds as it did); saved again it reads back the same.
TEST(PluginState, AStateWithStereoModesLoadsWithItsValues)
{
    const auto saved = fixture("v4-stereo-modes.state");
    AmberslopeAudioProcessor processor;
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::none);
    EXPECT_EQ(plain(processor, "stereoMode"), 2.0f);
    EXPECT_EQ(plain(processor, "lowBoost2"), 4.5f);
    EXPECT_EQ(plain(processor, "highBoost2"), 7.0f);
    EXPECT_EQ(plain(processor, "autoGain"), 1.0f);
    EXPECT_EQ(plain(processor, "mix"), 60.0f);
    EXPECT_EQ(plain(processor, "levelMatch"), 0.0f);
    EXPECT_FALSE(processor.areSettingsLinked());
    const auto other = processor.getOtherCompareSetting();
    EXPECT_EQ(other[hesko::presets::indexOf("stereoMode")], 1.0f);
    EXPECT_EQ(other[hesko::presets::indexOf("highAtten2")], 8.0f);
    // B ("Bass: deeper, less honk", Auto Gain off) held its program's match as its trim: now its Level
    // Match, the same gain.
    EXPECT_EQ(other[hesko::presets::indexOf("levelMatch")], -0.5f);
    EXPECT_EQ(other[hesko::presets::indexOf("outputGain")], 0.0f);
    juce::MemoryBlock resaved;
    processor.getStateInformation(resaved);
    AmberslopeAudioProcessor again;
    again.setStateInformation(resaved.getData(), static_cast<int>(resaved.getSize()));
    EXPECT_EQ(again.getCurrentSetting(), processor.getCurrentSetting());
    EXPECT_EQ(again.getOtherCompareSetting(), other);
}

// In a state from before Level Match, a factory program's trim moves to Level Match where it is still
// the program's own (Auto Gain off): the same gain, and the next program replaces it as programs always
// did. A trim the user changed, or a program chosen with Auto Gain on (the trim then at 0 dB), stays.
TEST(PluginState, AnOlderProgramsTrimBecomesItsLevelMatch)
{
    const struct
    {
        const char* what;
        const char* presetName;
        const char* trim;
        const char* autoGain;
        float expectedTrim, expectedMatch;
    } cases[] = {
        {"the program's own trim", "Kick: deep lift", "-3.0", "0", 0.0f, -3.0f},
        {"a trim the user changed", "Kick: deep lift", "-2.5", "0", -2.5f, 0.0f},
        {"chosen with Auto Gain on", "Kick: deep lift", "0.0", "1", 0.0f, 0.0f},
        {"not a factory program", "Mine", "-3.0", "0", -3.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* version : {"3", "4"})
        {
            StateText s;
            s.version = version;
            // Every control the version holds, at its default.
            for (const auto& row : hesko::parameters::table)
                if (row.sinceVersion <= std::stoi(version) && !s.values.count(std::string(row.id)))
                    s.values[std::string(row.id)] = std::to_string(row.defaultValue);
            s.values["outputGain"] = c.trim;
            if (std::string(version) == "4")
                s.values["autoGain"] = c.autoGain;
            else if (std::string(c.autoGain) == "1")
                continue; // no Auto Gain before version 4
            s.rootExtra =
                std::string(R"( program="1" presetName=")") + c.presetName + R"(" presetEdited="0")";
            AmberslopeAudioProcessor processor;
            const auto block = wrap(s.xml());
            processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
            ASSERT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::none);
            EXPECT_EQ(plain(processor, "outputGain"), c.expectedTrim);
            EXPECT_EQ(plain(processor, "levelMatch"), c.expectedMatch);
            const auto heard = hesko::mapParameters(processor.getCurrentSetting()).outputGain;
            const auto saved = hesko::decibelsToGain(std::stof(c.trim));
            EXPECT_NEAR(heard, std::string(c.autoGain) == "1" ? 1.0 : saved, 1e-12) << "it sounds as it did";
        }
    }
}

// A version-5 state (a program's level match apart from the user's trim, Dual, B from the older
// fixture) loads back exactly and saves the same bytes under this version's number.
TEST(PluginState, AStateWithALevelMatchLoadsBackByteForByte)
{
    const auto saved = fixture("v5-level-match.state");
    AmberslopeAudioProcessor processor;
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::none);
    EXPECT_EQ(plain(processor, "levelMatch"), -3.0f);
    EXPECT_EQ(plain(processor, "outputGain"), -1.5f);
    EXPECT_EQ(plain(processor, "stereoMode"), 1.0f);
    EXPECT_EQ(plain(processor, "highBoost2"), 5.5f);
    EXPECT_EQ(processor.getCurrentProgram(), 1);
    juce::MemoryBlock resaved;
    processor.getStateInformation(resaved);
    EXPECT_EQ(resaved, hesko::test::asCurrentVersion(saved, 5)) << "saved back byte for byte";
}

} // namespace

namespace
{
// A version-6 state: the panel at a size between the menu's levels (137 %), which older versions could
// not hold, loads back exactly and saves the same bytes under this version's number.
TEST(PluginState, AStateWithAnyZoomLoadsBackByteForByte)
{
    const auto saved = fixture("v6-any-size.state");
    AmberslopeAudioProcessor processor;
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::none);
    EXPECT_EQ(processor.getEditorZoom(), 137);
    EXPECT_EQ(processor.getCurrentProgram(), 7);
    EXPECT_EQ(plain(processor, "highBoost"), 6.5f);
    EXPECT_EQ(plain(processor, "stereoMode"), 2.0f);
    EXPECT_EQ(plain(processor, "lowBoost2"), 3.0f);
    EXPECT_EQ(plain(processor, "mix"), 80.0f);
    EXPECT_TRUE(processor.getPresetMark().edited);
    juce::MemoryBlock resaved;
    processor.getStateInformation(resaved);
    EXPECT_EQ(resaved, hesko::test::asCurrentVersion(saved, 6)) << "saved back byte for byte";
}

// A state of this version with Quality at Auto loads back as it was and saves the same bytes.
TEST(PluginState, AStateWithAutoQualityLoadsBackByteForByte)
{
    const auto saved = fixture("v7-auto-quality.state");
    AmberslopeAudioProcessor processor;
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::none);
    EXPECT_EQ(plain(processor, "quality"), 2.0f);
    EXPECT_EQ(plain(processor, "lowBoost"), 5.0f);
    EXPECT_EQ(processor.getAnalyserMode(), -1) << "a state from before the analyser's mode was kept";
    processor.setAnalyserMode(3);
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(processor.getAnalyserMode(), -1) << "restored over a choice: the project chose none";
    juce::MemoryBlock resaved;
    processor.getStateInformation(resaved);
    EXPECT_EQ(resaved, saved) << "saved back byte for byte";
}

// A state that keeps the analyser's mode (the input's spectrum) loads with it and saves the same bytes.
TEST(PluginState, AStateWithTheAnalysersModeLoadsBackByteForByte)
{
    const auto saved = fixture("v7-analyser-mode.state");
    AmberslopeAudioProcessor processor;
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_EQ(processor.getLastStateRefusal(), hesko::state::Refusal::none);
    EXPECT_EQ(processor.getAnalyserMode(), 1);
    EXPECT_EQ(plain(processor, "quality"), 2.0f);
    juce::MemoryBlock resaved;
    processor.getStateInformation(resaved);
    EXPECT_EQ(resaved, saved) << "saved back byte for byte";
}
} // namespace
