// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "plugin/PluginProcessor.h"
#include "../AudioTestSupport.h"
#include "state/FactoryPresets.h"
#include "state/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
class ProcessorShell : public ::testing::Test
{
protected:
    AmberslopeAudioProcessor processor;
};

TEST_F(ProcessorShell, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    // Each row gives a matching or mismatched input/output pair and whether isBusesLayoutSupported
    // must accept it; only mono-to-mono and stereo-to-stereo rows expect true.
    const struct
    {
        const char* name;
        Set input;
        Set output;
        bool accepted;
    } cases[] = {
        {"stereo", Set::stereo(), Set::stereo(), true},
        {"mono", Set::mono(), Set::mono(), true},
        {"mono in, stereo out", Set::mono(), Set::stereo(), false},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false},
        {"5.1", Set::create5point1(), Set::create5point1(), false},
        {"LCR", Set::createLCR(), Set::createLCR(), false},
        {"disabled buses", Set::disabled(), Set::disabled(), false},
        {"disabled input", Set::disabled(), Set::stereo(), false},
    };
    for (const auto& c : cases)
    {
        // The layout holds exactly one input and one output bus, the same count the processor
        // declares, so only the channel sets decide the answer.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.accepted) << c.name;
    }
}

TEST_F(ProcessorShell, DeclaresStereoInputAndOutputBuses)
{
    // getBusCount(true) counts input buses and getBusCount(false) output buses; the ASSERTs stop
    // the test before getBus(…, 0) would be called on a missing bus.
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor.getBus(false, 0)->isEnabled());
}

// Program 0 puts the EQ controls at their defaults; the others are the factory presets. A program sets
// the EQ controls it stores in both settings and leaves Input, Quality, Analog Noise, Stereo Mode, Auto
// Gain and Mix as the user has them.
TEST_F(ProcessorShell, ProgramsAreTheFactoryPresetsAndSetOnlyTheEqControls)
{
    const auto& presets = hesko::presets::factoryPresets();
    // Program 0 is "Default", so program p maps to presets[p - 1]; for example, program 5 is
    // presets[4], which the final check relies on.
    ASSERT_EQ(processor.getNumPrograms(), 1 + static_cast<int>(presets.size()));
    EXPECT_EQ(processor.getProgramName(0), "Default");
    // Indices outside 0 to getNumPrograms() - 1 return an empty name rather than failing.
    EXPECT_EQ(processor.getProgramName(-1), "");
    EXPECT_EQ(processor.getProgramName(processor.getNumPrograms()), "");
    juce::StringArray names;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        const auto name = processor.getProgramName(i);
        // Hosts quote the names in their own files (the LV2 manifest among them).
        EXPECT_FALSE(name.isEmpty() || name.containsAnyOf("\"\\<>\n")) << name;
        EXPECT_FALSE(names.contains(name)) << "twice: " << name;
        names.add(name);
    }
    for (const auto& preset : presets)
        EXPECT_GT(juce::String(preset.intent).length(), 10) << preset.name << " says what it is for";

    namespace ids = hesko::parameter_ids;
    const auto plain = [this](const char* id)
    { return processor.parameters.getRawParameterValue(id)->load(); };
    // Every control a program must leave alone gets a non-default value here, so a program that
    // reset it would show up below; outputGain -1.5 must also survive.
    hesko::test::setPlain(processor, ids::quality, 1.0f);
    hesko::test::setPlain(processor, ids::inputGain, -4.0f);
    hesko::test::setPlain(processor, ids::analogNoise, 1.0f);
    hesko::test::setPlain(processor, ids::eqIn, 0.0f);
    hesko::test::setPlain(processor, ids::stereoMode, 2.0f);
    hesko::test::setPlain(processor, ids::autoGain, 1.0f);
    hesko::test::setPlain(processor, ids::mix, 35.0f);
    hesko::test::setPlain(processor, ids::outputGain, -1.5f);
    // lowBoost2 and eqIn2 belong to the second setting, and every program must overwrite them with
    // the first setting's values.
    hesko::test::setPlain(processor, ids::lowBoost2, 9.0f);
    hesko::test::setPlain(processor, ids::eqIn2, 0.0f);
    // Counting down means Default is recalled last, after the presets have moved the controls, so
    // its check proves it really resets them.
    for (int program = processor.getNumPrograms() - 1; program >= 0; --program)
    {
        SCOPED_TRACE(processor.getProgramName(program).toStdString());
        processor.setCurrentProgram(program);
        EXPECT_EQ(processor.getCurrentProgram(), program);
        // For a preset, the expectation is that preset applied over defaultValues(), so the full
        // first setting can be compared index by index through indexOf.
        const auto expected =
            program == 0 ? hesko::presets::defaultValues()
                         : hesko::presets::applyPreset(presets[static_cast<std::size_t>(program - 1)],
                                                       hesko::presets::defaultValues());
        for (const auto* id : ids::firstSetting)
            EXPECT_EQ(plain(id), expected[hesko::presets::indexOf(id)]) << id;
        EXPECT_EQ(plain(ids::outputGain), -1.5f) << "the user's trim stays theirs";
        EXPECT_EQ(plain(ids::levelMatch), expected[hesko::presets::indexOf(ids::levelMatch)]);
        // secondSetting and firstSetting pair up by index, so the loop uses firstSetting's size
        // for both arrays.
        for (std::size_t i = 0; i < ids::firstSetting.size(); ++i)
            EXPECT_EQ(plain(ids::secondSetting[i]), plain(ids::firstSetting[i])) << ids::secondSetting[i];
        EXPECT_EQ(plain(ids::stereoMode), 2.0f);
        EXPECT_EQ(plain(ids::autoGain), 1.0f);
        EXPECT_EQ(plain(ids::mix), 35.0f);
        EXPECT_EQ(plain(ids::quality), 1.0f);
        EXPECT_EQ(plain(ids::inputGain), -4.0f);
        EXPECT_EQ(plain(ids::analogNoise), 1.0f);
        // Each recall names the recalled program in the preset mark and clears its edited flag.
        EXPECT_EQ(processor.getPresetMark().name, processor.getProgramName(program));
        EXPECT_FALSE(processor.getPresetMark().edited);
    }

    // A program brings its level match, whether Auto Gain is on or off (with it on, the match is not
    // heard: Auto Gain matches the level).
    hesko::test::setPlain(processor, ids::autoGain, 0.0f);
    // Starts at 1, skipping Default, because each preset is checked against its own stored level
    // match.
    for (int program = 1; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram(program);
        EXPECT_EQ(plain(ids::levelMatch),
                  presets[static_cast<std::size_t>(program - 1)].valueOf(hesko::parameters::levelMatch))
            << processor.getProgramName(program);
        EXPECT_EQ(plain(ids::outputGain), -1.5f);
    }

    // Out of range, or a rename: nothing changes.
    processor.setCurrentProgram(5);
    hesko::test::setPlain(processor, ids::lowBoost, 3.0f);
    processor.setCurrentProgram(processor.getNumPrograms());
    processor.setCurrentProgram(-1);
    processor.changeProgramName(5, "Renamed");
    EXPECT_EQ(processor.getCurrentProgram(), 5);
    EXPECT_EQ(plain(ids::lowBoost), 3.0f);
    EXPECT_EQ(processor.getProgramName(5), presets[4].name);
}

// Any control moved after a recall marks the preset edited; a recall clears the mark.
TEST_F(ProcessorShell, AMovedControlMarksThePresetEdited)
{
    // Any preset would do here; 3 is simply one that exists.
    processor.setCurrentProgram(3);
    EXPECT_FALSE(processor.getPresetMark().edited);
    hesko::test::setPlain(processor, hesko::parameter_ids::highAtten, 4.0f);
    EXPECT_TRUE(processor.getPresetMark().edited);
    // Recalling the current program again re-applies it, so the edited mark clears even though the
    // program number does not change.
    processor.setCurrentProgram(3);
    EXPECT_FALSE(processor.getPresetMark().edited) << "the same program again restores it";
    hesko::test::setPlain(processor, hesko::parameter_ids::inputGain, 2.0f);
    EXPECT_TRUE(processor.getPresetMark().edited) << "any control counts";
}

// A and B are two complete settings; switching swaps them (preset marks included), copying makes the
// other the same as the active one.
TEST_F(ProcessorShell, CompareSwitchesBetweenTwoCompleteSettings)
{
    namespace ids = hesko::parameter_ids;
    // The A setting is captured before any switch, and settings compare with ==, so whole settings
    // can be checked for equality.
    const auto a = processor.getCurrentSetting();
    EXPECT_FALSE(processor.isComparingB());
    EXPECT_EQ(processor.getOtherCompareSetting(), a) << "B starts as A";

    // B becomes active while still equal to A; the program recall and the two control moves that
    // follow change only B.
    processor.switchCompare();
    EXPECT_TRUE(processor.isComparingB());
    processor.setCurrentProgram(7);
    hesko::test::setPlain(processor, ids::quality, 1.0f);
    hesko::test::setPlain(processor, ids::inputGain, 5.0f);
    const auto b = processor.getCurrentSetting();
    ASSERT_NE(a, b);

    processor.switchCompare();
    EXPECT_FALSE(processor.isComparingB());
    EXPECT_EQ(processor.getCurrentSetting(), a);
    EXPECT_EQ(processor.getOtherCompareSetting(), b);
    // A was never touched on this fresh processor, so it still carries the Default mark.
    EXPECT_EQ(processor.getPresetMark().name, "Default");
    EXPECT_FALSE(processor.getPresetMark().edited);

    processor.switchCompare();
    EXPECT_EQ(processor.getCurrentSetting(), b);
    EXPECT_EQ(processor.getPresetMark().name, processor.getProgramName(7));
    EXPECT_TRUE(processor.getPresetMark().edited) << "B was edited after its preset";

    // The copy overwrites the inactive A with the active B, so after switching back to A both the
    // current and the other setting equal b.
    processor.copyToOtherCompareSetting();
    processor.switchCompare();
    EXPECT_EQ(processor.getCurrentSetting(), b) << "A is now a copy of B";
    EXPECT_EQ(processor.getOtherCompareSetting(), b);
}

TEST_F(ProcessorShell, GivesTheFixedAnswersToTheHost)
{
    EXPECT_EQ(processor.getName(), "Amberslope");
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_FALSE(processor.isDspBypassed());
}

TEST_F(ProcessorShell, FreshStateTreeCarriesItsTypeAndVersion)
{
    EXPECT_EQ(processor.parameters.state.getType().toString(), "HeskoParameters");
    EXPECT_TRUE(processor.parameters.state.getProperty("stateVersion").isInt());
    EXPECT_EQ(static_cast<int>(processor.parameters.state.getProperty("stateVersion")),
              hesko::state::currentStateVersion);
    // No undo manager is attached to the parameter tree, so parameter changes are not recorded for
    // undo.
    EXPECT_EQ(processor.parameters.undoManager, nullptr);
}

TEST_F(ProcessorShell, InstancesDrawDistinctNonZeroSeeds)
{
    AmberslopeAudioProcessor other;
    // Both channel seeds must be nonzero and differ from each other, and a second instance must
    // draw a different left seed.
    EXPECT_NE(processor.getLeftNoiseSeed(), 0u);
    EXPECT_NE(processor.getRightNoiseSeed(), 0u);
    EXPECT_NE(processor.getLeftNoiseSeed(), processor.getRightNoiseSeed());
    EXPECT_NE(processor.getLeftNoiseSeed(), other.getLeftNoiseSeed());
}

// The panel opens at 1120 x 700 and the host's corner resizes it in proportion, from 75 % up.
TEST_F(ProcessorShell, EditorResizesInProportion)
{
    // The unique_ptr owns the editor and deletes it when the test body ends, while the fixture's
    // processor still exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1120);
    EXPECT_EQ(editor->getHeight(), 700);
    EXPECT_TRUE(editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1120.0 / 700.0);
    // 840 and 525 are 75 % of 1120 and 700, the smallest size the constrainer allows.
    EXPECT_EQ(constrainer->getMinimumWidth(), 840);
    EXPECT_EQ(constrainer->getMinimumHeight(), 525);
    // A drag of the corner to any size keeps the proportions.
    editor->setBoundsConstrained({0, 0, 1500, 700});
    EXPECT_NEAR(static_cast<double>(editor->getWidth()) / editor->getHeight(), 1.6, 0.01);
    EXPECT_GT(editor->getWidth(), 1120);
    // 300 × 200 is below the minimum, so the width is clamped to 840.
    editor->setBoundsConstrained({0, 0, 300, 200});
    EXPECT_EQ(editor->getWidth(), 840);
}
} // namespace
