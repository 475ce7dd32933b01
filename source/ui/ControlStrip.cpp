// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/ControlStrip.h"

#include "state/ParameterIds.h"
#include "ui/PanelStyle.h"
#include "ui/StripButton.h"

namespace
{
namespace ids = hesko::parameter_ids;
using Mode = SpectrumAnalyser::Mode;
// Each analyser mode with its label, in the menu's order; refresh finds the button's text here,
// and a mode not listed leaves it unchanged.
constexpr std::pair<Mode, const char*> analyserModes[] = {{Mode::off, "Analyser off"},
                                                          {Mode::pre, "Input"},
                                                          {Mode::post, "Output"},
                                                          {Mode::both, "Input and output"}};
} // namespace

// The compare's callback refreshes the preset bar, so after an A/B switch it shows the playing
// setting's preset.
ControlStrip::ControlStrip(PanelHost& host, juce::LookAndFeel& look, hesko::presets::PresetLibrary& library,
                           NoticeLine& notices, UndoHistory& undoHistory)
    : presetBar(host, library, notices, undoHistory),
      compareButtons(host, notices, undoHistory, [this] { presetBar.refresh(); }), panelHost(host),
      history(undoHistory)
{
    using namespace panel_style;
    addAndMakeVisible(presetBar);
    addAndMakeVisible(compareButtons);
    styleStripButton(undoButton, "Undo", "Undo");
    styleStripButton(redoButton, "Redo", "Redo");
    styleStripButton(zoomButton, {}, "Zoom");
    showsFigures(zoomButton);
    styleStripButton(analyserButton, {}, "Analyser");
    for (auto* button : {&undoButton, &redoButton, &zoomButton, &analyserButton})
        addAndMakeVisible(*button);
    // Their enabled state and tooltips follow the history only when refresh runs.
    undoButton.onClick = [this] { history.undo(); };
    redoButton.onClick = [this] { history.redo(); };
    selector(*this, qualityBox, look, qualityCaption, "QUALITY", true);
    qualityBox.setTooltip("Standard: light on the processor. High: cleaner when driven hard, and dearer. "
                          "Auto: Standard while you play, High when the host renders offline; always at "
                          "High's latency, so a render lines up with what you heard.");

    const std::pair<juce::Component*, const char*> named[] = {
        {&undoButton, "undoButton"},         {&redoButton, "redoButton"}, {&zoomButton, "zoomButton"},
        {&analyserButton, "analyserButton"}, {&qualityBox, "qualityBox"}, {&qualityCaption, "qualityCaption"},
    };
    for (const auto& [component, id] : named)
        component->setComponentID(id);

    attachments = SettingAttachment::bindEach(boundControls(), host.parameterTree());
}

ControlStrip::~ControlStrip()
{
    qualityBox.setLookAndFeel(nullptr);
}

// A zoom of 0 or less leaves the zoom button's text; chooseAnalyserMode passes 0 to update the
// rest.
void ControlStrip::refresh(int zoomPercent)
{
    presetBar.refresh();
    compareButtons.refresh();
    if (zoomPercent > 0)
        zoomButton.setButtonText(juce::String(zoomPercent) + " %");
    // Until setAnalyser runs, `analyser` is null and the analyser button's text stays as set.
    for (const auto& [mode, text] : analyserModes)
        if (analyser != nullptr && analyser->getMode() == mode)
            analyserButton.setButtonText(mode == Mode::off ? juce::String(text)
                                                           : "Analyser: " + juce::String(text));
    undoButton.setEnabled(history.canUndo());
    redoButton.setEnabled(history.canRedo());
    undoButton.setTooltip(history.canUndo() ? "Undo " + history.undoName() + " (Ctrl+Z)" : "Nothing to undo");
    redoButton.setTooltip(history.canRedo() ? "Redo " + history.redoName() + " (Ctrl+Shift+Z)"
                                            : "Nothing to redo");
}

// The analyser button's click handler is installed only here, so its menu cannot open before
// `analyser` is set.
void ControlStrip::setAnalyser(SpectrumAnalyser& analyserToSwitch)
{
    analyser = &analyserToSwitch;
    // The project's choice, or the output's spectrum.
    const int kept = panelHost.analyserMode();
    // A stored mode outside 0 to 3 falls back to the output spectrum: 3 gives both, -1 or 7 gives
    // post.
    analyser->setMode(kept >= 0 && kept <= static_cast<int>(Mode::both) ? static_cast<Mode>(kept)
                                                                        : Mode::post);
    analyserButton.onClick = [this] { showAnalyserMenu(); };
}

void ControlStrip::chooseAnalyserMode(Mode mode)
{
    if (analyser == nullptr)
        return;
    // Applied to the analyser, then stored in the host for the project, then the button relabelled
    // without touching the zoom text.
    analyser->setMode(mode);
    panelHost.setAnalyserMode(static_cast<int>(mode));
    refresh(0);
    if (onAnalyserModeChange)
        onAnalyserModeChange();
}

void ControlStrip::showAnalyserMenu()
{
    juce::PopupMenu menu;
    // The item of the current mode is ticked.
    for (const auto& [mode, text] : analyserModes)
        menu.addItem(text, true, analyser->getMode() == mode,
                     [safe = juce::Component::SafePointer(this), mode = mode]
                     {
                         if (safe != nullptr)
                             safe->chooseAnalyserMode(mode);
                     });
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&analyserButton));
}

std::vector<BoundControl> ControlStrip::boundControls()
{
    return {{&qualityBox, ids::quality}};
}

std::vector<juce::Component*> ControlStrip::keyboardOrder()
{
    // The preset bar and compare buttons come as whole components, each ordering its own buttons
    // inside.
    return {&presetBar, &compareButtons, &undoButton, &redoButton, &qualityBox, &zoomButton, &analyserButton};
}

void ControlStrip::resized()
{
    // From the left, clear of the screws: the presets, compare, Undo and Redo; from the right, the
    // analyser's choice, the zoom and Quality.
    auto area = getLocalBounds().reduced(56, 3);
    presetBar.setBounds(area.removeFromLeft(296));
    area.removeFromLeft(12);
    compareButtons.setBounds(area.removeFromLeft(112));
    area.removeFromLeft(12);
    undoButton.setBounds(area.removeFromLeft(48));
    area.removeFromLeft(4);
    redoButton.setBounds(area.removeFromLeft(48));
    // Wide enough for "Analyser: Input and output" unsqueezed.
    analyserButton.setBounds(area.removeFromRight(200));
    area.removeFromRight(6);
    zoomButton.setBounds(area.removeFromRight(70));
    area.removeFromRight(12);
    qualityBox.setBounds(area.removeFromRight(112));
    // The caption takes what remains in the middle, less an 8-pixel gap before the Quality box.
    qualityCaption.setBounds(area.removeFromRight(area.getWidth() - 8));
}
