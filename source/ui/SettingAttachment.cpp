// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/SettingAttachment.h"

SettingAttachment::SettingAttachment(juce::RangedAudioParameter& shownParameter,
                                     juce::RangedAudioParameter& other, std::function<bool()> isLinked)
    : shown(shownParameter), counterpart(other), linked(std::move(isLinked)),
      attachment(shownParameter,
                 [this](float plain)
                 {
                     const juce::ScopedValueSetter<bool> fromParameter(showingParameter, true);
                     show(plain);
                 })
{
}

float SettingAttachment::counterpartFor(float from, float to, float counterpartFrom) const
{
    if (shown.isDiscrete() || shown.isBoolean())
        return to;
    const auto& range = counterpart.getNormalisableRange();
    return range.snapToLegalValue(juce::jlimit(range.start, range.end, counterpartFrom + (to - from)));
}

void SettingAttachment::beginMove()
{
    shownAtStart = plainOf(shown);
    counterpartAtStart = plainOf(counterpart);
    attachment.beginGesture();
    counterpartMoving = linked();
    if (counterpartMoving)
        counterpart.beginChangeGesture();
}

void SettingAttachment::moveTo(float plain)
{
    attachment.setValueAsPartOfGesture(plain);
    if (counterpartMoving)
        counterpart.setValueNotifyingHost(
            counterpart.convertTo0to1(counterpartFor(shownAtStart, plain, counterpartAtStart)));
}

void SettingAttachment::endMove()
{
    attachment.endGesture();
    if (counterpartMoving)
        counterpart.endChangeGesture();
    counterpartMoving = false;
}

void SettingAttachment::setByUser(float plain)
{
    const float from = plainOf(shown);
    attachment.setValueAsCompleteGesture(plain);
    if (!linked())
        return;
    const float value = counterpart.convertTo0to1(counterpartFor(from, plain, plainOf(counterpart)));
    if (value == counterpart.getValue())
        return;
    counterpart.beginChangeGesture();
    counterpart.setValueNotifyingHost(value);
    counterpart.endChangeGesture();
}

namespace
{
class SliderAttachment final : public SettingAttachment, private juce::Slider::Listener
{
public:
    SliderAttachment(juce::RangedAudioParameter& shown, juce::RangedAudioParameter& other,
                     std::function<bool()> isLinked, juce::Slider& knob)
        : SettingAttachment(shown, other, std::move(isLinked)), slider(knob)
    {
        const auto& range = shown.getNormalisableRange();
        juce::NormalisableRange<double> knobRange(range.start, range.end, range.interval, range.skew,
                                                  range.symmetricSkew);
        slider.setNormalisableRange(knobRange);
        start();
        slider.addListener(this);
    }
    ~SliderAttachment() override { slider.removeListener(this); }

private:
    void show(float plain) override { slider.setValue(plain, juce::sendNotificationSync); }
    void sliderValueChanged(juce::Slider*) override
    {
        if (isShowingParameter())
            return;
        const auto plain = static_cast<float>(slider.getValue());
        if (dragging)
            moveTo(plain);
        else
            setByUser(plain);
    }
    void sliderDragStarted(juce::Slider*) override
    {
        dragging = true;
        beginMove();
    }
    void sliderDragEnded(juce::Slider*) override
    {
        endMove();
        dragging = false;
    }

    juce::Slider& slider;
    bool dragging = false;
};

class ComboBoxAttachment final : public SettingAttachment, private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment(juce::RangedAudioParameter& shown, juce::RangedAudioParameter& other,
                       std::function<bool()> isLinked, juce::ComboBox& selector)
        : SettingAttachment(shown, other, std::move(isLinked)), box(selector)
    {
        start();
        box.addListener(this);
    }
    ~ComboBoxAttachment() override { box.removeListener(this); }

private:
    // A choice's plain value is its position.
    void show(float plain) override
    {
        box.setSelectedItemIndex(juce::roundToInt(plain), juce::sendNotificationSync);
    }
    void comboBoxChanged(juce::ComboBox*) override
    {
        if (!isShowingParameter() && box.getSelectedItemIndex() >= 0)
            setByUser(static_cast<float>(box.getSelectedItemIndex()));
    }

    juce::ComboBox& box;
};

class ButtonAttachment final : public SettingAttachment, private juce::Button::Listener
{
public:
    ButtonAttachment(juce::RangedAudioParameter& shown, juce::RangedAudioParameter& other,
                     std::function<bool()> isLinked, juce::Button& toggle)
        : SettingAttachment(shown, other, std::move(isLinked)), button(toggle)
    {
        start();
        button.addListener(this);
    }
    ~ButtonAttachment() override { button.removeListener(this); }

private:
    void show(float plain) override { button.setToggleState(plain >= 0.5f, juce::sendNotificationSync); }
    void buttonClicked(juce::Button*) override
    {
        if (!isShowingParameter())
            setByUser(button.getToggleState() ? 1.0f : 0.0f);
    }

    juce::Button& button;
};
} // namespace

std::unique_ptr<SettingAttachment> SettingAttachment::forSlider(juce::RangedAudioParameter& shown,
                                                                juce::RangedAudioParameter& counterpart,
                                                                std::function<bool()> linked,
                                                                juce::Slider& knob)
{
    return std::make_unique<SliderAttachment>(shown, counterpart, std::move(linked), knob);
}

std::unique_ptr<SettingAttachment> SettingAttachment::forComboBox(juce::RangedAudioParameter& shown,
                                                                  juce::RangedAudioParameter& counterpart,
                                                                  std::function<bool()> linked,
                                                                  juce::ComboBox& box)
{
    return std::make_unique<ComboBoxAttachment>(shown, counterpart, std::move(linked), box);
}

std::unique_ptr<SettingAttachment> SettingAttachment::forButton(juce::RangedAudioParameter& shown,
                                                                juce::RangedAudioParameter& counterpart,
                                                                std::function<bool()> linked,
                                                                juce::Button& button)
{
    return std::make_unique<ButtonAttachment>(shown, counterpart, std::move(linked), button);
}
