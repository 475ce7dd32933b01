// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace hesko::hosting
{

// A plug-in loaded the way a DAW loads it, never by linking our processor: a VST3 or an LV2 through
// JUCE's hosting, a CLAP through our own (ClapPluginInstance).
struct HostedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    enum class Format
    {
        vst3,
        lv2,
        clap,
    };

    // Message thread. Loads the first audio effect of the bundle (for LV2: Amberslope's URI from the
    // bundle; for CLAP: the file's first plug-in), or returns an empty plug-in and fills `error`.
    static HostedPlugin load(const juce::File& bundle, double sampleRate, int blockSize, juce::String& error,
                             Format format = Format::vst3);
};

// The channel layouts a person asks about, and whether the plug-in accepts each.
struct LayoutAnswer
{
    const char* name;
    bool accepted;
};

// Message thread, before the plug-in is prepared (a host cannot ask a running VST3, and JUCE's host
// then answers yes to everything); queries without changing the plug-in's current layout.
std::vector<LayoutAnswer> probeLayouts(juce::AudioPluginInstance& plugin);

// What a host sees, as readable text: identity, the layouts as the plug-in answered them (probed
// before it was prepared), latency, the parameters with their IDs, and the programs.
juce::String describe(const HostedPlugin& plugin, const std::vector<LayoutAnswer>& layouts);

// Message thread, while the plug-in is not running: whether it takes `channels` in and as many out.
bool takesChannels(juce::AudioPluginInstance& plugin, int channels);

// Message thread: the latency the plug-in reports once the host has heard its latest announcement.
int reportedLatency(juce::AudioPluginInstance& plugin);

// The ID of one of our parameters ("lowBoost"), the name `--set` knows it by, whichever format lists
// it and in whatever order; empty for what a host adds (its bypass, the program list).
juce::String parameterIdOf(const juce::AudioProcessorParameter& parameter);

// Our parameter with that ID, or nothing.
juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& plugin, const juce::String& id);

// Sets one of the plug-in's parameters by its ID ("lowBoost") to a value in its own units ("7", "60",
// "on", "-3 dB"), the forms a host's value field takes. Unlike a host, which holds a number to the
// range and takes the nearest switch position, this refuses both: false, with `error` saying what the
// parameter takes, for an unknown ID, a malformed value, one outside the range or between positions.
bool setParameterFromText(juce::AudioProcessor& plugin, const juce::String& id, const juce::String& text,
                          juce::String& error);

// The plug-in's programs as the host lists them (for a VST3 its program list, for an LV2 its presets).
juce::StringArray programNames(juce::AudioProcessor& plugin);

struct RenderResult
{
    juce::AudioBuffer<float> output;
    double peak = 0.0;           // linear, over all channels
    double rms = 0.0;            // linear, over all channels
    int latencySamples = 0;      // as reported after preparation
    double realtimeFactor = 0.0; // audio duration / processing time
};

// Renders `input` offline (non-realtime, as a DAW bounces) through the plug-in's real block loop at
// `sampleRate` in blocks of `blockSize`, aligned as a DAW's bounce is: the reported latency removed
// (silence fed after the input, so that no sample is lost) and the plug-in's tail added. Call after
// setting the parameters; prepares the plug-in. Message thread: prepareForRender, then renderPrepared,
// then the plug-in's releaseResources.
RenderResult renderOffline(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                           double sampleRate, int blockSize);

// The two halves of renderOffline, for a host that renders on threads of its own. Message thread, as a
// VST3 must be set up: prepares the plug-in for `channels` at the rate and block size, hears the
// latency it reports (or takes `knownLatency`, as it reported it before for the same settings, channels
// and rate) and prepares it afresh; returns that latency.
int prepareForRender(juce::AudioPluginInstance& plugin, int channels, double sampleRate, int blockSize,
                     std::optional<int> knownLatency = std::nullopt);

// Any one thread at a time, once prepareForRender has returned `latency`: the render's block loop and
// its measurements. The plug-in is left prepared: release it on the message thread.
RenderResult renderPrepared(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                            double sampleRate, int blockSize, int latency);

} // namespace hesko::hosting
