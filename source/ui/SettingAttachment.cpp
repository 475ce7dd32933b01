// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/SettingAttachment.h"

#include <cmath>

#include "state/ParameterTable.h"
#include "ui/PanelStyle.h"

#include <algorithm>
#include <vector>

namespace
{
// Every bound control's poll, on one timer of the message thread while any control is bound.
class PanelPoll final : private juce::Timer
{
public:
    // How often the panel reads what the host's audio thread set: often enough to follow automation.
    static constexpr int intervalMilliseconds = 25;

    // Starts the shared timer only for the first binding; later ones join the poll already
    // running.
    void add(SettingAttachment& attachment)
    {
        attachments.push_back(&attachment);
        if (!isTimerRunning())
            startTimer(intervalMilliseconds);
    }
    // std::erase drops every entry for this attachment, and the timer stops once no control is
    // bound.
    void remove(SettingAttachment& attachment)
    {
        std::erase(attachments, &attachment);
        if (attachments.empty())
            stopTimer();
    }

private:
    // Refreshes each control bound when the tick began. One that was unbound during the pass is
    // skipped, and one bound during it waits for the next tick.
    void timerCallback() override
    {
        // A control's refresh can rebind others (a selector that changes which setting is shown).
        const auto now = attachments;
        for (auto* attachment : now)
            if (std::find(attachments.begin(), attachments.end(), attachment) != attachments.end())
                attachment->refresh();
    }

    // The pointers are not owned; each attachment takes itself out in its destructor, so none is
    // left dangling here.
    std::vector<SettingAttachment*> attachments;
};
} // namespace

// Nothing is listened to or polled yet. Each derived constructor calls start() once its control is
// set, because refresh reaches the derived show(), which a base constructor cannot dispatch to.
SettingAttachment::SettingAttachment(juce::RangedAudioParameter& shownParameter,
                                     juce::RangedAudioParameter& other, std::function<bool()> isLinked)
    : shown(shownParameter), counterpart(other), linked(std::move(isLinked))
{
}

SettingAttachment::~SettingAttachment()
{
    shown.removeListener(this);
    juce::SharedResourcePointer<PanelPoll>()->remove(*this);
}

// Refreshes first so the control shows the parameter's value before any change from the parameter
// or the poll can arrive.
void SettingAttachment::start()
{
    refresh();
    shown.addListener(this);
    juce::SharedResourcePointer<PanelPoll>()->add(*this);
}

// Does nothing while the plain value equals the one last shown. During show() the flag makes the
// control's synchronous change callback return early, so showing a value is never written back.
// For example, automation sets 3 dB, slider.setValue fires sliderValueChanged, and
// isShowingParameter() makes it return.
void SettingAttachment::refresh()
{
    const float plain = plainOf(shown);
    if (hasShown && plain == lastShown)
        return;
    lastShown = plain;
    hasShown = true;
    const juce::ScopedValueSetter<bool> fromParameter(showingParameter, true);
    show(plain);
}

// May run on the audio thread. Only on the message thread is the value shown at once; otherwise
// the poll shows it within 25 ms.
void SettingAttachment::parameterValueChanged(int, float)
{
    // Off the message thread the poll shows it: nothing here may post, lock or allocate.
    if (juce::Thread::getCurrentThreadId() == messageThread)
        refresh();
}

// Tells the host only when the normalised value really differs, so setting an equal value sends
// nothing.
void SettingAttachment::setShown(float plain)
{
    const float normalised = shown.convertTo0to1(plain);
    if (normalised != shown.getValue())
        shown.setValueNotifyingHost(normalised);
}

// Only continuous parameters keep an offset to their counterpart; a discrete or boolean
// counterpart is given the same value.
bool SettingAttachment::keepsDifference() const
{
    return !(shown.isDiscrete() || shown.isBoolean());
}

// Returns the difference intended before clamping while neither value has moved since. With a
// range of −12 to 12, shown 0 and counterpart 4, moving shown to 10 clamps the counterpart to 12.
// The difference stays 4, so moving back to 0 puts the counterpart at 4 again, not 2.
float SettingAttachment::differenceNow() const
{
    const float shownNow = plainOf(shown), counterpartNow = plainOf(counterpart);
    if (cutShort && shownNow == shownAfterCut && counterpartNow == counterpartAfterCut)
        return cutDifference;
    return counterpartNow - shownNow;
}

// Adds the difference, clamps it into the counterpart's range and snaps it to a legal step.
float SettingAttachment::counterpartFor(float to, float difference) const
{
    if (!keepsDifference())
        return to;
    const auto& range = counterpart.getNormalisableRange();
    return range.snapToLegalValue(juce::jlimit(range.start, range.end, to + difference));
}

// Counts the pair as cut short only when the actual gap misses the intended one by more than 1e-4,
// which allows for float rounding.
void SettingAttachment::remember(float difference)
{
    const float shownNow = plainOf(shown), counterpartNow = plainOf(counterpart);
    cutShort = keepsDifference() && std::abs((counterpartNow - shownNow) - difference) > 1e-4f;
    cutDifference = difference;
    shownAfterCut = shownNow;
    counterpartAfterCut = counterpartNow;
}

// Whether the counterpart follows, and by how much, is fixed once at the start of the drag and
// held for all of it.
void SettingAttachment::beginMove()
{
    shown.beginChangeGesture();
    counterpartMoving = linked();
    moveDifference = differenceNow();
    if (counterpartMoving)
        counterpart.beginChangeGesture();
}

// The counterpart is written inside the gesture opened by beginMove.
void SettingAttachment::moveTo(float plain)
{
    setShown(plain);
    if (counterpartMoving)
        counterpart.setValueNotifyingHost(counterpart.convertTo0to1(counterpartFor(plain, moveDifference)));
}

// Remembers the difference only after a linked move, then clears the flag so the next drag decides
// afresh.
void SettingAttachment::endMove()
{
    shown.endChangeGesture();
    if (counterpartMoving)
    {
        counterpart.endChangeGesture();
        remember(moveDifference);
    }
    counterpartMoving = false;
}

// The difference is read before the shown value changes. A single change, such as a click, a typed
// value or a choice, gets a gesture of its own. When not linked, the cut-short memory is dropped,
// so a later linked move takes the gap as it stands.
void SettingAttachment::setByUser(float plain)
{
    const float difference = differenceNow();
    if (shown.convertTo0to1(plain) != shown.getValue())
    {
        shown.beginChangeGesture();
        setShown(plain);
        shown.endChangeGesture();
    }
    if (!linked())
    {
        cutShort = false;
        return;
    }
    const float value = counterpart.convertTo0to1(counterpartFor(plain, difference));
    if (value != counterpart.getValue())
    {
        counterpart.beginChangeGesture();
        counterpart.setValueNotifyingHost(value);
        counterpart.endChangeGesture();
    }
    remember(difference);
}

namespace
{
// The parameter's range for a knob: its steps taken in the parameter's own float arithmetic, so that a
// value the parameter holds (6 dB) shows as itself, not as the nearest double step (6.0000001).
juce::NormalisableRange<double> knobRangeOf(const juce::RangedAudioParameter& parameter)
{
    // The lambdas ignore the start and end the slider passes in and use the captured range, so the
    // knob's steps match the parameter's exactly.
    const auto range = parameter.getNormalisableRange();
    // The knob's range stays the parameter's, so its start and end as the knob asks are the range's own.
    return {range.start, range.end,
            [range](double, double, double normalised)
            { return static_cast<double>(range.convertFrom0to1(static_cast<float>(normalised))); },
            [range](double, double, double plain)
            { return static_cast<double>(range.convertTo0to1(static_cast<float>(plain))); },
            [range](double, double, double plain)
            { return static_cast<double>(range.snapToLegalValue(static_cast<float>(plain))); }};
}

// A drag moves through beginMove, moveTo and endMove; any other change to the value goes through
// setByUser.
class SliderAttachment final : public SettingAttachment, private juce::Slider::Listener
{
public:
    SliderAttachment(juce::RangedAudioParameter& shown, juce::RangedAudioParameter& other,
                     std::function<bool()> isLinked, juce::Slider& knob)
        : SettingAttachment(shown, other, std::move(isLinked)), slider(knob)
    {
        // The range is set before start(), so the first value shown already lands on the
        // parameter's steps.
        slider.setNormalisableRange(knobRangeOf(shown));
        start();
        slider.addListener(this);
    }
    ~SliderAttachment() override { slider.removeListener(this); }

private:
    // Synchronous, so the slider's callback runs while the showing flag is still set and returns
    // at once.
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
        // Rounds the plain value to the nearest choice index.
        box.setSelectedItemIndex(juce::roundToInt(plain), juce::sendNotificationSync);
    }
    void comboBoxChanged(juce::ComboBox*) override
    {
        // An index of −1 means nothing is selected, and it writes nothing.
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
    // A plain value of 0.5 or more shows as on.
    void show(float plain) override { button.setToggleState(plain >= 0.5f, juce::sendNotificationSync); }
    void buttonClicked(juce::Button*) override
    {
        if (!isShowingParameter())
            setByUser(button.getToggleState() ? 1.0f : 0.0f);
    }

    juce::Button& button;
};

// Used by bindEach, where the counterpart is the parameter itself and must never be moved.
bool neverLinked()
{
    return false;
}
} // namespace

// Tries a slider, then a combo box. Anything else is cast to a button by reference, which throws
// std::bad_cast if the control is none of the three.
std::unique_ptr<SettingAttachment> SettingAttachment::forControl(juce::Component& control,
                                                                 juce::RangedAudioParameter& shown,
                                                                 juce::RangedAudioParameter& counterpart,
                                                                 std::function<bool()> linked)
{
    if (auto* knob = dynamic_cast<juce::Slider*>(&control))
        return std::make_unique<SliderAttachment>(shown, counterpart, std::move(linked), *knob);
    if (auto* box = dynamic_cast<juce::ComboBox*>(&control))
        return std::make_unique<ComboBoxAttachment>(shown, counterpart, std::move(linked), *box);
    return std::make_unique<ButtonAttachment>(shown, counterpart, std::move(linked),
                                              dynamic_cast<juce::Button&>(control));
}

// Styles each control for its parameter's row, then binds it with that same parameter as its own
// never-linked counterpart.
std::vector<std::unique_ptr<SettingAttachment>>
SettingAttachment::bindEach(const std::vector<BoundControl>& controls,
                            juce::AudioProcessorValueTreeState& tree)
{
    std::vector<std::unique_ptr<SettingAttachment>> attachments;
    for (const auto& [control, id] : controls)
    {
        panel_style::showRow(*control, *hesko::parameters::find(id));
        auto& parameter = *tree.getParameter(id);
        attachments.push_back(forControl(*control, parameter, parameter, neverLinked));
    }
    return attachments;
}
