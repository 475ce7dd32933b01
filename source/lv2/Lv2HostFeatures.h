// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hesko::lv2
{

// The features JUCE's LV2 wrapper is handed at instantiation in place of the host's. JUCE refuses to run
// without a URID map, bounded block lengths and a maximum block length among the options, and plain hosts
// offer some of these only (lv2apply none at all, lv2file no bound, ffmpeg no options): the host's own
// are passed on, and what a host lacks is ours. The plug-in promises JUCE a maximum block length, the
// host's where it says one, and plays any longer run of the host's in pieces no longer than that.
// Instantiation thread; JUCE reads the list there only, but keeps the map for the instance's life.
class HostFeatures
{
public:
    // The maximum block length where the host names none (ffmpeg's runs are 4096 frames long, lv2apply's
    // one), and the most JUCE is prepared for whatever the host names (its buffers are that long).
    static constexpr std::uint32_t unnamedMaxBlock = 1024;
    static constexpr std::uint32_t largestMaxBlock = 65536;

    explicit HostFeatures(const LV2_Feature* const* host);
    HostFeatures(const HostFeatures&) = delete;
    HostFeatures& operator=(const HostFeatures&) = delete;

    // Null-terminated, for JUCE's instantiate.
    const LV2_Feature* const* forJuce() const noexcept { return features.data(); }
    // The host's map, or ours where it offers none.
    const LV2_URID_Map& map() const noexcept { return *urids; }
    // The longest piece a run is played in.
    std::uint32_t maxBlock() const noexcept { return blockLimit; }
    // Whether the host promised bounded blocks and named their maximum, as hosts that play live do.
    bool playsLive() const noexcept { return live; }

private:
    // A map for hosts that offer none (lv2apply): any thread, at instantiation and state changes.
    struct OwnMap
    {
        std::mutex lock;
        std::vector<std::unique_ptr<std::string>> uris;
        static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri);
    };

    OwnMap ownMap;
    LV2_URID_Map ownMapFeatureData{&ownMap, &OwnMap::map};
    const LV2_URID_Map* urids = nullptr;
    std::uint32_t blockLimit = unnamedMaxBlock;
    std::int32_t blockLimitValue = 0;
    bool live = false;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> own;
    std::vector<const LV2_Feature*> features;
};

} // namespace hesko::lv2
