// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "state/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// A small field that opens over a control to type its value in, as a host's value field takes it
// ("+3 dB", "12k", "60 Hz", "6,25", "−3.5"). Return applies the value; Escape, or leaving the field
// without Return, closes it and changes nothing. Text that is no value for the control (past either end
// of its range, or between a switch's positions, too) leaves the value as it was and says what the
// control takes on a line under the field. Message thread.
class ValueEntry : public juce::Component, private juce::Timer
{
public:
    // Receives the typed value as the parameter's plain value, once per Return that the text passes.
    using Apply = std::function<void(float plain)>;

    // `row` must outlive the entry (the parameter table's rows do).
    ValueEntry(const hesko::parameters::Parameter& row, float currentPlain, Apply apply);
    ~ValueEntry() override;

    // After the entry closed (applied, cancelled or left); it is hidden and out of its parent by then, and
    // may be deleted later, though not from inside this call.
    std::function<void()> onClose;

    // What Return does: the value applied and the entry closed, or the text refused and its reason shown.
    bool commit();
    // What Escape and leaving the field do.
    void cancel();
    bool isOpen() const noexcept { return open; }

    juce::TextEditor& getField() noexcept { return field; }
    // The line under the field: empty, or why the text was refused.
    juce::String getMessage() const { return message.getText(); }

    // How the panel names the control in the field and its messages: its read-out word where that word
    // names it alone ("Output", "Mix"), otherwise the name hosts list ("Low Boost", "High Boost 2").
    static juce::String controlName(const hesko::parameters::Parameter& row);
    // Why a text was refused: "Output takes a number from −12 to 12 (dB)".
    static juce::String refusal(const hesko::parameters::Parameter& row);
    // The item of a control's pop-up menu that opens the entry.
    static juce::String menuItemText();

    // Opens an entry over `control`, in the control's parent and drawn through the control's transform,
    // with the keyboard focus; `slot` owns it until the next one opens there (an entry still open in
    // `slot` is cancelled first). The control must have a parent.
    static ValueEntry& openOver(std::unique_ptr<ValueEntry>& slot, juce::Component& control,
                                const hesko::parameters::Parameter& row, float currentPlain, Apply apply);

    // An Apply that sets `parameter` as one complete gesture: begin, the value, end.
    static Apply asGestureOn(juce::RangedAudioParameter& parameter);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void close();
    void timerCallback() override;

    const hesko::parameters::Parameter& row;
    Apply apply;
    juce::TextEditor field;
    juce::Label message;
    bool open = true;
    // While the window system settles after the menu that opened it: the ticks left, and the control.
    int keysWanted = 0;
    juce::Component::SafePointer<juce::Component> over;
};
