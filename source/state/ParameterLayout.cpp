// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/ParameterLayout.h"

#include "state/ParameterText.h"

namespace hesko::state
{
namespace
{
using parameters::Kind;
using parameters::Parameter;

juce::String textOf(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// The host's text for a value and the value for a typed text, in the control's own terms; a text that
// means nothing gives the default. Whether hosts may automate it comes from the row too.
template <typename Attributes, typename Value> Attributes attributesOf(const Parameter& row, Value fallback)
{
    return Attributes()
        .withStringFromValueFunction(
            [&row](Value value, int)
            { return juce::String::fromUTF8(parameters::hostText(row, static_cast<float>(value)).c_str()); })
        .withValueFromStringFunction(
            [&row, fallback](const juce::String& text)
            {
                const auto parsed = parameters::parseHostText(row, text.toStdString());
                if constexpr (std::is_same_v<Value, bool>)
                    return parsed ? *parsed >= 0.5f : fallback;
                else if constexpr (std::is_same_v<Value, int>)
                    return parsed ? static_cast<int>(*parsed) : fallback;
                else
                    return parsed.value_or(fallback);
            })
        .withAutomatable(row.automatable);
}

// A switch reads back as exactly off or on, whatever in-between value a host wrote: what the host
// reads is what the plug-in does, and a saved and restored switch reads the same as before.
class Switch final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const Parameter& row)
{
    const juce::ParameterID id{textOf(row.id)};
    const auto name = textOf(row.name);
    switch (row.kind)
    {
    case Kind::choice:
    {
        juce::StringArray labels;
        for (const auto label : row.labels)
            labels.add(textOf(label));
        const auto position = static_cast<int>(row.defaultValue);
        return std::make_unique<juce::AudioParameterChoice>(
            id, name, labels, position, attributesOf<juce::AudioParameterChoiceAttributes>(row, position));
    }
    case Kind::toggle:
    {
        const bool on = row.defaultValue >= 0.5f;
        return std::make_unique<Switch>(id, name, on,
                                        attributesOf<juce::AudioParameterBoolAttributes>(row, on));
    }
    case Kind::amount:
    case Kind::decibels:
    case Kind::percent:
        break;
    }
    return std::make_unique<juce::AudioParameterFloat>(
        id, name, juce::NormalisableRange<float>(row.minimum, row.maximum, row.step, 1.0f), row.defaultValue,
        attributesOf<juce::AudioParameterFloatAttributes>(row, row.defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Each group a run of the table, so the parameters keep the table's order.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorParameterGroup> group;
    for (std::size_t i = 0; i < parameters::count; ++i)
    {
        const auto& in = parameters::groupOf(i);
        if (group == nullptr || group->getID() != textOf(in.id))
        {
            if (group != nullptr)
                layout.add(std::move(group));
            group = std::make_unique<juce::AudioProcessorParameterGroup>(textOf(in.id), textOf(in.name), "|");
        }
        group->addChild(makeParameter(parameters::table[i]));
    }
    if (group != nullptr)
        layout.add(std::move(group));
    return layout;
}

} // namespace hesko::state
