// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/PresetLibrary.h"
#include "ui/NoticeLine.h"
#include "ui/PresetDialogs.h"
#include "ui/UndoHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PanelHost;

// The presets in the strip: previous, the current preset's name (a menu of the factory programs, the
// user's presets and the commands), next. Every command asks what it needs before it touches a file
// and says how it went on the notice line. A recall is one step of the panel's Undo; one over unsaved
// edits says so, since Undo brings them back. Message thread.
class PresetBar : public juce::Component
{
public:
    PresetBar(PanelHost& host, hesko::presets::PresetLibrary& library, NoticeLine& notices,
              UndoHistory& history);

    // The factory programs, the user's presets (unreadable files greyed out, with the reason) and the
    // save, rename and delete commands.
    juce::PopupMenu menu();
    // A folder's presets in one menu at most: more go into sub-menus of this many consecutive names.
    static constexpr std::size_t presetsPerMenu = 40;
    // Previous/next through the factory programs, then the user's readable presets, round.
    void step(int direction);
    juce::Result recallUserPreset(const juce::String& name);
    // A factory program by its index.
    void recallProgram(int index);
    // The menu's commands: each asks what it needs (a name; whether to replace a preset of that name in
    // any case; whether to delete) before it touches a file.
    void saveAs();
    // Over the current user preset, at once (it is the user's own: nothing else is lost).
    void save();
    void renameCurrent();
    void deleteCurrent();
    // What they do once answered.
    using Existing = hesko::presets::PresetLibrary::Existing;
    juce::Result saveUserPreset(const juce::String& name, Existing existing = Existing::keep);
    juce::Result renameUserPreset(const juce::String& name, const juce::String& newName,
                                  Existing existing = Existing::keep);
    juce::Result deleteUserPreset(const juce::String& name);
    // Who asks the user: windows over the panel unless replaced.
    void setDialogs(std::unique_ptr<PresetDialogs> replacement) { dialogs = std::move(replacement); }

    // What the preset button shows, "edited" mark included; the button brought up to date.
    juce::String displayText() const;
    void refresh();

    void resized() override;

    juce::TextButton previousButton, presetButton, nextButton;

private:
    // A question answered with Cancel: nothing changed, and the notice line says so.
    void cancelled(const juce::String& what);
    // `recall` as one step of Undo, saying so when it replaced edits.
    void recallAsStep(const juce::String& name, const std::function<void()>& recall);

    PanelHost& host;
    hesko::presets::PresetLibrary& library;
    NoticeLine& notices;
    UndoHistory& history;
    std::unique_ptr<PresetDialogs> dialogs = PresetDialogs::windows();
};
