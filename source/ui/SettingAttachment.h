// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// One of the frames' controls bound to the EQ setting the panel shows, and through the link to the
// other setting's counterpart: a move the user makes goes to both (one gesture each, a drag as a
// whole); a change that comes from the parameter (automation, a recall, another setting shown) only
// moves the control. A linked knob keeps the difference between the settings (the counterpart moves
// by as much, clamped at its ends, and a drag back undoes the clamp); a linked choice or switch takes
// the same position. Message thread only.
class SettingAttachment
{
public:
    // `linked` is asked at the start of each user move.
    SettingAttachment(juce::RangedAudioParameter& shown, juce::RangedAudioParameter& counterpart,
                      std::function<bool()> linked);
    virtual ~SettingAttachment() = default;
    SettingAttachment(const SettingAttachment&) = delete;
    SettingAttachment& operator=(const SettingAttachment&) = delete;

    // A knob, a selector or a switch, bound until the attachment goes.
    static std::unique_ptr<SettingAttachment> forSlider(juce::RangedAudioParameter& shown,
                                                        juce::RangedAudioParameter& counterpart,
                                                        std::function<bool()> linked, juce::Slider& knob);
    static std::unique_ptr<SettingAttachment> forComboBox(juce::RangedAudioParameter& shown,
                                                          juce::RangedAudioParameter& counterpart,
                                                          std::function<bool()> linked, juce::ComboBox& box);
    static std::unique_ptr<SettingAttachment> forButton(juce::RangedAudioParameter& shown,
                                                        juce::RangedAudioParameter& counterpart,
                                                        std::function<bool()> linked, juce::Button& button);

protected:
    // The parameter's value onto the control (plain units).
    virtual void show(float plain) = 0;
    void start() { attachment.sendInitialUpdate(); }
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
    // Where the counterpart goes when the shown control moves from `from` to `to`, the counterpart
    // having been at `counterpartFrom`.
    float counterpartFor(float from, float to, float counterpartFrom) const;

    juce::RangedAudioParameter& shown;
    juce::RangedAudioParameter& counterpart;
    std::function<bool()> linked;
    float shownAtStart = 0.0f, counterpartAtStart = 0.0f; // of the drag under way
    bool showingParameter = false;
    bool counterpartMoving = false;
    juce::ParameterAttachment attachment;
};
