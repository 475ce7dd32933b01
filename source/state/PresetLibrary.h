// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterMapping.h"
#include "state/StateValidation.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace hesko::presets
{

// A whole setting as PARAM entries (id, plain value) under `node`, ordered by ID as the parameters'
// own tree is saved: what a state's compare setting and a preset file hold.
void writeSetting(juce::ValueTree& node, const PlainParameterValues& values);
// The PARAM values under a checked `node`, in host order.
PlainParameterValues readSetting(const juce::ValueTree& node);

// The user's presets: one file per preset in a folder, each the same XML document a saved state is
// (without noise seeds, compare setting or zoom), read under the same checks. Message thread.
class PresetLibrary
{
public:
    // `parameters`: the ranges a preset's values must respect, in host order. `mostFiles`: see list().
    PresetLibrary(juce::File folder, std::vector<state::ParameterRange> parameters,
                  std::size_t mostFiles = defaultMostFiles);

    // Where Amberslope keeps the user's data: $AMBERSLOPE_DATA_DIR when set (portable installs and
    // tests), else the platform's application data folder/Hesko/Amberslope.
    static juce::File userDataFolder();
    // The presets' folder within it.
    static juce::File presetFolder(const juce::File& dataFolder);

    struct Entry
    {
        juce::String name;
        juce::File file;
        bool readable = false;
        juce::String problem; // why it cannot be recalled, when it cannot
        // The sub-folders it lies in, outermost first (none for the presets folder itself); its name
        // then carries them: "Drums/Kick: big".
        juce::StringArray folders;
    };
    // Sub-folders are listed down to this depth, and at most `mostFiles` files in all (ten thousand
    // unless a test says otherwise): a folder is the user's, but it may hold anything.
    static constexpr int deepestFolder = 4;
    static constexpr std::size_t defaultMostFiles = 10000;
    // Every preset file in the folder and its sub-folders (not hidden ones, nor links to folders), by
    // name regardless of case; unreadable ones too. Reads no file that is not a regular one, nor more
    // than a document's largest size of any. `cut`, when given, tells whether files were left out.
    std::vector<Entry> list(bool* cut = nullptr) const;
    std::size_t getMostFiles() const noexcept { return mostFiles; }
    // The name the list gives the preset `file` (its folders within the presets folder, then its name
    // with the characters a file name cannot hold put back), wherever it lies.
    juce::String listedName(const juce::File& file) const;
    // The listed preset whose name is `name` in any case, if there is one.
    std::optional<Entry> find(const juce::String& name) const;
    // The listed preset whose name is exactly `name`, if there is one.
    std::optional<Entry> named(const juce::String& name) const;

    struct Loaded
    {
        std::optional<PlainParameterValues> values;
        juce::String problem;
    };
    Loaded load(const juce::File& file) const;

    // All or nothing: on failure the folder holds what it held before, and the result says why. A
    // preset of the same name in any case is replaced only when asked to (the user said so). A name
    // that begins with an existing sub-folder's path ("Drums/Kick A" while "Drums" exists) goes into
    // that folder, where the list names its presets so; any other "/" is part of the name.
    enum class Existing
    {
        keep,
        replace,
    };
    juce::Result save(const juce::String& name, const PlainParameterValues& values,
                      Existing existing = Existing::keep) const;
    juce::Result rename(const Entry& entry, const juce::String& newName,
                        Existing existing = Existing::keep) const;
    juce::Result remove(const Entry& entry) const;

    // The name as a preset may carry it (trimmed), or an error saying what is wrong with it: empty,
    // too long in characters or, once written as a file name, in bytes; control characters; a leading
    // dot; a factory preset's name in any case.
    static juce::Result checkName(const juce::String& name);
    // The longest file name, in bytes, a preset's may take: file systems take 255, and the temporary
    // file a save writes first adds a dot, "_temp", eight hex digits and the suffix.
    static constexpr int largestFileNameBytes = 255 - 18;

    const juce::File& getFolder() const noexcept { return folder; }
    static constexpr const char* fileSuffix = ".xml";

private:
    juce::File fileFor(const juce::String& name) const;

    juce::File folder;
    std::vector<state::ParameterRange> parameters;
    std::size_t mostFiles;
};

} // namespace hesko::presets
