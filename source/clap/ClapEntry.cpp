// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The CLAP plug-in's entry point: one plug-in in the factory, each instance the processor the VST3
// and LV2 builds make, behind ClapPlugin. Only `clap_entry` leaves the binary (see cmake/Clap.cmake).
#include "clap/ClapPlugin.h"
#include "clap/ClapPresets.h"
#include "plugin/PluginProcessor.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>
#include <new>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
const char* features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_EQUALIZER,
                          CLAP_PLUGIN_FEATURE_STEREO, CLAP_PLUGIN_FEATURE_MONO, nullptr};

// The id follows the plug-in's bundle id: never change it, saved projects refer to it.
const clap_plugin_descriptor_t descriptor{
    CLAP_VERSION_INIT,
    AMBERSLOPE_CLAP_ID,
    "Amberslope",
    "Hesko",
    "https://hesko.audio",
    "",
    "",
    AMBERSLOPE_VERSION,
    "Passive program equalizer simulated at circuit level",
    features,
};

AmberslopeAudioProcessor* makeProcessor()
{
    std::unique_ptr<juce::AudioProcessor> made(createPluginFilter());
    auto* ours = dynamic_cast<AmberslopeAudioProcessor*>(made.get());
    if (ours != nullptr)
        made.release();
    return ours;
}

const clap_plugin_factory_t factory{
    [](const clap_plugin_factory_t*) { return 1u; },
    [](const clap_plugin_factory_t*, std::uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    [](const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        if (host == nullptr || id == nullptr || !clap_version_is_compatible(host->clap_version) ||
            std::strcmp(id, descriptor.id) != 0)
            return nullptr;
        auto* plugin = new (std::nothrow) hesko::clap::ClapPlugin(host, &descriptor, makeProcessor);
        return plugin != nullptr ? plugin->plugin() : nullptr;
    },
};
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry{
    CLAP_VERSION_INIT,
    [](const char*) { return true; },
    [] {},
    [](const char* id) -> const void*
    {
        if (id == nullptr)
            return nullptr;
        if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0)
            return &factory;
        // A host's preset browser indexes the factory and user presets without making an instance.
        if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
            std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
            return &hesko::clap::presetDiscoveryFactory();
        return nullptr;
    },
};
