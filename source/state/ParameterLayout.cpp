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

std::unique_ptr<juce::AudioParameterFloat> makeFloat(const char* id, const juce::String& name, float minimum,
                                                     float maximum, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id}, name, juce::NormalisableRange<float>(minimum, maximum, 0.01f, 1.0f),
        defaultValue, hostTexts<juce::AudioParameterFloatAttributes>(id, defaultValue));
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice(const char* id, const juce::String& name,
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

std::unique_ptr<juce::AudioParameterBool> makeSwitch(const char* id, const juce::String& name,
                                                     bool defaultValue)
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
    // One EQ setting's controls: the first under the plain names, the second under names with " 2".
    const auto addSetting = [&](const std::array<const char*, 9>& setting, const char* suffix)
    {
        const auto name = [suffix](const char* plain) { return juce::String(plain) + suffix; };
        layout.add(makeChoice(setting[0], name(Names::lowFrequency), labelsFor(profile::lowFrequencies),
                              static_cast<int>(byDefault(setting[0]))));
        layout.add(makeFloat(setting[1], name(Names::lowBoost), 0.0f, 10.0f, byDefault(setting[1])));
        layout.add(makeFloat(setting[2], name(Names::lowAtten), 0.0f, 10.0f, byDefault(setting[2])));
        layout.add(makeChoice(setting[3], name(Names::highBoostFrequency),
                              labelsFor(profile::highBoostFrequencies),
                              static_cast<int>(byDefault(setting[3]))));
        layout.add(makeFloat(setting[4], name(Names::highBoost), 0.0f, 10.0f, byDefault(setting[4])));
        layout.add(makeFloat(setting[5], name(Names::highBandwidth), 0.0f, 10.0f, byDefault(setting[5])));
        layout.add(makeChoice(setting[6], name(Names::highAttenFrequency),
                              labelsFor(profile::highAttenFrequencies),
                              static_cast<int>(byDefault(setting[6]))));
        layout.add(makeFloat(setting[7], name(Names::highAtten), 0.0f, 10.0f, byDefault(setting[7])));
        layout.add(makeSwitch(setting[8], name(Names::eqIn), byDefault(setting[8]) >= 0.5f));
    };
    addSetting(ids::firstSetting, "");
    layout.add(makeSwitch(ids::analogNoise, Names::analogNoise, byDefault(ids::analogNoise) >= 0.5f));
    layout.add(makeFloat(ids::outputGain, Names::output, -12.0f, 12.0f, byDefault(ids::outputGain)));
    // Appended: the IDs above keep their places.
    layout.add(makeChoice(ids::quality, Names::quality, labelsFor(profile::qualities),
                          static_cast<int>(byDefault(ids::quality))));
    layout.add(makeFloat(ids::inputGain, Names::input, Controls::inputTrimMinimumDb,
                         Controls::inputTrimMaximumDb, byDefault(ids::inputGain)));
    // Appended in state version 4.
    layout.add(makeChoice(ids::stereoMode, Names::stereoMode, labelsFor(profile::stereoModes),
                          static_cast<int>(byDefault(ids::stereoMode))));
    addSetting(ids::secondSetting, " 2");
    layout.add(makeSwitch(ids::autoGain, Names::autoGain, byDefault(ids::autoGain) >= 0.5f));
    layout.add(makeFloat(ids::mix, Names::mix, 0.0f, 100.0f, byDefault(ids::mix)));
    return layout;
}

} // namespace hesko::state
