// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ui/BoundControl.h"
#include "ui/PanelHost.h"
#include "ui/ValueEntry.h"
#include "ui/ValueReadout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

// What the panel's controls do under the keyboard and the pointer, whichever part holds them:
// - Tab goes through the controls in panel order; a focused knob moves by 1 % of its range on the
//   arrows and 10 % on Page Up/Down (Home and End: its ends); Space presses a focused button; Return on a
//   control, or "Type a value…" in its right-click menu, opens a field to type its value in; the host's own
//   items for the parameter follow in that menu;
// - Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, wherever the focus is;
// - the read-out shows the control under the pointer (or being moved) in its unit, with the setting's
//   letter when two are heard; screen readers hear the same text;
// - the focus ring is drawn around the focused control, at the panel's zoom.
// Message thread only.
class PanelControls final : public juce::KeyListener,
                            public juce::MouseListener,
                            private juce::FocusChangeListener
{
public:
    PanelControls(PanelHost& host, ValueReadout& readout);
    ~PanelControls() override;

    // The panel, its controls in Tab order (a part given whole keeps its own order inside) and the
    // buttons inside parts, which take the keys too.
    void setPanel(juce::Component& panel, const std::vector<juce::Component*>& order,
                  const std::vector<juce::Component*>& buttonsWithin);
    // Every control with its parameter, again whenever the frames change setting; `letter` gives the
    // setting's letter ("L ", "S ") for a parameter of one setting, or nothing.
    void setBound(std::vector<BoundControl> bound, std::function<juce::String(const char* id)> letter);

    std::function<void()> onUndo, onRedo;
    // Runs a move the panel makes for the user (a key's step, a typed value) as one step of Undo: a
    // knob attached straight to its parameter moves it without a gesture of its own.
    std::function<void(const juce::String& name, const std::function<void()>& move)> asStep;
    // A selector changed (from the user or the parameter).
    std::function<void(juce::ComboBox&)> onSelectorChange;
    // The host's own items for a parameter's control (its automation, MIDI learn), where the host offers
    // any: shown after the panel's in the control's right-click menu.
    std::function<juce::PopupMenu(const char* id)> hostItems;

    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;

    // A control's right-click menu: "Type a value…", then the host's items for its parameter.
    juce::PopupMenu contextMenuFor(juce::Component& control);
    // Opens the typed-value field over `control`.
    void typeValueInto(juce::Component& control);
    bool isTyping() const noexcept { return entry != nullptr && entry->isOpen(); }
    void paintFocusRing(juce::Graphics& g, float zoom) const;
    const char* parameterOf(const juce::Component* control) const;

private:
    float plainValueOf(const char* id) const;
    juce::Component* boundControlOf(juce::Component* component) const;
    void showReadout(juce::Component* control);
    void describe(juce::ComboBox& box);
    void globalFocusChanged(juce::Component* focused) override;

    PanelHost& host;
    ValueReadout& readout;
    juce::Component* panel = nullptr;
    std::vector<BoundControl> bound;
    std::set<juce::Component*> listenedTo;
    std::function<juce::String(const char*)> letterOf;
    std::unique_ptr<ValueEntry> entry;
};
