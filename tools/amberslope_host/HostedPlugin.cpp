// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "HostedPlugin.h"

#include "ControlLabels.h"

#include "ParameterIds.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace hesko::hosting
{
namespace
{
// The plug-in's identity for LV2 hosts.
constexpr const char* lv2Uri = "https://hesko.audio/plugins/amberslope";
} // namespace

HostedPlugin HostedPlugin::load(const juce::File& bundle, double sampleRate, int blockSize,
                                juce::String& error, Format kind)
{
    HostedPlugin plugin;
    if (!bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return plugin;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    if (kind == Format::vst3)
    {
        juce::VST3PluginFormat format;
        format.findAllTypesForFile(types, bundle.getFullPathName());
        if (types.isEmpty())
        {
            error = "no VST3 plug-in class found in " + bundle.getFullPathName();
            return plugin;
        }
        plugin.description = *types.getFirst();
        plugin.instance =
            format.createInstanceFromDescription(plugin.description, sampleRate, blockSize, error);
        return plugin;
    }

    // LV2 names plug-ins by URI: load the bundle's folder, then ask for Amberslope's.
    juce::LV2PluginFormat format;
    const auto uris = format.searchPathsForPlugins(
        juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false);
    if (!uris.contains(lv2Uri))
    {
        error =
            "no LV2 plug-in " + juce::String(lv2Uri) + " in " + bundle.getParentDirectory().getFullPathName();
        return plugin;
    }
    format.findAllTypesForFile(types, lv2Uri);
    if (types.isEmpty())
    {
        error = "the LV2 plug-in " + juce::String(lv2Uri) + " cannot be described";
        return plugin;
    }
    plugin.description = *types.getFirst();
    plugin.instance = format.createInstanceFromDescription(plugin.description, sampleRate, blockSize, error);
    return plugin;
}

std::vector<LayoutAnswer> probeLayouts(juce::AudioPluginInstance& plugin)
{
    using Set = juce::AudioChannelSet;
    struct Probe
    {
        const char* name;
        Set input;
        Set output;
    };
    const Probe probes[] = {
        {"mono", Set::mono(), Set::mono()},
        {"stereo", Set::stereo(), Set::stereo()},
        {"mono->stereo", Set::mono(), Set::stereo()},
        {"5.1", Set::create5point1(), Set::create5point1()},
    };

    std::vector<LayoutAnswer> answers;
    for (const auto& probe : probes)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(probe.input);
        layout.outputBuses.add(probe.output);
        answers.push_back({probe.name, plugin.checkBusesLayoutSupported(layout)});
    }
    return answers;
}

juce::String describe(const HostedPlugin& plugin, const std::vector<LayoutAnswer>& layouts)
{
    const auto& d = plugin.description;
    auto& instance = *plugin.instance;

    juce::String text;
    text << "Plug-in:   " << d.name << "\n"
         << "Vendor:    " << d.manufacturerName << "\n"
         << "Version:   " << d.version << "\n"
         << "Category:  " << d.category << "\n"
         << "Format:    " << d.pluginFormatName << " (" << d.fileOrIdentifier << ")\n"
         << "Layouts:  ";
    for (const auto& answer : layouts)
        text << " " << answer.name << (answer.accepted ? " yes," : " no,");
    text = text.trimCharactersAtEnd(",");
    text << "\n"
         << "Latency:   " << reportedLatency(instance) << " samples\n"
         << "Parameters (" << instance.getParameters().size() << "):\n";

    int index = 1;
    for (auto* parameter : instance.getParameters())
    {
        const auto unit = parameter->getLabel();
        const auto withUnit = [&unit](const juce::String& value)
        { return unit.isEmpty() ? value : value + " " + unit; };
        text << juce::String(index++).paddedLeft(' ', 3) << ". "
             << parameter->getName(64).paddedRight(' ', 28) << " range "
             << withUnit(parameter->getText(0.0f, 64)) << " .. " << withUnit(parameter->getText(1.0f, 64))
             << ", default " << withUnit(parameter->getText(parameter->getDefaultValue(), 64)) << ", now "
             << withUnit(parameter->getCurrentValueAsText()) << "\n";
    }
    return text;
}

int reportedLatency(juce::AudioPluginInstance& plugin)
{
    // A VST3 announces a new latency through the host's component handler, on the message thread.
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && messages->isThisTheMessageThread())
        messages->runDispatchLoopUntil(50);
    return plugin.getLatencySamples();
}

bool setParameterFromText(juce::AudioProcessor& plugin, const juce::String& id, const juce::String& text,
                          juce::String& error)
{
    const auto& parameters = plugin.getParameters();
    for (std::size_t i = 0; i < parameter_ids::all.size(); ++i)
    {
        if (id != parameter_ids::all[i])
            continue;
        if (static_cast<int>(i) >= parameters.size())
            break;
        auto* parameter = parameters[static_cast<int>(i)];
        // The host's own text conversion sets it; what it would silently turn into a default is refused.
        if (!control_profile::parseHostText(id, text))
        {
            error = id + " does not take \"" + text + "\"";
            return false;
        }
        const float value = parameter->getValueForText(text.trim());
        parameter->setValueNotifyingHost(value);
        return true;
    }
    error = "unknown parameter " + id + " (IDs: " +
            juce::StringArray(parameter_ids::all.data(), static_cast<int>(parameter_ids::all.size()))
                .joinIntoString(", ") +
            ")";
    return false;
}

RenderResult renderOffline(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                           double sampleRate, int blockSize)
{
    RenderResult result;
    const int channels = input.getNumChannels();
    plugin.setNonRealtime(true);
    plugin.setPlayConfigDetails(channels, channels, sampleRate, blockSize);
    // Some formats announce their latency only from a running plug-in (LV2's latency port): one
    // silent block to hear it, then a fresh start for the render itself.
    plugin.prepareToPlay(sampleRate, blockSize);
    {
        juce::AudioBuffer<float> silence(channels, blockSize);
        silence.clear();
        juce::MidiBuffer none;
        plugin.processBlock(silence, none);
    }
    result.latencySamples = reportedLatency(plugin);
    plugin.releaseResources();
    plugin.prepareToPlay(sampleRate, blockSize);

    // The input, then silence until the delayed end and the tail are out; the first `latency`
    // samples of the stream are the plug-in's delay, not audio.
    const int latency = std::max(0, result.latencySamples);
    const int tail = static_cast<int>(std::ceil(std::max(0.0, plugin.getTailLengthSeconds()) * sampleRate));
    const int produced = input.getNumSamples() + tail;
    const int streamLength = produced + latency;
    result.output.setSize(channels, produced);
    result.output.clear();
    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;
    const auto started = std::chrono::steady_clock::now();
    for (int start = 0; start < streamLength; start += blockSize)
    {
        const int length = std::min(blockSize, streamLength - start);
        block.setSize(channels, length, false, false, true);
        block.clear();
        const int fromInput = std::clamp(input.getNumSamples() - start, 0, length);
        for (int ch = 0; ch < channels && fromInput > 0; ++ch)
            block.copyFrom(ch, 0, input, ch, start, fromInput);
        plugin.processBlock(block, midi);
        // Stream position p lands at output position p - latency.
        const int firstKept = std::max(start, latency);
        const int lastKept = std::min(start + length, latency + produced);
        for (int ch = 0; ch < channels && lastKept > firstKept; ++ch)
            result.output.copyFrom(ch, firstKept - latency, block, ch, firstKept - start,
                                   lastKept - firstKept);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    plugin.releaseResources();

    double sumOfSquares = 0.0;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < result.output.getNumSamples(); ++i)
        {
            const double v = result.output.getSample(ch, i);
            result.peak = std::max(result.peak, std::abs(v));
            sumOfSquares += v * v;
        }
    const double count = static_cast<double>(channels) * result.output.getNumSamples();
    result.rms = count > 0 ? std::sqrt(sumOfSquares / count) : 0.0;
    result.realtimeFactor = elapsed > 0 ? (input.getNumSamples() / sampleRate) / elapsed : 0.0;
    return result;
}

} // namespace hesko::hosting
