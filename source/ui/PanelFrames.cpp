// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/PanelFrames.h"

#include "state/ParameterIds.h"
#include "ui/PanelStyle.h"

namespace
{
namespace parameters = hesko::parameters;
using Rect = juce::Rectangle<int>;
} // namespace

PanelFrames::PanelFrames(PanelHost& hostToUse, juce::LookAndFeel& look) : host(hostToUse)
{
    using namespace panel_style;
    panelText(*this, titleLabel, "AMBERSLOPE", 34.0f, 0xfff2e8cf, juce::Justification::centredLeft);
    panelText(*this, makerLabel, "BY Hesko", 12.0f, 0xffead9aa, juce::Justification::centredLeft);
    panelText(*this, subtitleLabel, "PASSIVE PROGRAM EQUALIZER", 16.0f, 0xffead9aa,
              juce::Justification::centredRight);
    panelSwitch(*this, eqInButton, "EQ IN");
    panelSwitch(*this, analogNoiseButton, "ANALOG NOISE");

    sectionLabel(*this, lowSectionLabel, "LOW FREQUENCY");
    sectionLabel(*this, highBoostSectionLabel, "HIGH FREQUENCY BOOST");
    sectionLabel(*this, highAttenSectionLabel, "HIGH FREQUENCY ATTEN");
    sectionLabel(*this, outputSectionLabel, "AMPLIFIER OUTPUT");

    selector(*this, lowFrequencyBox, look, lowFrequencyCaption, "CPS");
    selector(*this, highBoostFrequencyBox, look, highBoostFrequencyCaption, "KCS");
    selector(*this, highAttenFrequencyBox, look, highAttenFrequencyCaption, "KCS");

    knob(*this, lowBoostKnob, look, lowBoostCaption, "BOOST");
    knob(*this, lowAttenKnob, look, lowAttenCaption, "ATTEN");
    knob(*this, highBoostKnob, look, highBoostCaption, "BOOST");
    knob(*this, highBandwidthKnob, look, highBandwidthCaption, "BANDWIDTH");
    knob(*this, highAttenKnob, look, highAttenCaption, "ATTEN");
    knob(*this, outputGainKnob, look, outputGainCaption, "OUTPUT");

    // Component IDs name each child after its member, for tools and tests that look the panel over.
    const std::pair<juce::Component*, const char*> named[] = {
        {&titleLabel, "titleLabel"},
        {&makerLabel, "makerLabel"},
        {&subtitleLabel, "subtitleLabel"},
        {&eqInButton, "eqInButton"},
        {&analogNoiseButton, "analogNoiseButton"},
        {&lowSectionLabel, "lowSectionLabel"},
        {&highBoostSectionLabel, "highBoostSectionLabel"},
        {&highAttenSectionLabel, "highAttenSectionLabel"},
        {&outputSectionLabel, "outputSectionLabel"},
        {&lowFrequencyBox, "lowFrequencyBox"},
        {&highBoostFrequencyBox, "highBoostFrequencyBox"},
        {&highAttenFrequencyBox, "highAttenFrequencyBox"},
        {&lowBoostKnob, "lowBoostKnob"},
        {&lowAttenKnob, "lowAttenKnob"},
        {&highBoostKnob, "highBoostKnob"},
        {&highBandwidthKnob, "highBandwidthKnob"},
        {&highAttenKnob, "highAttenKnob"},
        {&outputGainKnob, "outputGainKnob"},
        {&lowFrequencyCaption, "lowFrequencyCaption"},
        {&highBoostFrequencyCaption, "highBoostFrequencyCaption"},
        {&highAttenFrequencyCaption, "highAttenFrequencyCaption"},
        {&lowBoostCaption, "lowBoostCaption"},
        {&lowAttenCaption, "lowAttenCaption"},
        {&highBoostCaption, "highBoostCaption"},
        {&highBandwidthCaption, "highBandwidthCaption"},
        {&highAttenCaption, "highAttenCaption"},
        {&outputGainCaption, "outputGainCaption"},
    };
    for (const auto& [component, id] : named)
        component->setComponentID(id);

    // Each control's parameter, named here only: its title, items, default and scale come from the row.
    namespace ids = hesko::parameter_ids;
    settingControls = {{&lowFrequencyBox, ids::lowFrequency},
                       {&lowBoostKnob, ids::lowBoost},
                       {&lowAttenKnob, ids::lowAtten},
                       {&highBoostFrequencyBox, ids::highBoostFrequency},
                       {&highBoostKnob, ids::highBoost},
                       {&highBandwidthKnob, ids::highBandwidth},
                       {&highAttenFrequencyBox, ids::highAttenFrequency},
                       {&highAttenKnob, ids::highAtten},
                       {&eqInButton, ids::eqIn}};
    ownControls = {{&outputGainKnob, ids::outputGain}, {&analogNoiseButton, ids::analogNoise}};
    ownAttachments = SettingAttachment::bindEach(ownControls, host.parameterTree());
}

PanelFrames::~PanelFrames()
{
    // Nothing may point at the look and feel once it goes.
    for (auto* knob :
         {&lowBoostKnob, &lowAttenKnob, &highBoostKnob, &highBandwidthKnob, &highAttenKnob, &outputGainKnob})
        knob->setLookAndFeel(nullptr);
    for (auto* box : {&lowFrequencyBox, &highBoostFrequencyBox, &highAttenFrequencyBox})
        box->setLookAndFeel(nullptr);
}

void PanelFrames::attachSetting(bool secondSetting, std::function<bool()> linked)
{
    second = secondSetting;
    // Detached first: a control is never bound to two parameters at once.
    settingAttachments.clear();
    auto& tree = host.parameterTree();
    for (const auto& [control, firstId] : settingControls)
    {
        const auto* otherId = hesko::parameter_ids::counterpartOf(firstId);
        const auto* shownId = second ? otherId : firstId;
        panel_style::showRow(*control, *parameters::find(shownId));
        settingAttachments.push_back(SettingAttachment::forControl(
            *control, *tree.getParameter(shownId), *tree.getParameter(second ? firstId : otherId), linked));
    }
}

std::vector<BoundControl> PanelFrames::boundControls() const
{
    auto bound = ownControls;
    for (const auto& [control, firstId] : settingControls)
        bound.push_back({control, second ? hesko::parameter_ids::counterpartOf(firstId) : firstId});
    return bound;
}

std::vector<juce::Component*> PanelFrames::keyboardOrder()
{
    return {&eqInButton,    &analogNoiseButton, &lowFrequencyBox,
            &lowBoostKnob,  &lowAttenKnob,      &highBoostFrequencyBox,
            &highBoostKnob, &highBandwidthKnob, &highAttenFrequencyBox,
            &highAttenKnob, &outputGainKnob};
}

void PanelFrames::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto centred = [](Rect area, int w, int h)
    { return Rect(area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h); };

    auto header = Rect(34, 34, std::max(W - 68, 0), std::min(std::max(H - 34, 0), 58));
    titleLabel.setBounds(header.removeFromLeft(270));
    makerLabel.setBounds(header.removeFromLeft(92));
    subtitleLabel.setBounds(header.removeFromRight(260));
    auto row = header.reduced(0, 12);
    eqInButton.setBounds(row.removeFromLeft(86).reduced(4, 0));
    analogNoiseButton.setBounds(row.reduced(4, 0));

    auto content = Rect(34, 96, std::max(W - 68, 0), std::max(H - 96, 0));
    auto low = content.removeFromLeft(292).reduced(14, 18);
    auto boost = content.removeFromLeft(340).reduced(22, 18);
    auto atten = content.removeFromLeft(150).reduced(14, 18);
    auto output = content.reduced(14, 18);
    lowSectionLabel.setBounds(low.removeFromTop(24));
    highBoostSectionLabel.setBounds(boost.removeFromTop(24));
    highAttenSectionLabel.setBounds(atten.removeFromTop(24));
    outputSectionLabel.setBounds(output.removeFromTop(24));

    // A selector and two knobs side by side, captions above; each control before its caption.
    const auto band = [&](Rect inner, int selectorColumn, int selectorWidth, int knobColumn,
                          juce::ComboBox& box, juce::Label& boxCaption, juce::Slider& first,
                          juce::Label& firstCaption, juce::Slider& secondKnob, juce::Label& secondCaption)
    {
        inner.removeFromTop(12);
        auto captions = inner.removeFromTop(22);
        auto body = inner;
        box.setBounds(centred(body.removeFromLeft(selectorColumn).removeFromTop(36), selectorWidth, 36));
        boxCaption.setBounds(captions.removeFromLeft(selectorColumn));
        first.setBounds(body.removeFromLeft(knobColumn).reduced(0, 4));
        firstCaption.setBounds(captions.removeFromLeft(knobColumn));
        secondKnob.setBounds(body.reduced(0, 4));
        secondCaption.setBounds(captions);
    };
    band(low, 86, 76, 96, lowFrequencyBox, lowFrequencyCaption, lowBoostKnob, lowBoostCaption, lowAttenKnob,
         lowAttenCaption);
    band(boost, 90, 80, 104, highBoostFrequencyBox, highBoostFrequencyCaption, highBoostKnob,
         highBoostCaption, highBandwidthKnob, highBandwidthCaption);

    atten.removeFromTop(4);
    const auto attenBoxCaption = atten.removeFromTop(20);
    highAttenFrequencyBox.setBounds(centred(atten.removeFromTop(32), 78, 32));
    highAttenFrequencyCaption.setBounds(attenBoxCaption);
    atten.removeFromTop(4);
    const auto attenKnobCaption = atten.removeFromTop(20);
    highAttenKnob.setBounds(atten.reduced(4, 0));
    highAttenCaption.setBounds(attenKnobCaption);

    output.removeFromTop(12);
    const auto outputCaption = output.removeFromTop(22);
    outputGainKnob.setBounds(output.reduced(2, 4));
    outputGainCaption.setBounds(outputCaption);
}

void PanelFrames::paint(juce::Graphics& g)
{
    using Colour = juce::Colour;
    auto content =
        juce::Rectangle<float>(34.0f, 96.0f, std::max(static_cast<float>(getWidth()) - 68.0f, 0.0f),
                               std::max(static_cast<float>(getHeight()) - 96.0f, 0.0f));
    const juce::Rectangle<float> frames[] = {
        content.removeFromLeft(292.0f).reduced(0.0f, 2.0f),
        content.removeFromLeft(340.0f).reduced(8.0f, 2.0f),
        content.removeFromLeft(150.0f).reduced(8.0f, 2.0f),
        content.reduced(8.0f, 2.0f),
    };
    for (const auto& frame : frames)
    {
        g.setColour(Colour(0x22000000));
        g.fillRoundedRectangle(frame.translated(0.0f, 2.0f), 6.0f);
        g.setColour(Colour(0xffd5d0bd));
        g.fillRoundedRectangle(frame, 5.0f);
        g.setColour(Colour(0xff8d897b));
        g.drawRoundedRectangle(frame, 5.0f, 1.0f);
    }
}
