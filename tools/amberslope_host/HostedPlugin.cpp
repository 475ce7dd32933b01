// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "HostedPlugin.h"
#include "ClapPluginInstance.h"
#include "JuceCompat.h"
#include "PluginFolders.h"

#include "state/ParameterText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace hesko::hosting
{
namespace
{
namespace ids = parameter_ids;

// The plug-in's identity for LV2 hosts.
constexpr const char* lv2Uri = "https://hesko.audio/plugins/amberslope";

// Our parameters' names as every format lists them, by ID, from the parameter table. An LV2 host
// lists them in its own order, so a parameter is known by its name, never by its place.
const std::vector<std::pair<juce::String, juce::String>>& namedParameters()
{
    static const auto named = []
    {
        std::vector<std::pair<juce::String, juce::String>> list;
        for (const auto& row : parameters::table)
            list.emplace_back(juce::String(row.id.data(), row.id.size()),
                              juce::String::fromUTF8(row.name.data(), static_cast<int>(row.name.size())));
        return list;
    }();
    return named;
}

bool isLv2(const juce::AudioProcessor& plugin)
{
    const auto* hosted = dynamic_cast<const juce::AudioPluginInstance*>(&plugin);
    return hosted != nullptr && hosted->getPluginDescription().pluginFormatName == "LV2";
}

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

    if (kind == Format::clap)
    {
        auto instance = ClapPluginInstance::load(bundle, error);
        if (instance == nullptr)
            return plugin;
        instance->fillInPluginDescription(plugin.description);
        plugin.instance = std::move(instance);
        return plugin;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    if (kind == Format::vst3)
    {
        juce::VST3PluginFormat format;
        format.findAllTypesForFile(types, vst3ModuleToLoad(bundle).getFullPathName());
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

#if JUCE_PLUGINHOST_LV2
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
    // JUCE's LV2 host leaves the version out; the bundle states it as the release's revision.
    if (plugin.description.version.isEmpty())
        for (const auto& turtle : bundle.findChildFiles(juce::File::findFiles, false, "*.ttl"))
        {
            const auto text = turtle.loadFileAsString();
            if (const auto at = text.indexOf("doap:revision \""); at >= 0)
            {
                plugin.description.version =
                    text.substring(at + 15).upToFirstOccurrenceOf("\"", false, false);
                break;
            }
        }
    plugin.instance = format.createInstanceFromDescription(plugin.description, sampleRate, blockSize, error);
#else
    error = "this build hosts no LV2 plug-ins (the LV2 is built for Linux)";
#endif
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
         << "Parameters (" << instance.getParameters().size() << "), with the IDs --set takes:\n";

    // Each with the ID --set takes; "-" for what the host adds and --set does not set.
    int index = 1;
    for (auto* parameter : instance.getParameters())
    {
        const auto unit = parameter->getLabel();
        const auto withUnit = [&unit](const juce::String& value)
        { return unit.isEmpty() ? value : value + " " + unit; };
        const auto id = parameterIdOf(*parameter);
        text << juce::String(index++).paddedLeft(' ', 3) << ". "
             << (id.isEmpty() ? "-" : id).paddedRight(' ', 19) << " "
             << parameter->getName(64).paddedRight(' ', 27) << " range "
             << withUnit(parameter->getText(0.0f, 64)) << " .. " << withUnit(parameter->getText(1.0f, 64))
             << ", default " << withUnit(parameter->getText(parameter->getDefaultValue(), 64)) << ", now "
             << withUnit(parameter->getCurrentValueAsText()) << "\n";
    }
    const auto programs = programNames(instance);
    text << "Programs (" << programs.size() << "):\n";
    for (int i = 0; i < programs.size(); ++i)
        text << juce::String(i).paddedLeft(' ', 3) << ". " << programs[i] << "\n";
    return text;
}

bool takesChannels(juce::AudioPluginInstance& plugin, int channels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet(channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    return !set.isDisabled() && plugin.checkBusesLayoutSupported(layout);
}

int reportedLatency(juce::AudioPluginInstance& plugin)
{
    // A VST3 announces a new latency through the host's component handler, on the message thread.
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && messages->isThisTheMessageThread())
        hesko::juce_compat::runMessagesFor(50);
    return plugin.getLatencySamples();
}

juce::String parameterIdOf(const juce::AudioProcessorParameter& parameter)
{
    const auto name = parameter.getName(64);
    for (const auto& [id, named] : namedParameters())
        if (name == named)
            return id;
    return {};
}

juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& plugin, const juce::String& id)
{
    for (auto* parameter : plugin.getParameters())
        if (parameterIdOf(*parameter) == id)
            return parameter;
    return nullptr;
}

bool setParameterFromText(juce::AudioProcessor& plugin, const juce::String& id, const juce::String& text,
                          juce::String& error)
{
    auto* parameter = findParameter(plugin, id);
    if (parameter == nullptr)
    {
        error = "unknown parameter " + id + " (IDs: " +
                juce::StringArray(ids::all.data(), static_cast<int>(ids::all.size())).joinIntoString(", ") +
                ")";
        return false;
    }
    // The typed value is what the control will be set to: a number within the control's ends, a
    // frequency that is one of the switch's positions. A host would hold the first to its range and
    // round the second; a command line says what it means.
    const auto* row = parameters::find(id.toStdString());
    const auto plain = row != nullptr ? parameters::parseExactly(*row, text.toStdString()) : std::nullopt;
    if (!plain)
    {
        const auto takes = row != nullptr ? parameters::whatItTakes(*row) : std::string("nothing");
        error = id + " takes " + juce::String::fromUTF8(takes.c_str()) + ", not \"" + text + "\"";
        return false;
    }
    // A VST3 (and the processor itself) converts the text as it does in any host. JUCE's LV2 host
    // reads a bare number in the parameter's own values, which for a switch is its position.
    const float value = isLv2(plugin) ? parameter->getValueForText(juce::String(*plain))
                                      : parameter->getValueForText(text.trim());
    parameter->setValueNotifyingHost(value);
    return true;
}

juce::StringArray programNames(juce::AudioProcessor& plugin)
{
    juce::StringArray names;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        names.add(plugin.getProgramName(i));
    return names;
}

RenderResult renderOffline(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                           double sampleRate, int blockSize)
{
    const int latency = prepareForRender(plugin, input.getNumChannels(), sampleRate, blockSize);
    auto result = renderPrepared(plugin, input, sampleRate, blockSize, latency);
    plugin.releaseResources();
    return result;
}

int prepareForRender(juce::AudioPluginInstance& plugin, int channels, double sampleRate, int blockSize,
                     std::optional<int> knownLatency)
{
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
    // The LV2's latency port speaks at its run, on this thread. A VST3's new latency reaches the host
    // through its component handler on the message thread, which takes a pump to hear; but the host
    // also reads it as it prepares the plug-in, so the second preparing below reads the first's.
    const bool hearsNow = isLv2(plugin);
    const int heard = !knownLatency && hearsNow ? reportedLatency(plugin) : 0;
    plugin.releaseResources();
    plugin.prepareToPlay(sampleRate, blockSize);
    if (knownLatency)
        return *knownLatency;
    return hearsNow ? heard : plugin.getLatencySamples();
}

RenderResult renderPrepared(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                            double sampleRate, int blockSize, int latencySamples)
{
    RenderResult result;
    const int channels = input.getNumChannels();
    result.latencySamples = latencySamples;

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
