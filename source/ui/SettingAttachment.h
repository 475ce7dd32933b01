// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/BoundControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// A control of the panel bound to its parameter, and for the frames' controls through the link to the
// other EQ setting's counterpart: a move the user makes goes to both (one gesture each, a drag as a
// whole); a change that comes from the parameter (automation, a recall, another setting shown) only
// moves the control. A linked knob keeps the difference between the settings (the counterpart moves
// by as much, clamped at its ends, and a move back undoes the clamp: a drag, or the next steps and
// typed values while nothing else moved either setting); a linked choice or switch takes the same
// position.
//
// A change made on the message thread shows at once. One made on the host's audio thread leaves
// nothing but the parameter's value: the panel's poll reads it a few dozen times a second, so that
// automation playing while the panel is open neither posts a message nor takes a lock of the panel's
// on that thread. Message thread only.
class SettingAttachment : private juce::AudioProcessorParameter::Listener
{
public:
    // `linked` is asked at the start of each user move.
    SettingAttachment(juce::RangedAudioParameter& shown, juce::RangedAudioParameter& counterpart,
                      std::function<bool()> linked);
    ~SettingAttachment() override;
    SettingAttachment(const SettingAttachment&) = delete;
    SettingAttachment& operator=(const SettingAttachment&) = delete;

    // A knob, a selector or a switch, whichever `control` is, bound until the attachment goes.
    static std::unique_ptr<SettingAttachment> forControl(juce::Component& control,
                                                         juce::RangedAudioParameter& shown,
                                                         juce::RangedAudioParameter& counterpart,
                                                         std::function<bool()> linked);
    // Each control shown as its parameter's row (panel_style::showRow) and bound to the parameter, which
    // has no counterpart; the attachments in the list's order.
    static std::vector<std::unique_ptr<SettingAttachment>> bindEach(const std::vector<BoundControl>& controls,
                                                                    juce::AudioProcessorValueTreeState& tree);

    // The parameter's value onto the control, when it differs from what the control shows of it.
    void refresh();

protected:
    // The parameter's value onto the control (plain units).
    virtual void show(float plain) = 0;
    void start();
    bool isShowingParameter() const noexcept { return showingParameter; }

    // The user's moves, in plain units.
    void beginMove();
    void moveTo(float plain);
    void endMove();
    void setByUser(float plain);

private:
    static float plainOf(const juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1(parameter.getValue());
    }
    // A knob's link keeps a difference; a choice's or a switch's takes the same position.
    bool keepsDifference() const;
    // The difference (counterpart − shown) a linked move keeps: the one an earlier move of this
    // control's had to cut short at the counterpart's end, while neither setting moved since, else the
    // settings' own.
    float differenceNow() const;
    // Where the counterpart goes when the shown control goes to `to`.
    float counterpartFor(float to, float difference) const;
    // After a linked move: whether the counterpart's end cut `difference` short, and where both stand.
    void remember(float difference);
    // The shown parameter to `plain`, inside a gesture already begun; nothing when it is there already.
    void setShown(float plain);

    // juce::AudioProcessorParameter::Listener: any thread.
    void parameterValueChanged(int, float) override;
    void parameterGestureChanged(int, bool) override {}

    juce::RangedAudioParameter& shown;
    juce::RangedAudioParameter& counterpart;
    // Asked of the thread that calls without a lock: JUCE's own check takes one.
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();
    std::function<bool()> linked;
    float moveDifference = 0.0f; // of the drag under way
    bool cutShort = false;
    float cutDifference = 0.0f, shownAfterCut = 0.0f, counterpartAfterCut = 0.0f;
    float lastShown = 0.0f;
    bool hasShown = false;
    bool showingParameter = false;
    bool counterpartMoving = false;
};
