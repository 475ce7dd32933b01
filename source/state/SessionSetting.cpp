// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/SessionSetting.h"

#include "state/FactoryPresets.h"
#include "state/PresetLibrary.h"
#include "state/StateValidation.h"

namespace hesko::state
{
// `name` and `user` are read under the lock. `edited` is atomic and read with relaxed order, so it
// may be set without the lock.
SessionSetting::Mark SessionSetting::getMark() const
{
    const std::lock_guard guard(lock);
    return {name, edited.load(std::memory_order_relaxed), user};
}

// Only the name and its origin change; the edited flag is left as it is.
void SessionSetting::recalling(const juce::String& newName, bool fromUser)
{
    const std::lock_guard guard(lock);
    name = newName;
    user = fromUser;
}

// All fields are taken under one lock, so the snapshot is never half of one state and half of
// another.
SessionSetting::Snapshot SessionSetting::snapshot() const
{
    const std::lock_guard guard(lock);
    return {
        {name, edited.load(std::memory_order_relaxed), user}, getProgram(), comparingB, other, isLinked()};
}

void SessionSetting::restore(const Snapshot& snapshot)
{
    const std::lock_guard guard(lock);
    name = snapshot.mark.name;
    user = snapshot.mark.user;
    edited.store(snapshot.mark.edited, std::memory_order_relaxed);
    setProgram(snapshot.program);
    comparingB = snapshot.comparingB;
    other = snapshot.other;
    setLinked(snapshot.linked);
}

bool SessionSetting::isComparingB() const
{
    const std::lock_guard guard(lock);
    return comparingB;
}

// The playing values and their mark become the other slot, and the former other slot is returned
// for the caller to apply. Only its name and user are taken over here; `edited` is not.
SessionSetting::Slot SessionSetting::swap(const PlainParameterValues& playing)
{
    const std::lock_guard guard(lock);
    auto target = other;
    other = {playing, {name, edited.load(std::memory_order_relaxed), user}};
    comparingB = !comparingB;
    name = target.mark.name;
    user = target.mark.user;
    return target;
}

// B becomes a copy of what plays, without switching sides.
void SessionSetting::copyToOther(const PlainParameterValues& playing)
{
    const std::lock_guard guard(lock);
    other = {playing, {name, edited.load(std::memory_order_relaxed), user}};
}

PlainParameterValues SessionSetting::getOtherValues() const
{
    const std::lock_guard guard(lock);
    return other.values;
}

void SessionSetting::writeTo(juce::ValueTree& state) const
{
    state.setProperty(keys::program, getProgram(), nullptr);
    // Zoom is written only when nonzero and the analyser mode only when 0 or more, so a missing
    // key means "never chosen". readFrom's defaults, 0 and -1, read it back that way.
    if (const int percent = getZoom(); percent != 0)
        state.setProperty(keys::editorZoom, percent, nullptr);
    if (const int mode = getAnalyserMode(); mode >= 0)
        state.setProperty(keys::analyserMode, mode, nullptr);
    const std::lock_guard guard(lock);
    state.setProperty(keys::presetName, name, nullptr);
    state.setProperty(keys::presetEdited, edited.load(std::memory_order_relaxed) ? 1 : 0, nullptr);
    state.setProperty(keys::settingsLinked, isLinked() ? 1 : 0, nullptr);
    juce::ValueTree compare(keys::compare);
    compare.setProperty(keys::active, comparingB ? "B" : "A", nullptr);
    juce::ValueTree setting(keys::setting);
    setting.setProperty(keys::presetName, other.mark.name, nullptr);
    setting.setProperty(keys::presetEdited, other.mark.edited ? 1 : 0, nullptr);
    presets::writeSetting(setting, other.values);
    compare.appendChild(setting, nullptr);
    state.appendChild(compare, nullptr);
}

void SessionSetting::readFrom(juce::ValueTree& state, const PlainParameterValues& values)
{
    const bool named = state.hasProperty(keys::presetName);
    // Without a saved name the slot is "Default", and counts as edited whenever its program
    // controls differ from the default values.
    Slot active{values,
                {named ? state.getProperty(keys::presetName).toString() : juce::String("Default"),
                 named ? static_cast<int>(state.getProperty(keys::presetEdited, 0)) == 1
                       : !presets::sameProgramControls(values, presets::defaultValues()),
                 false}};
    // A project names its preset only: a factory program's name is taken as the program's.
    active.mark.user = !presets::isFactoryName(active.mark.name);
    // Without a compare child, B starts as a copy of A.
    Slot inactive = active;
    bool onB = false;
    if (const auto compare = state.getChildWithName(keys::compare); compare.isValid())
    {
        const auto setting = compare.getChild(0);
        inactive = {presets::readSetting(setting),
                    {setting.getProperty(keys::presetName, "").toString(),
                     static_cast<int>(setting.getProperty(keys::presetEdited, 0)) == 1, false}};
        inactive.mark.user = !presets::isFactoryName(inactive.mark.name);
        onB = compare.getProperty(keys::active).toString() == "B";
        // The compare child and the properties removed below are taken out of `state`, so what
        // remains holds none of them.
        state.removeChild(compare, nullptr);
    }
    const int percent = static_cast<int>(state.getProperty(keys::editorZoom, 0));
    const int analyser = static_cast<int>(state.getProperty(keys::analyserMode, -1));
    const int index = static_cast<int>(state.getProperty(keys::program, 0));
    // Before the second setting existed both were one: linked.
    setLinked(static_cast<int>(state.getProperty(keys::settingsLinked, 1)) == 1);
    for (const auto* key : {keys::program, keys::presetName, keys::presetEdited, keys::editorZoom,
                            keys::settingsLinked, keys::analyserMode})
        state.removeProperty(key, nullptr);

    {
        const std::lock_guard guard(lock);
        other = inactive;
        comparingB = onB;
        name = active.mark.name;
        user = active.mark.user;
    }
    setEdited(active.mark.edited);
    setProgram(index);
    // A zoom of 0 leaves the current zoom as it is.
    if (percent != 0)
        setZoom(percent);
    // A project that never chose shows the output, whatever this instance showed before.
    setAnalyserMode(analyser);
}
} // namespace hesko::state
