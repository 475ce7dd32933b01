// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/CompareButtons.h"

#include "ui/PanelHost.h"
#include "ui/StripButton.h"

// `switched` is moved into the compare button's handler; `history` and `notices` are captured by
// reference and must outlive the buttons.
CompareButtons::CompareButtons(PanelHost& hostToUse, NoticeLine& notices, UndoHistory& history,
                               std::function<void()> switched)
    : host(hostToUse)
{
    setComponentID("compareButtons");
    styleStripButton(compareButton, {}, "A/B compare");
    styleStripButton(copyButton, {}, "Copy to the other setting");
    compareButton.setComponentID("compareButton");
    copyButton.setComponentID("copyButton");
    compareButton.onClick = [this, &history, switched = std::move(switched)]
    {
        // The step's name is chosen before the switch, naming the setting switched to; then the
        // texts are relabelled and `switched` updates the parts showing the playing preset.
        history.perform(host.isComparingB() ? "Switch to A" : "Switch to B", [this] { host.switchCompare(); });
        refresh();
        switched();
    };
    copyButton.onClick = [this, &notices, &history]
    {
        history.perform(host.isComparingB() ? "Copy B to A" : "Copy A to B",
                        [this] { host.copyToOtherCompareSetting(); });
        // The notice names the setting that is not playing, the one copied over.
        notices.show(juce::Result::ok(), juce::String("Copied to ") + (host.isComparingB() ? "A" : "B"));
    };
    int order = 1;
    // Focus order 1 and 2, counted within this component.
    for (auto* button : {&compareButton, &copyButton})
    {
        button->setWantsKeyboardFocus(true);
        button->setExplicitFocusOrder(order++);
        addAndMakeVisible(*button);
    }
    refresh();
}

void CompareButtons::refresh()
{
    const bool onB = host.isComparingB();
    compareButton.setButtonText(onB ? "B" : "A");
    compareButton.setToggleState(onB, juce::dontSendNotification);
    compareButton.setDescription(onB ? "Setting B is playing; click for A"
                                     : "Setting A is playing; click for B");
    copyButton.setButtonText(onB ? "B > A" : "A > B");
}

void CompareButtons::resized()
{
    auto area = getLocalBounds();
    compareButton.setBounds(area.removeFromLeft(40));
    // Compare takes 40 pixels on the left, copy 64 on the right; in the strip's 112 pixels an
    // 8-pixel gap remains between them.
    copyButton.setBounds(area.removeFromRight(64));
}
