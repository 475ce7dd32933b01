// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/UndoHistory.h"

// A limit of 0 becomes 1, so push always keeps the newest step.
UndoHistory::UndoHistory(std::function<State()> captureState, std::function<void(const State&)> applyState,
                         std::size_t maximumSteps)
    : capture(std::move(captureState)), apply(std::move(applyState)), limit(std::max<std::size_t>(maximumSteps, 1))
{
}

UndoHistory::~UndoHistory()
{
    // Cancelled first so a queued closeOpenStep cannot run on a destroyed history.
    cancelPendingUpdate();
    for (auto* parameter : watched)
        parameter->removeListener(this);
}

void UndoHistory::watch(const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // Duplicates are skipped, so each parameter is listened to once and removed once in the
    // destructor.
    for (auto* parameter : parameters)
        if (!watched.contains(parameter))
        {
            parameter->addListener(this);
            watched.add(parameter);
        }
}

void UndoHistory::parameterGestureChanged(int index, bool starting)
{
    // A host's automation never starts a gesture of the plug-in's; a host's own thread is not the panel.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    // While busy, perform or undo/redo is moving parameters itself, so their gestures are not new
    // steps.
    if (busy || messages == nullptr || !messages->isThisTheMessageThread())
        return;
    if (starting)
    {
        // Only the first of overlapping gestures captures the before state. Its name is that of
        // the last watched parameter with a matching index.
        if (!open)
        {
            juce::String name;
            for (auto* parameter : watched)
                if (parameter->getParameterIndex() == index)
                    name = parameter->getName(64);
            open = OpenStep{capture(), name, 0};
            // canUndo is now true, because of the open step.
            changed();
        }
        ++open->gestures;
        return;
    }
    // The close is deferred: begin A, end A (queued), begin B, end B makes one step, because open
    // is still set when B begins.
    if (open && --open->gestures <= 0)
    {
        open->gestures = 0;
        // Gestures that follow in this turn of the loop (a linked move's second setting) join the step.
        triggerAsyncUpdate();
    }
}

void UndoHistory::closeOpenStep()
{
    cancelPendingUpdate();
    // A gesture begun after the update was queued keeps the step open.
    if (!open || open->gestures > 0)
        return;
    auto step = Step{std::move(open->before), capture(), std::move(open->name)};
    open.reset();
    // A move ending where it began makes no step, but onChange still fires because the open step
    // is gone.
    if (!(step.before == step.after))
        push(std::move(step));
    changed();
}

void UndoHistory::perform(const juce::String& name, const std::function<void()>& action)
{
    // A command that runs while a state is put back is part of putting it back.
    if (busy)
        return action();
    if (open)
    {
        // Forcing the count to zero closes a step even mid-drag. That gesture's later end then
        // finds no open step and does nothing.
        open->gestures = 0;
        closeOpenStep();
    }
    auto before = capture();
    {
        const juce::ScopedValueSetter<bool> performing(busy, true);
        action();
    }
    auto after = capture();
    if (!(before == after))
        push({std::move(before), std::move(after), name});
    changed();
}

void UndoHistory::push(Step step)
{
    done.push_back(std::move(step));
    // The oldest steps go first.
    while (done.size() > limit)
        done.pop_front();
    // Any new step discards what could be redone.
    undone.clear();
}

bool UndoHistory::undo()
{
    // Closing the open move first lets this undo revert it.
    if (open)
    {
        open->gestures = 0;
        closeOpenStep();
    }
    if (done.empty())
        return false;
    auto step = std::move(done.back());
    done.pop_back();
    {
        const juce::ScopedValueSetter<bool> putting(busy, true);
        apply(step.before);
    }
    undone.push_back(std::move(step));
    changed();
    return true;
}

bool UndoHistory::redo()
{
    // Refused while a move is open, matching canRedo.
    if (open || undone.empty())
        return false;
    auto step = std::move(undone.back());
    undone.pop_back();
    {
        const juce::ScopedValueSetter<bool> putting(busy, true);
        apply(step.after);
    }
    done.push_back(std::move(step));
    changed();
    return true;
}

juce::String UndoHistory::undoName() const
{
    // Undo would close and revert the open move, so its name comes first.
    if (open)
        return open->name;
    return done.empty() ? juce::String() : done.back().name;
}

juce::String UndoHistory::redoName() const
{
    return undone.empty() || open ? juce::String() : undone.back().name;
}

void UndoHistory::changed()
{
    if (onChange)
        onChange();
}
