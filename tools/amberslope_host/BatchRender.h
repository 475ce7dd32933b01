// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "AudioFiles.h"
#include "HostedPlugin.h"

#include <functional>
#include <optional>

namespace hesko::hosting
{

// Many audio files rendered into one folder by a few plug-in instances at once, each file exactly as a
// render of it alone would come out, named as its input and in its input's format unless another is
// asked for. Each instance renders its files one after another on a thread of its own; everything JUCE
// and VST3 ask of the message thread (loading, settings, preparing, releasing, destroying) is done on
// the thread that calls run(), which serves the renders' threads while they work.
class BatchRender
{
public:
    struct Request
    {
        juce::Array<juce::File> inputs;
        juce::File outDir;      // made (not its parents) when missing
        int jobs = 0;           // instances at once; 0: defaultJobs()
        int block = 512;        // the host's block size
        OutputRequest written;  // the format and samples asked for; what is not follows each input
        bool overwrite = false; // an existing output is kept unless this
    };

    // Message thread: loads one instance of the plug-in into `plugin`; when it cannot, it has said why
    // and returns the exit status.
    using Load = std::function<std::optional<int>(HostedPlugin& plugin)>;
    // Message thread: gives a loaded, released instance the command line's program and settings, run
    // in as a render runs them in for `channels` at `rate`, and leaves it released; a refusal has
    // been said and returns the exit status.
    using Configure =
        std::function<std::optional<int>(juce::AudioPluginInstance& plugin, int channels, double rate)>;

    BatchRender(Request request, Load load, Configure configure);

    // Message thread: checks the request, renders what it can and says what it could not. The exit
    // status: 0 every file rendered, 1 any kept as it was or not rendered, 2 a request that cannot be
    // carried out (nothing rendered, no folder made).
    int run();

    // The cores of the machine, at least 1 and at most 8: more instances than cores only share them.
    static int defaultJobs();
    static constexpr int mostJobs = 32;

private:
    Request request;
    Load load;
    Configure configure;
};

} // namespace hesko::hosting
