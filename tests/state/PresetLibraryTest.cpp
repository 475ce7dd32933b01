// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/PresetLibrary.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"
#include "state/ParameterIds.h"
#include "state/UserDefaults.h"

#include "../SmallStack.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using hesko::presets::PresetLibrary;

class PresetFolder : public ::testing::Test
{
protected:
    PresetFolder() { root.createDirectory(); }
    ~PresetFolder() override
    {
        folder.setReadOnly(false, true);
        root.deleteRecursively();
    }

    // A setting unlike the defaults in every control.
    static hesko::PlainParameterValues someSetting()
    {
        auto values =
            hesko::presets::applyPreset(hesko::presets::factoryPresets()[3], hesko::presets::defaultValues());
        values[hesko::presets::indexOf(hesko::parameter_ids::inputGain)] = -7.5f;
        values[hesko::presets::indexOf(hesko::parameter_ids::quality)] = 1.0f;
        // Both settings, the mode and the listening controls travel in a preset.
        values[hesko::presets::indexOf(hesko::parameter_ids::stereoMode)] = 1.0f;
        values[hesko::presets::indexOf(hesko::parameter_ids::highAtten2)] = 6.5f;
        values[hesko::presets::indexOf(hesko::parameter_ids::autoGain)] = 1.0f;
        values[hesko::presets::indexOf(hesko::parameter_ids::mix)] = 80.0f;
        return values;
    }

    void write(const juce::String& name, const juce::String& text) const
    {
        folder.createDirectory();
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText(text));
    }

    AmberslopeAudioProcessor processor;
    juce::File root = juce::File::createTempFile("amberslope-presets");
    juce::File folder = root.getChildFile("Presets");
    PresetLibrary library{folder, hesko::state::parameterRanges()};
};

TEST_F(PresetFolder, SaveListRecallRenameAndDelete)
{
    EXPECT_TRUE(library.list().empty()) << "no folder yet is an empty list";
    ASSERT_TRUE(library.save("Snare: my crack", someSetting()).wasOk());
    ASSERT_TRUE(library.save("another", hesko::presets::defaultValues()).wasOk());

    auto entries = library.list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "another") << "by name, whatever the case";
    EXPECT_EQ(entries[1].name, "Snare: my crack");
    EXPECT_TRUE(entries[1].readable);
    const auto loaded = library.load(entries[1].file);
    ASSERT_TRUE(loaded.values.has_value()) << loaded.problem;
    EXPECT_EQ(*loaded.values, someSetting());

    // The file is the state's own document, without the instance's noise seeds.
    const auto text = entries[1].file.loadFileAsString();
    EXPECT_TRUE(text.contains("<HeskoParameters stateVersion=\"7\">"));
    EXPECT_FALSE(text.containsIgnoreCase("seed"));

    EXPECT_TRUE(library.save("Snare: my crack", hesko::presets::defaultValues()).failed()) << "not unasked";
    ASSERT_TRUE(library
                    .save("Snare: my crack", hesko::presets::defaultValues(),
                          hesko::presets::PresetLibrary::Existing::replace)
                    .wasOk())
        << "saved over";
    EXPECT_EQ(*library.load(entries[1].file).values, hesko::presets::defaultValues());

    ASSERT_TRUE(library.rename(entries[1], "Snare: tighter").wasOk());
    entries = library.list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "Snare: tighter");
    EXPECT_EQ(library.rename(entries[1], "another").getErrorMessage(),
              "A preset called \"another\" exists already.");

    ASSERT_TRUE(library.remove(entries[0]).wasOk());
    EXPECT_EQ(library.list().size(), 1u);
    EXPECT_FALSE(library.remove(entries[0]).wasOk()) << "gone already";
}

// A preset saved before the second setting existed (state version 3, as that version wrote it) loads
// with the second setting a copy of the first, Stereo, Auto Gain off and Mix 100 %: as it sounded.
TEST_F(PresetFolder, APresetFromBeforeTheStereoModesLoadsAsItSounded)
{
    write("old.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
          "<HeskoParameters stateVersion=\"3\">\n"
          "  <PARAM id=\"analogNoise\" value=\"0.0\"/>\n  <PARAM id=\"eqIn\" value=\"1.0\"/>\n"
          "  <PARAM id=\"highAtten\" value=\"2.5\"/>\n  <PARAM id=\"highAttenFrequency\" value=\"0.0\"/>\n"
          "  <PARAM id=\"highBandwidth\" value=\"3.0\"/>\n  <PARAM id=\"highBoost\" value=\"6.0\"/>\n"
          "  <PARAM id=\"highBoostFrequency\" value=\"5.0\"/>\n  <PARAM id=\"inputGain\" value=\"-2.0\"/>\n"
          "  <PARAM id=\"lowAtten\" value=\"1.5\"/>\n  <PARAM id=\"lowBoost\" value=\"4.0\"/>\n"
          "  <PARAM id=\"lowFrequency\" value=\"3.0\"/>\n  <PARAM id=\"outputGain\" value=\"-1.5\"/>\n"
          "  <PARAM id=\"quality\" value=\"1.0\"/>\n</HeskoParameters>\n");
    const auto entries = library.list();
    ASSERT_EQ(entries.size(), 1u);
    const auto loaded = library.load(entries[0].file);
    ASSERT_TRUE(loaded.values.has_value()) << loaded.problem;
    namespace ids = hesko::parameter_ids;
    using hesko::presets::indexOf;
    const auto& values = *loaded.values;
    EXPECT_EQ(values[indexOf(ids::lowBoost)], 4.0f);
    EXPECT_EQ(values[indexOf(ids::quality)], 1.0f);
    for (std::size_t i = 0; i < ids::firstSetting.size(); ++i)
        EXPECT_EQ(values[indexOf(ids::secondSetting[i])], values[indexOf(ids::firstSetting[i])])
            << ids::secondSetting[i];
    EXPECT_EQ(values[indexOf(ids::stereoMode)], 0.0f);
    EXPECT_EQ(values[indexOf(ids::autoGain)], 0.0f);
    EXPECT_EQ(values[indexOf(ids::mix)], 100.0f);
}

// A broken, foreign or newer file is listed, marked unreadable with its reason, and loads nothing.
TEST_F(PresetFolder, BadFilesAreListedAsUnreadableAndLoadNothing)
{
    ASSERT_TRUE(library.save("good", someSetting()).wasOk());
    const auto good = folder.getChildFile("good.xml").loadFileAsString();
    const auto withValue = [&good](const char* id, const char* value)
    {
        const auto from = good.indexOf(juce::String("id=\"") + id + "\"");
        const auto valueAt = good.indexOf(from, "value=\"") + 7;
        return good.substring(0, valueAt) + value + good.substring(good.indexOf(valueAt, "\""));
    };
    const struct
    {
        const char* name;
        juce::String text;
        const char* problem;
    } cases[] = {
        {"empty", "", "not an Amberslope preset, or damaged"},
        {"not XML", "just some words", "not an Amberslope preset, or damaged"},
        {"foreign", "<?xml version=\"1.0\"?><OtherPlugin><PARAM id=\"lowBoost\" value=\"1\"/></OtherPlugin>",
         "not an Amberslope preset, or damaged"},
        {"newer", good.replace("stateVersion=\"7\"", "stateVersion=\"8\""), "saved by a newer version"},
        {"out of range", withValue("lowBoost", "11"), "not an Amberslope preset, or damaged"},
        {"not a number", withValue("outputGain", "loud"), "not an Amberslope preset, or damaged"},
        {"cut short", good.substring(0, good.length() / 2), "not an Amberslope preset, or damaged"},
        {"a control missing",
         good.replace("<PARAM id=\"highAtten\" value=\"3.0\"/>", "")
             .replace("<PARAM id=\"highAtten\" value=\"3\"/>", ""),
         "not an Amberslope preset, or damaged"},
    };
    for (const auto& c : cases)
        write(juce::String(c.name) + ".xml", c.text);
    // Bytes no text editor writes: a zero byte, and a sequence that is not UTF-8.
    folder.getChildFile("binary.xml").replaceWithData("<HeskoParameters\0/>", 19);
    folder.getChildFile("not utf-8.xml").replaceWithData("<HeskoParameters a=\"\xc0\xaf\"/>", 25);

    const auto entries = library.list();
    ASSERT_EQ(entries.size(), std::size(cases) + 3);
    for (const auto& entry : entries)
    {
        SCOPED_TRACE(entry.name);
        if (entry.name == "good")
        {
            EXPECT_TRUE(entry.readable);
            continue;
        }
        EXPECT_FALSE(entry.readable);
        EXPECT_FALSE(library.load(entry.file).values.has_value());
        for (const auto& c : cases)
        {
            if (entry.name == c.name)
            {
                EXPECT_EQ(entry.problem, c.problem);
            }
        }
    }
}

// A preset file nested thousands of elements deep (under the size limit) is listed as unreadable on a
// small stack, as the panel's menu lists it, without the XML reader ever recursing through it.
TEST_F(PresetFolder, ADeeplyNestedFileIsListedAsUnreadableOnASmallStack)
{
    ASSERT_TRUE(library.save("good", someSetting()).wasOk());
    for (const std::size_t levels : {std::size_t{4000}, std::size_t{140000}})
        write("nested " + juce::String(static_cast<int>(levels)) + ".xml",
              juce::String(hesko::test::nestedDocument(levels)));
    std::vector<PresetLibrary::Entry> entries;
    bool loadedAny = false;
    hesko::test::runOnStackOf(std::size_t{1} << 20,
                              [&]
                              {
                                  entries = library.list();
                                  for (const auto& entry : entries)
                                      loadedAny = loadedAny || (entry.name.startsWith("nested") &&
                                                                library.load(entry.file).values.has_value());
                              });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(loadedAny);
    for (const auto& entry : entries)
    {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.readable, entry.name == "good");
        if (!entry.readable)
        {
            EXPECT_EQ(entry.problem, "not an Amberslope preset, or damaged");
        }
    }
}

// Any name a person types is kept as typed (characters some file systems refuse are escaped in the
// file's name); empty, over-long, hidden or control-character names are refused and write nothing.
TEST_F(PresetFolder, NamesAreKeptAsTypedOrRefusedWithoutWriting)
{
    const juce::String kept[] = {"Kick/Snare: 50% <more> | less?", "back\\slash \"quoted\" *",
                                 "%41 stays %41"};
    for (const auto& name : kept)
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(library.save(name, someSetting()).wasOk());
        bool listed = false;
        for (const auto& entry : library.list())
            listed =
                listed || (entry.name == name && entry.readable && entry.file.getParentDirectory() == folder);
        EXPECT_TRUE(listed);
    }
    for (const auto& entry : library.list())
        ASSERT_TRUE(library.remove(entry).wasOk());

    // Within 128 characters but past what a file name takes once escaped ("/" takes three bytes, "é" two),
    // and the factory presets' names in any case.
    const juce::String names[] = {"",
                                  "   ",
                                  ".hidden",
                                  juce::String::repeatedString("x", 129),
                                  "tab\there",
                                  juce::String("bell") + juce::String::charToString(7),
                                  juce::String::repeatedString("/", 80),
                                  juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 120),
                                  "Default",
                                  "vocal: AIR"};
    for (const auto& name : names)
    {
        SCOPED_TRACE(name.toStdString());
        const auto saved = library.save(name, someSetting());
        EXPECT_TRUE(saved.failed());
        EXPECT_FALSE(saved.getErrorMessage().isEmpty());
    }
    EXPECT_TRUE(library.list().empty());
    // The longest names that fit are kept.
    for (const auto& longest : {juce::String::repeatedString("/", 77), juce::String::repeatedString("x", 128),
                                juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 116)})
    {
        SCOPED_TRACE(longest.toStdString());
        EXPECT_TRUE(library.save(longest, someSetting()).wasOk());
    }
    for (const auto& entry : library.list())
        ASSERT_TRUE(library.remove(entry).wasOk());
    EXPECT_TRUE(library.save("  Trimmed  ", someSetting()).wasOk());
    EXPECT_EQ(library.list().front().name, "Trimmed");
}

// A preset of the same name in any case is replaced only when asked, by a save or a rename; without
// asking both stay as they were (a disk that tells case apart holds "foo" and "Foo" side by side).
TEST_F(PresetFolder, ASameNameInAnyCaseIsReplacedOnlyWhenAsked)
{
    using Existing = hesko::presets::PresetLibrary::Existing;
    auto first = someSetting(), second = someSetting();
    second[1] = 9.0f;
    ASSERT_TRUE(library.save("Foo", first).wasOk());
    EXPECT_TRUE(library.save("foo", second).failed());
    EXPECT_TRUE(library.save("Foo", second).failed());
    ASSERT_TRUE(folder.getChildFile("Foo.xml").copyFileTo(folder.getChildFile("foo.xml")));
    const auto foo = *library.find("foo");
    const auto rename =
        library.rename(foo.file.getFileName() == "foo.xml" ? foo : library.list().back(), "FOO");
    EXPECT_EQ(rename.getErrorMessage().contains("exists already"), true) << rename.getErrorMessage();
    EXPECT_EQ(library.list().size(), 2u) << "neither is lost";
    ASSERT_TRUE(folder.getChildFile("foo.xml").deleteFile());

    ASSERT_TRUE(library.save("FOO", second, Existing::replace).wasOk());
    ASSERT_EQ(library.list().size(), 1u);
    EXPECT_EQ(library.list().front().name, "FOO");
    EXPECT_EQ(library.load(library.list().front().file).values, second);

    ASSERT_TRUE(library.save("bar", first).wasOk());
    const auto bar = *library.find("bar");
    EXPECT_TRUE(library.rename(bar, "foo").failed());
    ASSERT_TRUE(library.rename(bar, "foo", Existing::replace).wasOk());
    ASSERT_EQ(library.list().size(), 1u);
    EXPECT_EQ(library.list().front().name, "foo");
    EXPECT_EQ(library.load(library.list().front().file).values, first);
    ASSERT_TRUE(library.rename(library.list().front(), "Foo").wasOk()) << "its own name in another case";
    EXPECT_EQ(library.list().front().name, "Foo");
}

// A name that begins with a sub-folder's path is that folder's preset, as the list names it: a save or a
// rename to it goes into the folder (after asking, over the one there), never beside the folder with the
// path in its file name. Where no such folder is, "/" is part of the name.
TEST_F(PresetFolder, ANameThatBeginsWithASubFolderGoesIntoIt)
{
    using Existing = PresetLibrary::Existing;
    auto first = someSetting(), second = someSetting();
    second[1] = 9.0f;
    const auto drums = folder.getChildFile("Drums");
    ASSERT_TRUE(drums.createDirectory().wasOk());
    ASSERT_TRUE(library.save("Drums/Kick A", first).wasOk());
    EXPECT_TRUE(drums.getChildFile("Kick A.xml").existsAsFile());
    ASSERT_TRUE(library.save("Snare", second).wasOk());

    const auto snare = *library.named("Snare");
    EXPECT_TRUE(library.rename(snare, "drums/kick a").failed()) << "not unasked";
    EXPECT_EQ(library.list().size(), 2u);
    ASSERT_TRUE(library.rename(snare, "Drums/Kick A", Existing::replace).wasOk());
    const auto entries = library.list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Drums/Kick A");
    EXPECT_EQ(entries[0].folders, juce::StringArray{"Drums"});
    EXPECT_EQ(library.load(entries[0].file).values, second) << "the renamed preset took its place";
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, false, "*.xml").isEmpty())
        << "nothing beside the folder";

    // A path only partly made of folders: the folders it names, then the rest as the name.
    ASSERT_TRUE(library.save("Drums/Toms/Floor", first).wasOk());
    EXPECT_TRUE(drums.getChildFile("Toms%2FFloor.xml").existsAsFile());
    EXPECT_TRUE(library.named("Drums/Toms/Floor").has_value());
    // No such folder, or a hidden one, or nothing (or a hidden file's name) after the folder: a name of
    // the presets folder's own, listed as typed, never a file the list would not show.
    ASSERT_TRUE(folder.getChildFile(".hidden").createDirectory().wasOk());
    for (const juce::String name : {"Kick/Snare: 50%", ".hidden/Kick", "Drums/", "Drums/.secret"})
    {
        SCOPED_TRACE(name.toStdString());
        const auto saved = library.save(name, first);
        if (name.startsWithChar('.'))
        {
            EXPECT_TRUE(saved.failed()) << "a leading dot";
            continue;
        }
        ASSERT_TRUE(saved.wasOk());
        const auto entry = library.named(name);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->file.getParentDirectory(), folder);
    }
}

// A folder holding more files than are listed says so: the list is cut, and the caller is told.
TEST_F(PresetFolder, AListCutAtItsBoundSaysSo)
{
    ASSERT_TRUE(folder.getChildFile("Sub").createDirectory().wasOk());
    for (const auto* name : {"a", "b", "c", "Sub/d", "Sub/e", "Sub/f"})
        ASSERT_TRUE(library.save(name, someSetting()).wasOk());
    for (const std::size_t most : {std::size_t{5}, std::size_t{6}})
    {
        const PresetLibrary bounded(folder, hesko::state::parameterRanges(), most);
        bool cut = false;
        EXPECT_EQ(bounded.list(&cut).size(), std::min<std::size_t>(most, 6));
        EXPECT_EQ(cut, most < 6) << most;
    }

    // A file the list left out is still never written over unasked, by a save or a rename.
    const PresetLibrary small(folder, hesko::state::parameterRanges(), 3);
    const auto leftOut = folder.getChildFile("Sub").getChildFile("f.xml");
    const auto before = leftOut.loadFileAsString();
    auto other = someSetting();
    other[1] = 9.0f;
    EXPECT_TRUE(small.save("Sub/f", other).failed());
    EXPECT_TRUE(small.rename(small.list().front(), "Sub/f").failed());
    EXPECT_EQ(leftOut.loadFileAsString(), before);
    EXPECT_EQ(library.list().size(), 6u) << "nothing lost";
}

// A folder that cannot be written to says so, and an earlier preset of that name stays as it was.
TEST_F(PresetFolder, AFolderThatCannotBeWrittenLosesNothingAndSaysWhy)
{
    ASSERT_TRUE(library.save("kept", someSetting()).wasOk());
    const auto before = folder.getChildFile("kept.xml").loadFileAsString();
    ASSERT_TRUE(folder.setReadOnly(true, false));
    if (access(folder.getFullPathName().toRawUTF8(), W_OK) == 0)
        GTEST_SKIP() << "this user writes into read-only folders (root)";
    const auto saved = library.save("kept", hesko::presets::defaultValues(),
                                    hesko::presets::PresetLibrary::Existing::replace);
    EXPECT_TRUE(saved.failed());
    EXPECT_TRUE(saved.getErrorMessage().startsWith("Could not save \"kept\": ")) << saved.getErrorMessage();
    EXPECT_TRUE(saved.getErrorMessage().contains(folder.getFullPathName()));
    EXPECT_EQ(folder.getChildFile("kept.xml").loadFileAsString(), before);
    EXPECT_TRUE(library.remove(library.list().front()).failed());
    EXPECT_TRUE(folder.getChildFile("kept.xml").existsAsFile());
}

// A disk that fills up halfway through the write (here: a file size limit, for any user, root too)
// leaves the earlier preset as it was and no stray file behind.
TEST_F(PresetFolder, AWriteThatFailsHalfwayKeepsTheEarlierPreset)
{
    ASSERT_TRUE(library.save("kept", someSetting()).wasOk());
    const auto before = folder.getChildFile("kept.xml").loadFileAsString();
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = original;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto saved = library.save("kept", hesko::presets::defaultValues(),
                                    hesko::presets::PresetLibrary::Existing::replace);
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(saved.failed());
    EXPECT_EQ(saved.getErrorMessage(), "Could not save \"kept\": writing to " + folder.getFullPathName() +
                                           " failed (is the disk full?).");
    EXPECT_EQ(folder.getChildFile("kept.xml").loadFileAsString(), before);
    EXPECT_EQ(folder.getNumberOfChildFiles(
                  juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
              1);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, ".*"), 0) << "no temporary file left";
}

// Where the presets' folder should be there is a file: nothing can be saved, for any user.
TEST_F(PresetFolder, AFileInThePlaceOfTheFolderIsReported)
{
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    const auto saved = library.save("anything", someSetting());
    EXPECT_TRUE(saved.failed());
    EXPECT_TRUE(saved.getErrorMessage().contains("cannot be created")) << saved.getErrorMessage();
    EXPECT_EQ(folder.loadFileAsString(), "not a folder");
}

TEST_F(PresetFolder, TheZoomDefaultIsRememberedAndNonsenseIgnored)
{
    const hesko::presets::UserDefaults defaults(root);
    EXPECT_EQ(defaults.readZoom(), 100) << "nothing stored";
    ASSERT_TRUE(defaults.writeZoom(150).wasOk());
    EXPECT_EQ(hesko::presets::UserDefaults(root).readZoom(), 150);
    EXPECT_TRUE(defaults.writeZoom(110).failed());
    EXPECT_EQ(defaults.readZoom(), 150);
    for (const char* text : {"<AmberslopeSettings zoom=\"110\"/>", "<AmberslopeSettings zoom=\"-150\"/>",
                             "<Other zoom=\"150\"/>", "garbage", "<AmberslopeSettings zoom=\"1e2\"/>"})
    {
        ASSERT_TRUE(defaults.getFile().replaceWithText(text));
        EXPECT_EQ(defaults.readZoom(), 100) << text;
    }
}
} // namespace
