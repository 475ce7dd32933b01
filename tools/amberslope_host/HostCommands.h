// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

// What the command line asked for, and what the commands share: loading the plug-in, giving it the
// program and settings as a running host gives them, and writing an output only once it is whole.

#include "AudioFiles.h"
#include "HostedPlugin.h"
#include "ResponsePlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hesko::hosting
{

enum class Command
{
    info,
    render,
    picture,
    response,
    batch,
};

struct Options
{
    Command command = Command::info;
    juce::String commandName;
    std::set<std::string> given; // the options on the command line
    juce::File plugin;
    HostedPlugin::Format format = HostedPlugin::Format::vst3;
    juce::File input;
    juce::String signal;
    juce::File output;
    double seconds = 8.0;
    double rate = 48000.0;
    int block = 512;
    OutputRequest written; // --out-format, --bits, --float
    std::vector<std::pair<juce::String, juce::String>> settings;
    std::vector<ResponseCurve> curves;
    juce::String family;
    juce::String title;
    juce::String program;
    juce::MemoryBlock state; // --state: a saved state block, as a host keeps it
    int zoom = 100;
    juce::File outDir;
    int jobs = 0;
    bool overwrite = false;
    juce::Array<juce::File> inputs;

    bool has(const char* option) const { return given.count(option) != 0; }
};

// The command line (without the program's name) into `o`, or the exit status to stop with: 0 after the
// help or the version, 2 after a refusal.
std::optional<int> parseCommandLine(const std::vector<std::string>& arguments, Options& o);

int runInfo(const Options& o);
int runRender(const Options& o);
int runPicture(const Options& o);
int runResponse(Options o);
int runBatch(const Options& o);

// A failure the command line did not cause: said, and exit status 1.
int fail(const juce::String& message);

// Message thread: the plug-in --plugin names, or the first one found (`bundle` says which); the exit
// status when there is none to load.
std::optional<int> loadPlugin(const Options& o, HostedPlugin& plugin, juce::File& bundle);

// Message thread: the command line's program and settings into `plugin`; `carryIn` runs after each
// stage, so that a hosted plug-in has taken the program before anything adjusts it. A refusal has
// been said and returns the exit status.
std::optional<int> applySettings(juce::AudioProcessor& plugin, const Options& o,
                                 const std::function<void()>& carryIn);

// Message thread: `apply` run while the plug-in runs for `channels` at `rate`, as a host gives
// settings; `apply` gets the step that carries a change into the plug-in. The plug-in is left released.
std::optional<int>
applyWhileRunning(juce::AudioPluginInstance& plugin, int channels, double rate, int block,
                  const std::function<std::optional<int>(const std::function<void()>& carryIn)>& apply);

// Why an output file cannot be written, checked before any work.
std::optional<juce::String> unwritable(const juce::File& file);

// Writes through `write` to a file beside `target` and then replaces it, so that a failed write leaves
// an earlier file whole.
bool replaceFile(const juce::File& target, const std::function<bool(const juce::File& beside)>& write);

bool writePng(const juce::File& file, const juce::Image& image);

} // namespace hesko::hosting
