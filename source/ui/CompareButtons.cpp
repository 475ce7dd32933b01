// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/CompareButtons.h"

#include "plugin/PluginProcessor.h"
#include "ui/StripButton.h"

CompareButtons::CompareButtons(AmberslopeAudioProcessor& processorToUse, NoticeLine& notices,
                               std::function<void()> switched)
    : processor(processorToUse)
{
    setComponentID("compareButtons");
    styleStripButton(compareButton, {}, "A/B compare");
    styleStripButton(copyButton, {}, "Copy to the other setting");
    compareButton.setComponentID("compareButton");
    copyButton.setComponentID("copyButton");
    compareButton.onClick = [this, switched = std::move(switched)]
    {
        processor.switchCompare();
        refresh();
        switched();
    };
    copyButton.onClick = [this, &notices]
    {
        processor.copyToOtherCompareSetting();
        notices.show(juce::Result::ok(), juce::String("Copied to ") + (processor.isComparingB() ? "A" : "B"));
    };
    int order = 1;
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
    const bool onB = processor.isComparingB();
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
    copyButton.setBounds(area.removeFromRight(64));
}
