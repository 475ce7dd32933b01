// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The questions the preset commands ask: a name, and whether to go ahead with something that cannot
// be undone. The panel asks in small windows without a modal loop; tests answer in their place.
// Message thread.
class PresetDialogs
{
public:
    virtual ~PresetDialogs() = default;

    // A name, with `initial` filled in and selected and the keyboard in the field, so that what the
    // user types is the name; `onOk` gets the text on OK or Return (the default, drawn as such),
    // `onCancel` runs on Cancel or Escape.
    virtual void askForName(juce::Component& over, const juce::String& title, const juce::String& initial,
                            std::function<void(const juce::String&)> onOk,
                            std::function<void()> onCancel) = 0;
    // `onYes` runs only if the user chooses `action`; `onCancel` on Cancel, which is the default here
    // (what cannot be undone never is): Return and Escape both cancel.
    virtual void confirm(juce::Component& over, const juce::String& title, const juce::String& message,
                         const juce::String& action, std::function<void()> onYes,
                         std::function<void()> onCancel) = 0;

    // Asks in windows over the panel.
    static std::unique_ptr<PresetDialogs> windows();
    // A window's button that Return presses gets this property, and is drawn filled, with a ring.
    static constexpr const char* defaultButtonProperty = "defaultButton";
    static void markDefault(juce::Button& button);
    // The windows' look, its title and message drawn in a typeface that has every character of `shown`
    // (a preset's name in any script); message thread, for the window made next.
    static juce::LookAndFeel& lookFor(const juce::String& shown);
    // The field's text drawn in a typeface that has what is typed into it, as it is typed.
    static void followTypedScript(juce::TextEditor& field);
};
