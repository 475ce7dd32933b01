// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/PanelHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The panel's Undo and Redo. Each step holds the whole setting before and after what the user did on
// the panel, so a step puts back everything at once, whatever happened in between.
// - A move of a control is one step: the panel's controls move parameters inside gestures, and
//   gestures that overlap (a linked move) or follow one another in one turn of the message loop make
//   one step; a drag is one gesture.
// - A command (a preset recalled, A/B switched or copied, LINK, which setting the frames show) is one
//   step, whatever it moves.
// - The host's automation is never recorded: it comes without the panel's gestures, and anything off
//   the message thread is ignored.
// Message thread only.
class UndoHistory final : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    // The panel's state: the plug-in's setting and session, and which setting the frames show.
    struct State
    {
        PanelHost::Snapshot setting;
        bool showsSecond = false;
        bool operator==(const State&) const = default;
    };
    static constexpr std::size_t defaultLimit = 200;

    // `capture` reads the state now; `apply` puts one back.
    UndoHistory(std::function<State()> capture, std::function<void(const State&)> apply,
                std::size_t limit = defaultLimit);
    ~UndoHistory() override;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // The parameters whose gestures are the panel's moves (watched until the history goes).
    void watch(const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // `action` (a command of the panel's) as one step called `name`.
    void perform(const juce::String& name, const std::function<void()>& action);

    bool undo();
    bool redo();
    bool canUndo() const noexcept { return !done.empty() || open.has_value(); }
    bool canRedo() const noexcept { return !undone.empty() && !open.has_value(); }
    // What the next Undo or Redo puts back ("Low Boost", "Preset \"Bright\""); empty when nothing.
    juce::String undoName() const;
    juce::String redoName() const;

    // After every change of what Undo or Redo would do.
    std::function<void()> onChange;

private:
    struct Step
    {
        State before, after;
        juce::String name;
    };
    struct OpenStep
    {
        State before;
        juce::String name;
        int gestures = 0;
    };

    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int index, bool starting) override;
    void handleAsyncUpdate() override { closeOpenStep(); }
    void closeOpenStep();
    void push(Step step);
    void changed();

    std::function<State()> capture;
    std::function<void(const State&)> apply;
    std::size_t limit;
    std::deque<Step> done;
    std::vector<Step> undone;
    std::optional<OpenStep> open;
    bool busy = false; // performing a command or putting a state back: its own moves are not steps
    juce::Array<juce::AudioProcessorParameter*> watched;
};
