// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ValueEntry.h"

#include "JuceCompat.h"
#include "state/ParameterText.h"
#include "ui/PanelStyle.h"

#include <algorithm>
#include <string>

namespace
{
using Colour = juce::Colour;
namespace parameters = hesko::parameters;

const Colour background(0xff1d2428), rim(0xffc59b52), text(0xfff2e8cf), note(0xffead9aa);

// In the panel's figures: the field's value and a refusal's two lines of what the control takes.
constexpr int fieldHeight = 26, messageHeight = 40, narrowest = 230;
// How often, and for how long, a new entry keeps the keyboard for its field.
constexpr int focusAgainMilliseconds = 25, focusAttempts = 40;

juce::String fromUtf8(const std::string& s)
{
    return juce::String(juce::CharPointer_UTF8(s.c_str()));
}

// A hyphen before a figure is a minus: printed as one, like the panel's other numbers.
juce::String withTrueMinus(const juce::String& s)
{
    const juce::String minus(juce::CharPointer_UTF8("\xe2\x88\x92"));
    juce::String result;
    for (int i = 0; i < s.length(); ++i)
    {
        const bool sign = s[i] == '-' && i + 1 < s.length() && juce::CharacterFunctions::isDigit(s[i + 1]);
        result += sign ? minus : juce::String::charToString(s[i]);
    }
    return result;
}
} // namespace

ValueEntry::ValueEntry(const parameters::Parameter& parameterRow, float currentPlain, Apply applyValue)
    : row(parameterRow), apply(std::move(applyValue))
{
    const auto name = controlName(row);
    setTitle("Type a value for " + name);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);

    field.setTitle(name + " value");
    field.setDescription("Type a value for " + name + " and press Return; Escape cancels");
    field.setFont(panel_style::figureFont());
    field.setJustification(juce::Justification::centred);
    field.setSelectAllWhenFocused(true);
    field.setEscapeAndReturnKeysConsumed(true);
    field.setColour(juce::TextEditor::backgroundColourId, background);
    field.setColour(juce::TextEditor::textColourId, text);
    field.setColour(juce::TextEditor::outlineColourId, rim);
    field.setColour(juce::TextEditor::focusedOutlineColourId, rim);
    field.setColour(juce::TextEditor::highlightColourId, rim.withAlpha(0.4f));
    field.setColour(juce::CaretComponent::caretColourId, text);
    field.setText(fromUtf8(parameters::hostText(row, currentPlain)), false);
    field.selectAll();
    field.onReturnKey = [this] { commit(); };
    field.onEscapeKey = [this] { cancel(); };
    field.onFocusLost = [this]
    {
        // Just after opening, the window system may hand the keyboard back to the control the entry
        // opened over, or to nothing: the timer takes it again. Anywhere else, the user left the field.
        const auto* now = juce::Component::getCurrentlyFocusedComponent();
        if (keysWanted > 0 && (now == nullptr || now == over.getComponent()))
            return;
        cancel();
    };
    addAndMakeVisible(field);

    message.setFont(panel_style::figureFont());
    message.setColour(juce::Label::textColourId, note);
    message.setJustificationType(juce::Justification::centredTop);
    message.setMinimumHorizontalScale(0.8f);
    message.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(message);
}

ValueEntry::~ValueEntry() = default;

juce::String ValueEntry::controlName(const parameters::Parameter& r)
{
    const auto shared =
        std::count_if(parameters::table.begin(), parameters::table.end(),
                      [&r](const parameters::Parameter& p) { return p.readout == r.readout; });
    const auto name = !r.readout.empty() && shared == 1 ? r.readout : r.name;
    return fromUtf8(std::string(name));
}

juce::String ValueEntry::refusal(const parameters::Parameter& r)
{
    return controlName(r) + " takes " + withTrueMinus(fromUtf8(parameters::whatItTakes(r)));
}

juce::String ValueEntry::menuItemText()
{
    return juce::String(juce::CharPointer_UTF8("Type a value\xe2\x80\xa6"));
}

bool ValueEntry::commit()
{
    if (!open)
        return false;
    // What the control takes, exactly: a value past either end, or between a switch's positions, is
    // refused with the reason, never held or moved to another without a word.
    const auto plain = parameters::parseExactly(row, field.getText().toStdString());
    if (!plain)
    {
        const auto why = refusal(row);
        message.setText(why, juce::dontSendNotification);
        field.setDescription(why);
        field.selectAll();
        repaint();
        juce::AccessibilityHandler::postAnnouncement(why,
                                                     juce::AccessibilityHandler::AnnouncementPriority::high);
        return false;
    }
    close();
    if (apply)
        apply(*plain);
    return true;
}

void ValueEntry::timerCallback()
{
    if (!open || --keysWanted <= 0)
    {
        keysWanted = 0;
        stopTimer();
        return;
    }
    if (field.isShowing() && !field.hasKeyboardFocus(false))
        field.grabKeyboardFocus();
}

void ValueEntry::cancel()
{
    if (open)
        close();
}

void ValueEntry::close()
{
    open = false;
    setVisible(false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);
    if (onClose)
        onClose();
}

ValueEntry& ValueEntry::openOver(std::unique_ptr<ValueEntry>& slot, juce::Component& control,
                                 const parameters::Parameter& row, float currentPlain, Apply apply)
{
    if (slot != nullptr)
        slot->cancel();
    slot = std::make_unique<ValueEntry>(row, currentPlain, std::move(apply));
    auto& entry = *slot;
    auto* parent = control.getParentComponent();
    jassert(parent != nullptr);

    // Centred over the control in the control's own (unzoomed) coordinates, and kept inside the parent.
    const auto transform = control.getTransform();
    const auto within = parent->getLocalBounds().toFloat().transformedBy(transform.inverted()).toNearestInt();
    const auto over = control.getBounds();
    const int width = std::max(over.getWidth(), narrowest);
    const int height = fieldHeight + messageHeight;
    auto bounds = juce::Rectangle<int>(width, height).withCentre(over.getCentre());
    bounds = bounds.constrainedWithin(within);
    entry.setTransform(transform);
    entry.setBounds(bounds);
    parent->addAndMakeVisible(entry);
    entry.toFront(false);
    entry.field.grabKeyboardFocus();
    // The menu the entry was chosen from may hold the window system's keyboard focus still (a grab then
    // fails), and when it closes the window gives the focus back to the control: until the field has
    // the keys, it asks for them again.
    entry.over = &control;
    entry.keysWanted = focusAttempts;
    entry.startTimer(focusAgainMilliseconds);
    return entry;
}

ValueEntry::Apply ValueEntry::asGestureOn(juce::RangedAudioParameter& parameter)
{
    return [&parameter](float plain)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost(parameter.convertTo0to1(plain));
        parameter.endChangeGesture();
    };
}

void ValueEntry::paint(juce::Graphics& g)
{
    // The message line on a dark ground of its own, so it reads over whatever is beneath.
    if (message.getText().isNotEmpty())
    {
        g.setColour(background.withAlpha(0.94f));
        g.fillRoundedRectangle(message.getBounds().toFloat(), 3.0f);
    }
}

void ValueEntry::resized()
{
    auto area = getLocalBounds();
    field.setBounds(area.removeFromTop(fieldHeight));
    message.setBounds(area.removeFromTop(messageHeight));
}
