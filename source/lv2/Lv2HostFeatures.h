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

// What the plug-in reads of a host's features at instantiation: its URID map (ours where it offers none,
// as lv2apply), and the maximum block length it names among its options (a plain host names none, or
// promises no bound: lv2file, ffmpeg, GStreamer). The plug-in is prepared for that maximum, the host's
// where it says one, and plays any longer run of the host's in pieces no longer than that.
// Instantiation thread; the map is kept for the instance's life.
class HostFeatures
{
public:
    // The maximum block length where the host names none (ffmpeg's runs are 4096 frames long, lv2apply's
    // one), and the most the plug-in is prepared for whatever the host names (its buffers are that long).
    static constexpr std::uint32_t unnamedMaxBlock = 1024;
    static constexpr std::uint32_t largestMaxBlock = 65536;

    explicit HostFeatures(const LV2_Feature* const* host);
    HostFeatures(const HostFeatures&) = delete;
    HostFeatures& operator=(const HostFeatures&) = delete;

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
    bool live = false;
};

} // namespace hesko::lv2
