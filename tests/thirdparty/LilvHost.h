// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hesko::test
{
// An LV2 host of the tests' own on lilv, as hosts built on it (Ardour, jalv) load, save and restore a
// plug-in: the bundle at a path alone, a URID map, options naming the block length, the inline display's
// queue_draw. It promises no bound to its runs, so the plug-in renders as it does offline.
class LilvHost
{
public:
    LilvHost(const std::string& bundlePath, const std::string& uri, double rate = 48000.0,
             std::uint32_t block = 256);
    ~LilvHost();
    LilvHost(const LilvHost&) = delete;
    LilvHost& operator=(const LilvHost&) = delete;

    // Whether the plug-in was found and instantiated; what went wrong if not.
    bool ready() const noexcept;
    const std::string& problem() const noexcept;

    // A control input port's value, by symbol; false when there is no such port.
    bool set(const std::string& symbol, float value);
    float get(const std::string& symbol) const;

    // Plays two channels through the plug-in in runs of the block length; its two output channels.
    std::vector<std::vector<float>> play(const std::vector<std::vector<float>>& input);

    // The plug-in's state and port values saved as a preset bundle (`directory`/state.ttl), as a host
    // saves a session's plug-in or a user preset; restored from such a file, its port values too where
    // `withPorts` (as hosts do), else the plug-in's own state alone.
    bool saveState(const std::string& directory);
    bool restoreState(const std::string& stateFile, bool withPorts = true);

    const void* extension(const char* uri) const;
    LV2_Handle handle() const;
    // How often the plug-in asked for its inline display to be drawn again.
    int drawsQueued() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace hesko::test
