// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// info: what a host sees of the plug-in.

#include "HostCommands.h"

#include <iostream>

namespace hesko::hosting
{

int runInfo(const Options& o)
{
    HostedPlugin plugin;
    juce::File bundle;
    if (const auto failed = loadPlugin(o, plugin, bundle))
        return *failed;
    // The layouts first, while a host can still ask; a VST3 reports its latency through the host's
    // component handler once it has been prepared and run.
    const auto layouts = probeLayouts(*plugin.instance);
    plugin.instance->prepareToPlay(o.rate, o.block);
    juce::AudioBuffer<float> silence(2, o.block);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.instance->processBlock(silence, midi);
    std::cout << describe(plugin, layouts);
    plugin.instance->releaseResources();
    return 0;
}

} // namespace hesko::hosting
