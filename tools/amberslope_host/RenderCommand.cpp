// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// render: one audio file or a generated signal through the plug-in, offline, as a DAW bounces it.

#include "CommandLineRefusal.h"
#include "HostCommands.h"
#include "PlainNumber.h"
#include "TestSignals.h"
#include "state/ControlLabels.h"
#include "state/ParameterIds.h"
#include "state/ParameterText.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace hesko::hosting
{
namespace
{
// What a file of whole-number samples cannot hold: samples beyond full scale, and the loudest of them.
struct Overs
{
    juce::int64 samples = 0;
    double peak = 0.0;
};

Overs oversOf(const juce::AudioBuffer<float>& audio)
{
    Overs overs;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double v = std::abs(audio.getSample(ch, i));
            overs.peak = std::max(overs.peak, v);
            overs.samples += v > 1.0 ? 1 : 0;
        }
    return overs;
}

// The output trim a render ran with, as its command line set it: the last --set of it, else the
// default (a program leaves the trim alone).
double outputTrimOf(const Options& o)
{
    for (auto setting = o.settings.rbegin(); setting != o.settings.rend(); ++setting)
        if (setting->first == parameter_ids::outputGain)
            if (const auto db = control_profile::parseHostText(parameter_ids::outputGain, setting->second))
                return *db;
    return parameters::outputGain.defaultValue;
}

// Says how far a render into whole-number samples went over full scale, and how to keep it: the output
// trim lowered by as much (it follows the valve stage, so it lowers the peak by exactly that), or a
// float file.
void warnOfClipping(const Options& o, const Overs& overs, juce::int64 total, Container container, int bits)
{
    const double overDb = juce::Decibels::gainToDecibels(overs.peak);
    const double share =
        100.0 * static_cast<double>(overs.samples) / static_cast<double>(std::max<juce::int64>(1, total));
    const double lowered = outputTrimOf(o) - std::ceil(overDb * 10.0 + 1e-9) / 10.0;
    const auto remedy =
        lowered >= -12.0
            ? "lower it with --set outputGain=" + juce::String(lowered, 1) + " or " + keepingPeaks(container)
            : "that is more than the output trim takes back (down to -12 dB): " + keepingPeaks(container) +
                  ", or lower --set inputGain";
    std::cerr << "amberslope-host: warning: the render peaks " << juce::String(overDb, 2)
              << " dB over full scale and " << overs.samples << " samples (" << juce::String(share, 1)
              << " %) clip in the " << bits << "-bit file; " << remedy << "\n";
}
} // namespace

int runRender(const Options& o)
{
    AudioInput input;
    if (o.signal.isNotEmpty())
    {
        TestSignals::byName(o.signal, o.rate, o.seconds, input.audio);
        input.rate = o.rate;
    }
    else if (const auto why = readAudioFile(o.input, input))
        return refuse("--in: " + *why);
    if (const auto why = unwritable(o.output))
        return refuse(*why);
    // The name and what was asked agree, as the command line was checked.
    Container container = Container::wav;
    containerForName(o.output, o.written, container);
    const auto samples = samplesFor(container, o.written, input.samples);

    HostedPlugin plugin;
    juce::File bundle;
    if (const auto failed = loadPlugin(o, plugin, bundle))
        return *failed;
    const int channels = input.audio.getNumChannels();
    if (!takesChannels(*plugin.instance, channels))
        return refuse((o.signal.isNotEmpty() ? "--signal: " : "--in: " + o.input.getFullPathName() + " is ") +
                      juce::String(channels == 1 ? "mono" : "stereo") + ", which the " +
                      plugin.description.pluginFormatName + " plug-in does not take");
    if (const auto refused = applyWhileRunning(*plugin.instance, channels, input.rate, o.block,
                                               [&](const auto& carryIn)
                                               { return applySettings(*plugin.instance, o, carryIn); }))
        return *refused;
    if (input.shortfall.isNotEmpty())
        std::cerr << "amberslope-host: warning: --in: " << input.shortfall << "\n";

    const auto result = renderOffline(*plugin.instance, input.audio, input.rate, o.block);
    if (!replaceFile(o.output, [&](const juce::File& beside)
                     { return !writeAudioFile(beside, result.output, input.rate, container, samples); }))
        return fail("cannot write " + o.output.getFullPathName());
    const auto db = [](double v)
    { return juce::String(juce::Decibels::gainToDecibels(v, -200.0), 2) + " dBFS"; };
    std::cout << "Rendered " << plainSeconds(input.audio.getNumSamples() / input.rate) << " s at "
              << plainNumber(input.rate, 6) << " Hz, " << channels << " channel(s), blocks of " << o.block
              << "\n"
              << "Plug-in:       " << bundle.getFullPathName() << "\n"
              << "Output:        " << o.output.getFullPathName() << " (" << describe(container, samples)
              << ")\n"
              << "Peak:          " << db(result.peak) << "\n"
              << "RMS:           " << db(result.rms) << "\n"
              << "Latency:       " << result.latencySamples << " samples\n"
              << "Real time:     " << juce::String(result.realtimeFactor, 1) << "x\n";
    if (const auto overs = oversOf(result.output); !samples.isFloat && overs.samples > 0)
        warnOfClipping(o, overs,
                       static_cast<juce::int64>(result.output.getNumChannels()) *
                           result.output.getNumSamples(),
                       container, samples.bits);
    return 0;
}

} // namespace hesko::hosting
