// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/PresetBar.h"

#include "ui/PanelHost.h"
#include "ui/StripButton.h"

PresetBar::PresetBar(PanelHost& hostToUse, hesko::presets::PresetLibrary& libraryToUse,
                     NoticeLine& noticesToUse, UndoHistory& historyToUse)
    : host(hostToUse), library(libraryToUse), notices(noticesToUse), history(historyToUse)
{
    setComponentID("presetBar");
    // The preset button starts with no text; the `refresh()` call at the end of the constructor
    // fills it with the current preset's name.
    styleStripButton(previousButton, "<", "Previous preset");
    styleStripButton(presetButton, {}, "Preset");
    styleStripButton(nextButton, ">", "Next preset");
    previousButton.setComponentID("previousPresetButton");
    presetButton.setComponentID("presetButton");
    nextButton.setComponentID("nextPresetButton");
    // `step` wraps around at both ends, so "<" on the first factory program lands on the last
    // readable user preset.
    previousButton.onClick = [this] { step(-1); };
    nextButton.onClick = [this] { step(1); };
    // The menu is built afresh on each click, so it lists the library and the current mark as they
    // are at that moment.
    presetButton.onClick = [this]
    { menu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&presetButton)); };
    // The focus order runs 1, 2, 3 from left to right, matching the buttons' places in the strip.
    int order = 1;
    for (auto* button : {&previousButton, &presetButton, &nextButton})
    {
        button->setWantsKeyboardFocus(true);
        button->setExplicitFocusOrder(order++);
        addAndMakeVisible(*button);
    }
    refresh();
}

void PresetBar::resized()
{
    // In the strip: "<" and ">" 26 wide either side of the name, 2 apart.
    auto area = getLocalBounds();
    // For a bar 200 wide: previous covers 0–26, next covers 174–200, and the name gets 28–172 once
    // reduced by 2 on each side.
    previousButton.setBounds(area.removeFromLeft(26));
    nextButton.setBounds(area.removeFromRight(26));
    presetButton.setBounds(area.reduced(2, 0));
}

juce::String PresetBar::displayText() const
{
    // For example "Warm Bus (edited)" while the mark carries unsaved edits.
    const auto mark = host.presetMark();
    return mark.name + (mark.edited ? " (edited)" : "");
}

void PresetBar::refresh()
{
    presetButton.setButtonText(displayText());
}

juce::PopupMenu PresetBar::menu()
{
    juce::PopupMenu menu;
    // The menu is shown asynchronously, so its actions can run after the bar is gone; each action
    // checks this pointer before touching the bar.
    const auto safe = juce::Component::SafePointer(this);
    const auto mark = host.presetMark();
    menu.addSectionHeader("Factory");
    // A factory item is ticked only when the mark is not a user preset, the index is the host's
    // current program and the mark's name equals that program's name.
    for (int program = 0; program < host.programCount(); ++program)
        menu.addItem(host.programName(program), true,
                     !mark.user && program == host.currentProgram() && mark.name == host.programName(program),
                     [safe, program]
                     {
                         if (safe != nullptr)
                             safe->recallProgram(program);
                     });
    menu.addSectionHeader("User");
    bool cut = false;
    // `cut` comes back true when the library listed fewer files than the folder holds; it is
    // reported at the foot of the User section.
    const auto entries = library.list(&cut);
    // Both flags are set while `folderMenu` walks the entries. They must be final before the Save,
    // Rename and Delete items are added, which is why those items come after the call at 313.
    bool currentIsUserPreset = false, currentIsInAFolder = false;
    // The presets folder's own presets, then each sub-folder as a sub-menu, as deep as they go. A folder
    // of more presets than a screen shows is cut into sub-menus of consecutive names.
    std::function<juce::PopupMenu(const juce::StringArray&)> folderMenu = [&](const juce::StringArray& path)
    {
        std::vector<std::pair<juce::String, juce::PopupMenu::Item>> presets;
        const auto add =
            [&presets](const juce::String& shown, bool enabled, bool ticked, std::function<void()> action)
        {
            juce::PopupMenu::Item item(shown);
            item.setEnabled(enabled).setTicked(ticked).setAction(std::move(action));
            presets.emplace_back(shown, std::move(item));
        };
        juce::StringArray subFolders;
        for (const auto& entry : entries)
        {
            // An entry belongs under `path` only if its folder list starts with every element of
            // `path`.
            const auto depth = path.size();
            bool within = entry.folders.size() >= depth;
            for (int i = 0; within && i < depth; ++i)
                within = entry.folders[i] == path[i];
            if (!within)
                continue;
            // An entry deeper than this level only contributes the name of its next folder;
            // `addIfNotAlreadyThere` keeps one sub-menu per folder.
            if (entry.folders.size() > depth)
            {
                subFolders.addIfNotAlreadyThere(entry.folders[depth]);
                continue;
            }
            // Inside a folder the item shows the part after the last "/", so "Drums/Kick 001"
            // reads "Kick 001"; at the root the whole name is shown.
            const auto leaf = entry.name.fromLastOccurrenceOf("/", false, false);
            const auto shownName = depth == 0 ? entry.name : leaf;
            if (!entry.readable)
            {
                // An unreadable file stays visible but greyed out, with the library's reason and
                // an empty action.
                add(shownName + " (unreadable: " + entry.problem + ")", false, false, [] {});
                continue;
            }
            // The match is on the full name, so a same-named leaf in another folder is not ticked.
            const bool current = mark.user && entry.name == mark.name;
            currentIsUserPreset = currentIsUserPreset || current;
            currentIsInAFolder = currentIsInAFolder || (current && depth > 0);
            add(shownName, true, current,
                [safe, name = entry.name]
                {
                    if (safe != nullptr)
                        safe->notices.show(safe->recallUserPreset(name), {});
                });
        }
        // Presets [first, end) into `into`: as they are when they fit one menu, else as sub-menus of
        // consecutive names ("Kick 001 – Kick 040"), themselves grouped again while too many.
        std::function<void(juce::PopupMenu&, std::size_t, std::size_t)> group =
            [&](juce::PopupMenu& into, std::size_t first, std::size_t end)
        {
            if (end - first <= presetsPerMenu)
            {
                for (auto i = first; i < end; ++i)
                    into.addItem(std::move(presets[i].second));
                return;
            }
            // `size` grows by factors of 40 until there are at most 40 chunks. With 100 presets:
            // size 40 gives 3 chunks of 40, 40 and 20. With 2000: 50 chunks is too many, so size
            // becomes 1600, giving 2 chunks that are each split again into chunks of 40.
            std::size_t size = presetsPerMenu;
            while ((end - first + size - 1) / size > presetsPerMenu)
                size *= presetsPerMenu;
            for (auto from = first; from < end; from += size)
            {
                const auto to = std::min(end, from + size);
                // The tick must be read before `group(sub, ...)` moves the items out of `presets`;
                // a ticked chunk leads the eye down to the current preset.
                bool ticked = false;
                for (auto i = from; i < to; ++i)
                    ticked = ticked || presets[i].second.isTicked;
                juce::PopupMenu sub;
                // The label is the first and last shown names of the chunk in list order, joined
                // by an en dash.
                const auto label =
                    presets[from].first + juce::String::fromUTF8(" \u2013 ") + presets[to - 1].first;
                group(sub, from, to);
                into.addSubMenu(label, sub, true, nullptr, ticked);
            }
        };
        juce::PopupMenu items;
        // The folder's own presets come first, then its sub-folders below them.
        group(items, 0, presets.size());
        // Natural sort puts "Folder 2" before "Folder 10".
        subFolders.sortNatural();
        for (const auto& sub : subFolders)
        {
            auto subPath = path;
            subPath.add(sub);
            // Each sub-folder rescans every entry with the longer path, to any depth.
            items.addSubMenu(sub, folderMenu(subPath));
        }
        return items;
    };
    // The root level is copied item by item into the menu rather than added as a sub-menu, so the
    // User presets sit directly under their header.
    const auto userItems = folderMenu({});
    for (juce::PopupMenu::MenuItemIterator it(userItems); it.next();)
        menu.addItem(it.getItem());
    // `entries` includes unreadable files, so this placeholder appears only when nothing at all
    // was listed.
    if (entries.empty())
        menu.addItem("(none saved yet)", false, false, [] {});
    if (cut)
        menu.addItem("(more than " + juce::String(library.getMostFiles()) +
                         " files in the presets folder: the rest are not listed)",
                     false, false, [] {});
    menu.addSeparator();
    // Save needs the mark to be a listed, readable user preset. A factory name or a missing file
    // leaves it disabled.
    menu.addItem("Save \"" + mark.name + "\"", currentIsUserPreset, false,
                 [safe]
                 {
                     if (safe != nullptr)
                         safe->save();
                 });
    menu.addItem("Save as...",
                 [safe]
                 {
                     if (safe != nullptr)
                         safe->saveAs();
                 });
    // Renaming is disabled for a preset inside a sub-folder.
    menu.addItem("Rename \"" + mark.name + "\"...", currentIsUserPreset && !currentIsInAFolder, false,
                 [safe]
                 {
                     if (safe != nullptr)
                         safe->renameCurrent();
                 });
    menu.addItem("Delete \"" + mark.name + "\"...", currentIsUserPreset, false,
                 [safe]
                 {
                     if (safe != nullptr)
                         safe->deleteCurrent();
                 });
    return menu;
}

void PresetBar::saveAs()
{
    // A user preset's own name is offered (saving over it asks first); a factory name is not a choice.
    const auto mark = host.presetMark();
    dialogs->askForName(
        *getTopLevelComponent(), "Save preset", mark.user ? mark.name : juce::String(),
        [safe = juce::Component::SafePointer(this)](const juce::String& name)
        {
            if (safe == nullptr)
                return;
            // The typed name is checked before any lookup, and a bad name ends the command with
            // the check's message.
            if (const auto valid = hesko::presets::PresetLibrary::checkName(name); valid.failed())
                return safe->notices.show(valid, {});
            // The replace question quotes `existing->name`, the library's own spelling, which may
            // differ from what was typed.
            const auto existing = safe->library.find(name);
            // With no preset of that name, saving uses the default `Existing::keep`.
            if (!existing)
                return (void)safe->saveUserPreset(name);
            safe->dialogs->confirm(
                *safe->getTopLevelComponent(), "Replace preset",
                "A preset called \"" + existing->name +
                    "\" exists already. Replace it with the current setting?",
                "Replace",
                [safe, name]
                {
                    if (safe != nullptr)
                        safe->saveUserPreset(name, Existing::replace);
                },
                [safe, kept = existing->name]
                {
                    if (safe != nullptr)
                        safe->cancelled("Nothing saved; \"" + kept + "\" is as it was");
                });
        },
        [safe = juce::Component::SafePointer(this)]
        {
            if (safe != nullptr)
                safe->cancelled("Nothing saved");
        });
}

// Nothing happens, not even a notice, if the mark is a factory program or its file has left the
// library.
void PresetBar::save()
{
    const auto mark = host.presetMark();
    if (mark.user && library.named(mark.name))
        saveUserPreset(mark.name, Existing::replace);
}

void PresetBar::renameCurrent()
{
    const auto mark = host.presetMark();
    if (!mark.user)
        return;
    dialogs->askForName(
        *getTopLevelComponent(), "Rename preset", mark.name,
        [safe = juce::Component::SafePointer(this), from = mark.name](const juce::String& name)
        {
            if (safe == nullptr)
                return;
            if (const auto valid = hesko::presets::PresetLibrary::checkName(name); valid.failed())
                return safe->notices.show(valid, {});
            const auto existing = safe->library.find(name);
            // A rename onto the preset's own name goes through without asking to replace.
            if (!existing || existing->name == from)
                return (void)safe->renameUserPreset(from, name);
            safe->dialogs->confirm(
                *safe->getTopLevelComponent(), "Replace preset",
                "A preset called \"" + existing->name + "\" exists already. Replace it with \"" + from +
                    "\"?",
                "Replace",
                [safe, from, name]
                {
                    if (safe != nullptr)
                        safe->renameUserPreset(from, name, Existing::replace);
                },
                [safe]
                {
                    if (safe != nullptr)
                        safe->cancelled("Nothing renamed");
                });
        },
        [safe = juce::Component::SafePointer(this)]
        {
            if (safe != nullptr)
                safe->cancelled("Nothing renamed");
        });
}

void PresetBar::deleteCurrent()
{
    const auto mark = host.presetMark();
    if (!mark.user)
        return;
    // Both answers carry the name as it was when asked, not the mark at answer time.
    dialogs->confirm(
        *getTopLevelComponent(), "Delete preset",
        "Delete the preset \"" + mark.name + "\"? This cannot be undone.", "Delete",
        [safe = juce::Component::SafePointer(this), name = mark.name]
        {
            if (safe != nullptr)
                safe->deleteUserPreset(name);
        },
        [safe = juce::Component::SafePointer(this), name = mark.name]
        {
            if (safe != nullptr)
                safe->cancelled("Nothing deleted; \"" + name + "\" is kept");
        });
}

// An ok result with text: the notice line reports that nothing changed.
void PresetBar::cancelled(const juce::String& what)
{
    notices.show(juce::Result::ok(), what);
}

void PresetBar::step(int direction)
{
    // Factory programs by index, then the readable user presets by name.
    const auto mark = host.presetMark();
    juce::StringArray userNames;
    for (const auto& entry : library.list())
        if (entry.readable)
            userNames.add(entry.name);
    const int programs = host.programCount();
    const int count = programs + userNames.size();
    // A user mark whose name is not among the readable presets yields -1, so stepping falls back
    // to the host's current program index.
    const int user = mark.user ? userNames.indexOf(mark.name) : -1;
    const int at = user >= 0 ? programs + user : host.currentProgram();
    // The double modulo keeps the result in [0, count). With 3 programs and 2 user presets, -1
    // from program 0 gives ((−1 % 5) + 5) % 5 = 4, which is the second user preset.
    const int next = ((at + direction) % count + count) % count;
    if (next < programs)
        recallProgram(next);
    else
        notices.show(recallUserPreset(userNames[next - programs]), {});
    refresh();
}

void PresetBar::recallAsStep(const juce::String& name, const std::function<void()>& recall)
{
    // The mark is read before `perform`, since the recall replaces it; only the earlier mark knows
    // whether edits were lost.
    const auto before = host.presetMark();
    history.perform("Preset \"" + name + "\"", recall);
    refresh();
    if (before.edited)
        notices.show(juce::Result::ok(),
                     juce::String::fromUTF8("Edits to ") + before.name +
                         juce::String::fromUTF8(" replaced \u2014 Undo brings them back"));
    else
        notices.clear(); // an earlier recall's notice of replaced edits is not true of this one
}

void PresetBar::recallProgram(int index)
{
    recallAsStep(host.programName(index), [this, index] { host.selectProgram(index); });
}

juce::Result PresetBar::recallUserPreset(const juce::String& name)
{
    // The preset is looked up by name and then loaded. Either failure returns a message without
    // recording an Undo step.
    const auto entry = library.named(name);
    if (!entry)
        return juce::Result::fail("There is no preset called \"" + name + "\".");
    const auto loaded = library.load(entry->file);
    if (!loaded.values)
        return juce::Result::fail("\"" + name + "\" was not loaded: " + loaded.problem + ".");
    recallAsStep(name, [this, &loaded, &name] { host.recallSetting(*loaded.values, name); });
    return juce::Result::ok();
}

juce::Result PresetBar::saveUserPreset(const juce::String& name, Existing existing)
{
    const auto saved = library.save(name, host.currentSetting(), existing);
    if (saved.wasOk())
        // The setting now is that preset, unedited.
        host.recallSetting(host.currentSetting(), name.trim());
    // The notice is given both the result and the success text; the trimmed name is used, as the
    // library stores it.
    notices.show(saved, "Saved \"" + name.trim() + "\"");
    refresh();
    return saved;
}

juce::Result PresetBar::renameUserPreset(const juce::String& name, const juce::String& newName,
                                         Existing existing)
{
    const auto entry = library.named(name);
    auto renamed = entry ? library.rename(*entry, newName, existing)
                         : juce::Result::fail("There is no preset called \"" + name + "\".");
    const auto mark = host.presetMark();
    // Only when the renamed preset is the one on the panel is the mark moved to the new name.
    // Because `recallSetting` clears the edited flag, the flag is set again if it was set before.
    if (renamed.wasOk() && mark.user && mark.name == name)
    {
        host.recallSetting(host.currentSetting(), newName.trim());
        if (mark.edited)
            host.markPresetEdited();
    }
    notices.show(renamed, "Renamed \"" + name + "\" to \"" + newName.trim() + "\"");
    refresh();
    return renamed;
}

juce::Result PresetBar::deleteUserPreset(const juce::String& name)
{
    // The panel's mark is left as it was, so the deleted preset's name still shows until another
    // preset is recalled; Save is then disabled because the entry is no longer listed.
    const auto entry = library.named(name);
    const auto removed =
        entry ? library.remove(*entry) : juce::Result::fail("There is no preset called \"" + name + "\".");
    notices.show(removed, "Deleted \"" + name + "\"");
    refresh();
    return removed;
}
