// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/ParameterLayout.h"

#include "dsp/ControlProfile.h"
#include "dsp/Controls.h"
#include "state/ControlLabels.h"
#include "state/FactoryPresets.h"
#include "state/ParameterIds.h"

namespace hesko::state
{
namespace
{
namespace ids = parameter_ids;
using control_profile::labelsFor;
using control_profile::Names;
using dsp::control_defaults::Controls;

// The host's text for a value and the value for a typed text, in the control's own terms; a text that
// means nothing gives the default.
template <typename Attributes, typename Value> Attributes hostTexts(const char* id, Value fallback)
{
    return Attributes()
        .withStringFromValueFunction([id](Value value, int)
                                     { return control_profile::hostText(id, static_cast<float>(value)); })
        .withValueFromStringFunction(
            [id, fallback](const juce::String& text)
            {
                const auto parsed = control_profile::parseHostText(id, text);
                if constexpr (std::is_same_v<Value, bool>)
                    return parsed ? *parsed >= 0.5f : fallback;
                else if constexpr (std::is_same_v<Value, int>)
                    return parsed ? static_cast<int>(*parsed) : fallback;
                else
                    return parsed.value_or(fallback);
            });
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat(const char* id, const char* name, float minimum,
                                                     float maximum, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id}, name, juce::NormalisableRange<float>(minimum, maximum, 0.01f, 1.0f),
        defaultValue, hostTexts<juce::AudioParameterFloatAttributes>(id, defaultValue));
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice(const char* id, const char* name,
                                                       const juce::StringArray& labels, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID{id}, name, labels, defaultIndex,
        hostTexts<juce::AudioParameterChoiceAttributes>(id, defaultIndex));
}

// A switch reads back as exactly off or on, whatever in-between value a host wrote: what the host
// reads is what the plug-in does, and a saved and restored switch reads the same as before.
class Switch final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

std::unique_ptr<juce::AudioParameterBool> makeSwitch(const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<Switch>(juce::ParameterID{id}, name, defaultValue,
                                    hostTexts<juce::AudioParameterBoolAttributes>(id, defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace profile = control_profile;
    // The defaults are the one table of them that Default and the presets use too.
    const auto defaults = presets::defaultValues();
    const auto byDefault = [&defaults](const char* id) { return defaults[presets::indexOf(id)]; };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(makeChoice(ids::lowFrequency, Names::lowFrequency, labelsFor(profile::lowFrequencies),
                          static_cast<int>(byDefault(ids::lowFrequency))));
    layout.add(makeFloat(ids::lowBoost, Names::lowBoost, 0.0f, 10.0f, byDefault(ids::lowBoost)));
    layout.add(makeFloat(ids::lowAtten, Names::lowAtten, 0.0f, 10.0f, byDefault(ids::lowAtten)));
    layout.add(makeChoice(ids::highBoostFrequency, Names::highBoostFrequency,
                          labelsFor(profile::highBoostFrequencies),
                          static_cast<int>(byDefault(ids::highBoostFrequency))));
    layout.add(makeFloat(ids::highBoost, Names::highBoost, 0.0f, 10.0f, byDefault(ids::highBoost)));
    layout.add(
        makeFloat(ids::highBandwidth, Names::highBandwidth, 0.0f, 10.0f, byDefault(ids::highBandwidth)));
    layout.add(makeChoice(ids::highAttenFrequency, Names::highAttenFrequency,
                          labelsFor(profile::highAttenFrequencies),
                          static_cast<int>(byDefault(ids::highAttenFrequency))));
    layout.add(makeFloat(ids::highAtten, Names::highAtten, 0.0f, 10.0f, byDefault(ids::highAtten)));
    layout.add(makeSwitch(ids::eqIn, Names::eqIn, byDefault(ids::eqIn) >= 0.5f));
    layout.add(makeSwitch(ids::analogNoise, Names::analogNoise, byDefault(ids::analogNoise) >= 0.5f));
    layout.add(makeFloat(ids::outputGain, Names::output, -12.0f, 12.0f, byDefault(ids::outputGain)));
    // Appended: the IDs above keep their places.
    layout.add(makeChoice(ids::quality, Names::quality, labelsFor(profile::qualities),
                          static_cast<int>(byDefault(ids::quality))));
    layout.add(makeFloat(ids::inputGain, Names::input, Controls::inputTrimMinimumDb,
                         Controls::inputTrimMaximumDb, byDefault(ids::inputGain)));
    return layout;
}

} // namespace hesko::state
