// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// batch: many files rendered as render renders each, by a few plug-in instances at once.

#include "BatchRender.h"
#include "HostCommands.h"

namespace hesko::hosting
{

// Each instance is loaded and given the settings as render's one is.
int runBatch(const Options& o)
{
    BatchRender batch(
        {o.inputs, o.outDir, o.jobs, o.block, o.written, o.overwrite},
        [&o](HostedPlugin& plugin)
        {
            juce::File bundle;
            return loadPlugin(o, plugin, bundle);
        },
        [&o](juce::AudioPluginInstance& plugin, int channels, double rate)
        {
            return applyWhileRunning(plugin, channels, rate, o.block,
                                     [&](const auto& carryIn) { return applySettings(plugin, o, carryIn); });
        });
    return batch.run();
}

} // namespace hesko::hosting
