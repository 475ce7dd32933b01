// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

// CLAP's preset-discovery factory (by which a host's browser indexes a plug-in's presets without
// making an instance) and preset-load extension (by which it then loads one), stable since CLAP 1.2.0.
// The system's CLAP headers (1.1.1) predate them: declared here as CLAP's documentation gives them.
#include <clap/plugin.h>
#include <clap/version.h>

#include <cstdint>

#if __has_include(<clap/factory/preset-discovery.h>)
#include <clap/ext/preset-load.h>
#include <clap/factory/preset-discovery.h>
#else
// Declared with C linkage, as CLAP's own C headers declare these structs and constants, so
// function pointers and names line up with what a host passes across the plug-in boundary.
extern "C"
{
    typedef uint64_t clap_timestamp;
    // Zero stands for an unknown time, so a provider can hand it to set_timestamps for a creation
    // or modification time the preset does not record.
    static const CLAP_CONSTEXPR clap_timestamp CLAP_TIMESTAMP_UNKNOWN = 0;

    // Names a plug-in across formats: abi picks the format and id is that format's identifier for
    // it. A provider hands one to add_plugin_id for each plug-in that can load the current preset.
    typedef struct clap_universal_plugin_id
    {
        const char* abi; // "clap", "vst3", ...
        const char* id;
    } clap_universal_plugin_id_t;

    // The id a host asks the plug-in's entry for to reach the preset-discovery factory; the COMPAT
    // id is the draft name, which an entry can answer as well so a host asking by either finds the
    // same factory.
    static const CLAP_CONSTEXPR char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
    static const CLAP_CONSTEXPR char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] =
        "clap.preset-discovery-factory/draft-2";

    // Travels with the location string in get_metadata and from_location, telling how that string
    // is read.
    enum clap_preset_discovery_location_kind
    {
        CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,   // a file or folder on disk
        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1, // inside the plug-in itself (no location)
    };

    // Bits combined with |, in a location's or soundpack's flags or for one preset through
    // set_flags. For example, factory content marked as a favourite is 1 | 8 = 9.
    enum clap_preset_discovery_flags
    {
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
        CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
        CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
        CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
    };

    // What the host gathers of one location's presets; not thread-safe.
    typedef struct clap_preset_discovery_metadata_receiver
    {
        // The host's own pointer, opaque to the plug-in, reached again through the receiver that
        // every call gets.
        void* receiver_data;
        // Reports a failure to read a location: os_error is the system's error code, error_message
        // a readable reason.
        void(CLAP_ABI* on_error)(const struct clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                                 const char* error_message);
        // Before each preset's metadata; false: send no more.
        bool(CLAP_ABI* begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                     const char* name, const char* load_key);
        // Applies to the preset most recently begun with begin_preset, and may be called once for
        // each plug-in that can load it.
        void(CLAP_ABI* add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                      const clap_universal_plugin_id_t* plugin_id);
        void(CLAP_ABI* set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                         const char* soundpack_id);
        // Takes the clap_preset_discovery_flags bits for the current preset alone.
        void(CLAP_ABI* set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
        void(CLAP_ABI* add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                    const char* creator);
        void(CLAP_ABI* set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                        const char* description);
        void(CLAP_ABI* set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                       clap_timestamp creation_time, clap_timestamp modification_time);
        void(CLAP_ABI* add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                    const char* feature);
        void(CLAP_ABI* add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                       const char* key, const char* value);
    } clap_preset_discovery_metadata_receiver_t;

    // One kind of preset file a provider reads; declared to the indexer in init, so the host knows
    // which files under a FILE location to hand back to get_metadata.
    typedef struct clap_preset_discovery_filetype
    {
        const char* name;
        const char* description;    // optional
        const char* file_extension; // without the dot
    } clap_preset_discovery_filetype_t;

    typedef struct clap_preset_discovery_location
    {
        // The clap_preset_discovery_flags bits that hold for every preset found at this location.
        uint32_t flags;
        const char* name;
        uint32_t kind;
        const char* location; // a path for FILE, null for PLUGIN
    } clap_preset_discovery_location_t;

    typedef struct clap_preset_discovery_soundpack
    {
        uint32_t flags;
        const char* id;
        const char* name;
        const char* description;
        const char* homepage_url;
        const char* vendor;
        const char* image_path;
        clap_timestamp release_timestamp;
    } clap_preset_discovery_soundpack_t;

    // Identifies one provider; id is the string a host passes back to the factory's create to make
    // it.
    typedef struct clap_preset_discovery_provider_descriptor
    {
        clap_version_t clap_version;
        const char* id;
        const char* name;
        const char* vendor;
    } clap_preset_discovery_provider_descriptor_t;

    // One provider per create call: provider_data holds the plug-in's own state for it, and
    // destroy releases it.
    typedef struct clap_preset_discovery_provider
    {
        const clap_preset_discovery_provider_descriptor_t* desc;
        void* provider_data;
        // Declares the provider's file types and locations to its indexer.
        bool(CLAP_ABI* init)(const struct clap_preset_discovery_provider* provider);
        void(CLAP_ABI* destroy)(const struct clap_preset_discovery_provider* provider);
        // Reads the presets at one declared location and reports each through the receiver; false
        // if the location could not be read.
        bool(CLAP_ABI* get_metadata)(const struct clap_preset_discovery_provider* provider, uint32_t location_kind,
                                     const char* location,
                                     const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
        const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_provider* provider,
                                             const char* extension_id);
    } clap_preset_discovery_provider_t;

    // The host's side, handed to create: indexer_data is the host's pointer, and the declare calls
    // record what the provider's init lists.
    typedef struct clap_preset_discovery_indexer
    {
        clap_version_t clap_version;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        void* indexer_data;
        bool(CLAP_ABI* declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                                         const clap_preset_discovery_filetype_t* filetype);
        // Each location declared here is later passed back, with its kind, to get_metadata.
        bool(CLAP_ABI* declare_location)(const struct clap_preset_discovery_indexer* indexer,
                                         const clap_preset_discovery_location_t* location);
        bool(CLAP_ABI* declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                                          const clap_preset_discovery_soundpack_t* soundpack);
        const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                             const char* extension_id);
    } clap_preset_discovery_indexer_t;

    // Every call thread-safe.
    typedef struct clap_preset_discovery_factory
    {
        // count and get_descriptor list the providers by index, from 0 to count minus one.
        uint32_t(CLAP_ABI* count)(const struct clap_preset_discovery_factory* factory);
        const clap_preset_discovery_provider_descriptor_t*(CLAP_ABI* get_descriptor)(
            const struct clap_preset_discovery_factory* factory, uint32_t index);
        // Makes the provider whose descriptor id equals provider_id, bound to the host's indexer.
        const clap_preset_discovery_provider_t*(CLAP_ABI* create)(const struct clap_preset_discovery_factory* factory,
                                                                  const clap_preset_discovery_indexer_t* indexer,
                                                                  const char* provider_id);
    } clap_preset_discovery_factory_t;

    // The preset-load extension id, with its draft name for hosts that query that instead.
    static CLAP_CONSTEXPR const char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
    static CLAP_CONSTEXPR const char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

    typedef struct clap_plugin_preset_load
    {
        // [main-thread] the preset at `location` (with `load_key` inside a container); true if loaded.
        bool(CLAP_ABI* from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                                      const char* load_key);
    } clap_plugin_preset_load_t;

    // The host's side of a load: the plug-in calls loaded on success, or on_error with a system
    // error code and message, naming the same kind, location and load key it was asked for.
    typedef struct clap_host_preset_load
    {
        void(CLAP_ABI* on_error)(const clap_host_t* host, uint32_t location_kind, const char* location,
                                 const char* load_key, int32_t os_error, const char* msg);
        void(CLAP_ABI* loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                               const char* load_key);
    } clap_host_preset_load_t;
}
#endif
