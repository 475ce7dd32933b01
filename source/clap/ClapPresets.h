// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "clap/ClapPresetDiscovery.h"

#include "state/ParameterMapping.h"

#include <juce_core/juce_core.h>

#include <optional>

// The presets as a CLAP host's browser sees them: one provider that declares the factory presets (in
// the plug-in itself, each under its name as its load key) and the user's presets folder (files of
// the panel's preset format), and tells each preset's name, creator, description and tags. Every
// call of the factory is thread-safe; a provider serves one indexer on one thread at a time.
namespace hesko::clap
{
const clap_preset_discovery_factory_t& presetDiscoveryFactory() noexcept;

// What preset-load finds at a location, before an instance takes it: a factory program's index, or
// a user preset's values under its name; else why not.
struct FoundPreset
{
    std::optional<int> program;
    std::optional<PlainParameterValues> values;
    juce::String name;
    juce::String problem;
};
FoundPreset findPreset(std::uint32_t locationKind, const char* location, const char* loadKey);
} // namespace hesko::clap
