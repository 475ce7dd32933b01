// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/PanelFrames.h"

#include "state/ParameterIds.h"
#include "ui/PanelStyle.h"

#include <algorithm>
#include <array>

namespace
{
namespace parameters = hesko::parameters;
using Rect = juce::Rectangle<int>;
} // namespace

// Every child is created and made visible here through the panel_style helpers, but only the
// output gain knob and Analog Noise are bound to parameters. The nine EQ controls get their rows
// (titles, selector items, knob scales) and their attachments only from attachSetting, so the
// owner calls that before the panel is used.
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
    // Each EQ control is paired with the first setting's id. attachSetting and boundControls
    // derive the second setting's id from it with counterpartOf, so this list is the only place
    // the pairing is written.
    settingControls = {{&lowFrequencyBox, ids::lowFrequency},
                       {&lowBoostKnob, ids::lowBoost},
                       {&lowAttenKnob, ids::lowAtten},
                       {&highBoostFrequencyBox, ids::highBoostFrequency},
                       {&highBoostKnob, ids::highBoost},
                       {&highBandwidthKnob, ids::highBandwidth},
                       {&highAttenFrequencyBox, ids::highAttenFrequency},
                       {&highAttenKnob, ids::highAtten},
                       {&eqInButton, ids::eqIn}};
    // These two attachments are made once and kept for the panel's life, unlike the EQ ones, which
    // attachSetting replaces.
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

// Records which setting is shown, then rebuilds every EQ attachment. For each control the shown id
// is the first setting's (second false) or its counterpart (second true), and the other id is
// passed as the partner that may follow when `linked` answers true. E.g. with second true,
// lowBoostKnob shows and drives counterpartOf(lowBoost) and names lowBoost as the other.
void PanelFrames::attachSetting(bool secondSetting, std::function<bool()> linked)
{
    second = secondSetting;
    // Detached first: a control is never bound to two parameters at once.
    settingAttachments.clear();
    auto& tree = host.parameterTree();
    for (const auto& [control, firstId] : settingControls)
    {
        // The results of counterpartOf, find and getParameter are used without checks, so each id
        // in settingControls needs a counterpart, a row and a parameter in the tree.
        const auto* otherId = hesko::parameter_ids::counterpartOf(firstId);
        const auto* shownId = second ? otherId : firstId;
        // The row is shown before the new attachment is built, so the control's title, default,
        // scale and items are already in place when it is made.
        panel_style::showRow(*control, *parameters::find(shownId));
        settingAttachments.push_back(SettingAttachment::forControl(
            *control, *tree.getParameter(shownId), *tree.getParameter(second ? firstId : otherId), linked));
    }
}

// Own controls first, then the nine EQ controls with the id attachSetting chose, 11 entries in
// all. As this reads `second`, a caller asks again after each attachSetting.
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

namespace
{
// The four frames across the panel at 100 %, 10 apart: low, high boost, high attenuation, and the
// amplifier's output in what is left.
constexpr int framesTop = 112, framesHeight = 162, frameGap = 10;
// Carves the frames' row out of the component: a band from x 34 to 34 short of the right edge,
// from y 112, at most 162 tall and never negative. E.g. width 1200 gives content 1132 wide; the
// three fixed frames and their three gaps take 920, leaving 212 for the output frame. On a
// narrower panel removeFromLeft takes only what is left, so the later frames shrink toward zero
// width.
std::array<Rect, 4> frameAreas(int width, int height)
{
    auto content =
        Rect(34, framesTop, std::max(width - 68, 0), std::clamp(height - framesTop, 0, framesHeight));
    std::array<Rect, 4> areas;
    std::size_t i = 0;
    for (const int frameWidth : {332, 332, 226})
    {
        areas[i++] = content.removeFromLeft(frameWidth);
        content.removeFromLeft(frameGap);
    }
    areas[i] = content;
    return areas;
}
} // namespace

void PanelFrames::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto centred = [](Rect area, int w, int h)
    { return Rect(area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h); };

    // A header row 48 tall at y 56, or less if the component is shorter. The title takes 270 and
    // the maker 92 from the left, the subtitle 260 from the right, and the switches sit in what
    // remains, trimmed by 11 at top and bottom.
    auto header = Rect(34, 56, std::max(W - 68, 0), std::min(std::max(H - 56, 0), 48));
    titleLabel.setBounds(header.removeFromLeft(270));
    makerLabel.setBounds(header.removeFromLeft(92));
    subtitleLabel.setBounds(header.removeFromRight(260));
    auto row = header.reduced(0, 11);
    // Each switch as wide as its tick and its words: a click beside them is on the panel.
    eqInButton.setBounds(row.removeFromLeft(86).reduced(4, 0));
    analogNoiseButton.setBounds(row.removeFromLeft(150).reduced(4, 0));

    const auto areas = frameAreas(W, H);
    // Each frame is inset 12 at the sides and 8 at top and bottom, and its section label takes the
    // top 24.
    auto low = areas[0].reduced(12, 8);
    auto boost = areas[1].reduced(12, 8);
    auto atten = areas[2].reduced(12, 8);
    auto output = areas[3].reduced(12, 8);
    lowSectionLabel.setBounds(low.removeFromTop(24));
    highBoostSectionLabel.setBounds(boost.removeFromTop(24));
    highAttenSectionLabel.setBounds(atten.removeFromTop(24));
    outputSectionLabel.setBounds(output.removeFromTop(24));

    // A selector and its knobs side by side, captions above; each control before its caption.
    constexpr int selectorColumn = 94, selectorWidth = 82, selectorHeight = 36, knobColumn = 108;
    // Inside a frame, the top 20 is the captions' strip. A selector takes a column 94 wide and
    // sits 82 by 36, centred in the column's top 50. The knobs share the rest in equal columns of
    // at most 108, from left to right. E.g. in the low frame, 332 less 24 is 308, less 94 is 214,
    // which halves to 107 per knob. Every call passes at least one knob.
    const auto band = [&](Rect inner, juce::ComboBox* box, juce::Label* boxCaption,
                          std::initializer_list<std::pair<juce::Slider*, juce::Label*>> knobs)
    {
        auto captions = inner.removeFromTop(20);
        auto body = inner;
        if (box != nullptr)
        {
            box->setBounds(centred(body.removeFromLeft(selectorColumn).removeFromTop(selectorHeight + 14),
                                   selectorWidth, selectorHeight));
            boxCaption->setBounds(captions.removeFromLeft(selectorColumn));
        }
        const int column =
            std::max(std::min(knobColumn, body.getWidth() / static_cast<int>(knobs.size())), 0);
        for (const auto& [knob, caption] : knobs)
        {
            // The caption is placed after its knob because attachToComponent moves a label
            // whenever its owner moves; this call then puts the caption back in the strip above.
            knob->setBounds(body.removeFromLeft(column));
            caption->setBounds(captions.removeFromLeft(column));
        }
    };
    band(low, &lowFrequencyBox, &lowFrequencyCaption,
         {{&lowBoostKnob, &lowBoostCaption}, {&lowAttenKnob, &lowAttenCaption}});
    band(boost, &highBoostFrequencyBox, &highBoostFrequencyCaption,
         {{&highBoostKnob, &highBoostCaption}, {&highBandwidthKnob, &highBandwidthCaption}});
    band(atten, &highAttenFrequencyBox, &highAttenFrequencyCaption, {{&highAttenKnob, &highAttenCaption}});
    band(output, nullptr, nullptr, {{&outputGainKnob, &outputGainCaption}});
}

void PanelFrames::paint(juce::Graphics& g)
{
    using Colour = juce::Colour;
    // Uses the same frameAreas as resized, so each frame's face lies under its controls. The face
    // is inset 2 at top and bottom, with a shadow 2 lower and one unit more rounded behind it.
    for (const auto& area : frameAreas(getWidth(), getHeight()))
    {
        const auto frame = area.toFloat().reduced(0.0f, 2.0f);
        g.setColour(Colour(0x22000000));
        g.fillRoundedRectangle(frame.translated(0.0f, 2.0f), 6.0f);
        g.setColour(Colour(0xffd5d0bd));
        g.fillRoundedRectangle(frame, 5.0f);
        g.setColour(Colour(0xff8d897b));
        g.drawRoundedRectangle(frame, 5.0f, 1.0f);
    }
}
