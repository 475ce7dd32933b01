// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "clap/ClapPresets.h"

#include "state/FactoryPresets.h"
#include "state/PresetLibrary.h"
#include "state/StateValidation.h"

#include <cstring>
#include <new>
#include <string>

namespace hesko::clap
{
namespace
{
constexpr const char* providerId = AMBERSLOPE_CLAP_ID ".presets";
const clap_preset_discovery_provider_descriptor_t providerDescriptor{CLAP_VERSION_INIT, providerId,
                                                                     "Amberslope presets", "Hesko"};
// Added to every declared preset so that the host ties each preset, factory or user, to this
// plug-in.
const clap_universal_plugin_id_t thisPlugin{"clap", AMBERSLOPE_CLAP_ID};

// As the program list has them: "Default", then the factory presets.
using presets::programCount;
const char* programName(int index) noexcept
{
    return presets::program(index).name;
}

// What a factory preset is for, as its name says before the colon ("Kick: lows up" is for a kick).
juce::String tagOf(const char* name)
{
    const auto text = juce::String::fromUTF8(name);
    return text.containsChar(':') ? text.upToFirstOccurrenceOf(":", false, false).trim().toLowerCase()
                                  : juce::String();
}

juce::File userFolderFile()
{
    return presets::PresetLibrary::presetFolder(presets::PresetLibrary::userDataFolder());
}

// The library gets the parameter ranges so that its load can check a file's values and not only
// its format.
presets::PresetLibrary userLibrary()
{
    return presets::PresetLibrary(
        presets::PresetLibrary::presetFolder(presets::PresetLibrary::userDataFolder()),
        state::parameterRanges());
}

struct Provider
{
    clap_preset_discovery_provider_t clap{};
    const clap_preset_discovery_indexer_t* indexer = nullptr;
    std::string userFolder; // kept while the indexer may hold the location

    // Captureless lambdas convert to the plain function pointers the C table needs, and each one
    // reaches the Provider through of().
    explicit Provider(const clap_preset_discovery_indexer_t* indexerToUse) : indexer(indexerToUse)
    {
        clap.desc = &providerDescriptor;
        clap.provider_data = this;
        clap.init = [](const clap_preset_discovery_provider_t* p) { return of(p).init(); };
        clap.destroy = [](const clap_preset_discovery_provider_t* p) { delete &of(p); };
        clap.get_metadata = [](const clap_preset_discovery_provider_t* p, std::uint32_t kind,
                               const char* location,
                               const clap_preset_discovery_metadata_receiver_t* receiver)
        { return receiver != nullptr && of(p).metadata(kind, location, *receiver); };
        clap.get_extension = [](const clap_preset_discovery_provider_t*, const char*) -> const void*
        { return nullptr; };
    }

    static Provider& of(const clap_preset_discovery_provider_t* p)
    {
        return *static_cast<Provider*>(p->provider_data);
    }

    bool init()
    {
        // The indexer's two declare functions are required, so init fails without them.
        if (indexer == nullptr || indexer->declare_filetype == nullptr ||
            indexer->declare_location == nullptr)
            return false;
        const clap_preset_discovery_filetype_t filetype{
            "Amberslope preset", "A setting of every control, as the panel saves it", "xml"};
        const clap_preset_discovery_location_t factory{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT,
                                                       "Amberslope factory presets",
                                                       CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
        userFolder = presets::PresetLibrary::presetFolder(presets::PresetLibrary::userDataFolder())
                         .getFullPathName()
                         .toStdString();
        const clap_preset_discovery_location_t user{CLAP_PRESET_DISCOVERY_IS_USER_CONTENT,
                                                    "Amberslope user presets",
                                                    CLAP_PRESET_DISCOVERY_LOCATION_FILE, userFolder.c_str()};
        // A folder not made yet still is where the panel will save.
        return indexer->declare_filetype(indexer, &filetype) &&
               indexer->declare_location(indexer, &factory) && indexer->declare_location(indexer, &user);
    }

    bool metadata(std::uint32_t kind, const char* location,
                  const clap_preset_discovery_metadata_receiver_t& r)
    {
        // begin_preset is the only required callback. Every other receiver callback is optional
        // and goes through call, which skips it when it is null.
        if (r.begin_preset == nullptr)
            return false;
        // member is a pointer to a function-pointer field of the receiver; the receiver itself is
        // passed as the first argument, as CLAP's callbacks expect.
        const auto call = [&r](auto member, auto... arguments)
        {
            if (r.*member != nullptr)
                (r.*member)(&r, arguments...);
        };
        if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
        {
            // Declares every program, including "Default" at index 0. The loop stops when the
            // host's begin_preset refuses, yet the method still reports success.
            for (int i = 0; i < programCount(); ++i)
            {
                if (!r.begin_preset(&r, programName(i), programName(i)))
                    break;
                call(&clap_preset_discovery_metadata_receiver_t::add_plugin_id, &thisPlugin);
                call(&clap_preset_discovery_metadata_receiver_t::set_flags,
                     static_cast<std::uint32_t>(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT));
                call(&clap_preset_discovery_metadata_receiver_t::add_creator, "Hesko");
                call(&clap_preset_discovery_metadata_receiver_t::set_description, presets::program(i).intent);
                if (const auto tag = tagOf(programName(i)); tag.isNotEmpty())
                    call(&clap_preset_discovery_metadata_receiver_t::add_feature, tag.toRawUTF8());
            }
            return true;
        }
        if (kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || location == nullptr)
            return false;
        // The same check as preset-load, so a file is listed only if it would load; the load key
        // is ignored for files.
        const auto found = findPreset(kind, location, nullptr);
        if (!found.values)
        {
            // A file that fails its checks is reported to the host with error code 0 and the
            // reason why.
            call(&clap_preset_discovery_metadata_receiver_t::on_error, 0, found.problem.toRawUTF8());
            return false;
        }
        // A refusal from begin_preset is not a failure, so the method returns true without adding
        // details. The load key is null because the file at the location holds one preset.
        if (!r.begin_preset(&r, found.name.toRawUTF8(), nullptr))
            return true;
        call(&clap_preset_discovery_metadata_receiver_t::add_plugin_id, &thisPlugin);
        call(&clap_preset_discovery_metadata_receiver_t::set_flags,
             static_cast<std::uint32_t>(CLAP_PRESET_DISCOVERY_IS_USER_CONTENT));
        // Its folders within the presets folder as its collection: "Drums/Kick A" is tagged "Drums".
        const auto folders = juce::File(juce::String::fromUTF8(location)).getParentDirectory();
        // Walks up through the folders while they are still strictly inside the user folder. For
        // example, presets/Drums/Kick/A.xml is tagged "Kick" and then "Drums"; a file lying
        // directly in the presets folder, or outside it, gets no tags.
        for (auto parent = folders; parent.isAChildOf(userFolderFile()); parent = parent.getParentDirectory())
            call(&clap_preset_discovery_metadata_receiver_t::add_feature, parent.getFileName().toRawUTF8());
        return true;
    }
};

// Exactly one provider: the count is 1, the descriptor is at index 0 only, and create is the third
// entry.
const clap_preset_discovery_factory_t factory{
    [](const clap_preset_discovery_factory_t*) { return 1u; },
    [](const clap_preset_discovery_factory_t*, std::uint32_t index)
    { return index == 0 ? &providerDescriptor : nullptr; },
    [](const clap_preset_discovery_factory_t*, const clap_preset_discovery_indexer_t* indexer,
       const char* id) -> const clap_preset_discovery_provider_t*
    {
        if (indexer == nullptr || id == nullptr || std::strcmp(id, providerId) != 0)
            return nullptr;
        // With nothrow, a failed allocation gives null, which is returned to the host instead of
        // throwing across the C interface.
        auto* provider = new (std::nothrow) Provider(indexer);
        return provider != nullptr ? &provider->clap : nullptr;
    },
};
} // namespace

const clap_preset_discovery_factory_t& presetDiscoveryFactory() noexcept
{
    return factory;
}

FoundPreset findPreset(std::uint32_t locationKind, const char* location, const char* loadKey)
{
    FoundPreset found;
    // For the plug-in location only the load key counts. A null key is treated as an empty one,
    // which no program name matches.
    if (locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
    {
        const auto key = juce::String::fromUTF8(loadKey != nullptr ? loadKey : "");
        for (int i = 0; i < programCount(); ++i)
            if (key == juce::String::fromUTF8(programName(i)))
            {
                found.program = i;
                found.name = key;
                return found;
            }
        // On failure program and values both stay empty, and problem says why.
        found.problem = "No factory preset is called \"" + key + "\"";
        return found;
    }
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || location == nullptr)
    {
        found.problem = "Not a location of Amberslope's presets";
        return found;
    }
    // Read under the panel's own checks; named as the panel lists it where it lies in the presets folder.
    const juce::File file(juce::String::fromUTF8(location));
    const auto library = userLibrary();
    const auto loaded = library.load(file);
    if (!loaded.values)
    {
        // Falls back to a generic message when the library fails without giving a reason.
        found.problem = loaded.problem.isNotEmpty() ? loaded.problem : "Not an Amberslope preset";
        return found;
    }
    found.values = loaded.values;
    // The name the panel's list shows for this file, which also depends on where it lies in the
    // presets folder.
    found.name = library.listedName(file);
    return found;
}
} // namespace hesko::clap
