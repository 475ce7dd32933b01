// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_core/juce_core.h>

namespace hesko::presets
{

// The user's defaults for new instances, in a small settings file beside the presets' folder.
// Message thread.
class UserDefaults
{
public:
    explicit UserDefaults(juce::File dataFolder);

    // The editor's zoom in percent; 100 when nothing (or nothing sensible) is stored.
    int readZoom() const;
    juce::Result writeZoom(int percent) const;

    juce::File getFile() const { return file; }

private:
    juce::File file;
};

} // namespace hesko::presets
