// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "HostedPlugin.h"
#include "PlainNumber.h"

#include "state/ControlLabels.h"

#include "state/ParameterIds.h"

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
using control_profile::Names;

// The plug-in's identity for LV2 hosts.
constexpr const char* lv2Uri = "https://hesko.audio/plugins/amberslope";

// Our parameters' names as every format lists them, by ID. An LV2 host lists them in its own order,
// so a parameter is known by its name, never by its place. The second setting's are the first's with
// " 2".
const std::vector<std::pair<juce::String, juce::String>>& namedParameters()
{
    static const auto named = []
    {
        std::vector<std::pair<juce::String, juce::String>> list{
            {ids::lowFrequency, Names::lowFrequency},
            {ids::lowBoost, Names::lowBoost},
            {ids::lowAtten, Names::lowAtten},
            {ids::highBoostFrequency, Names::highBoostFrequency},
            {ids::highBoost, Names::highBoost},
            {ids::highBandwidth, Names::highBandwidth},
            {ids::highAttenFrequency, Names::highAttenFrequency},
            {ids::highAtten, Names::highAtten},
            {ids::eqIn, Names::eqIn},
            {ids::analogNoise, Names::analogNoise},
            {ids::outputGain, Names::output},
            {ids::quality, Names::quality},
            {ids::inputGain, Names::input},
            {ids::stereoMode, Names::stereoMode},
        };
        for (std::size_t i = 0; i < ids::secondSetting.size(); ++i)
            list.emplace_back(ids::secondSetting[i], list[i].second + " 2");
        list.emplace_back(ids::autoGain, Names::autoGain);
        list.emplace_back(ids::mix, Names::mix);
        jassert(list.size() == ids::all.size());
        return list;
    }();
    return named;
}

bool isLv2(const juce::AudioProcessor& plugin)
{
    const auto* hosted = dynamic_cast<const juce::AudioPluginInstance*>(&plugin);
    return hosted != nullptr && hosted->getPluginDescription().pluginFormatName == "LV2";
}

// A number as typed into a host's value field, before the host holds it to a range: the text tidied
// as the host tidies it (no spaces, lower case, a true minus as a hyphen, a comma as the decimal
// point), its leading number and the unit that follows.
std::optional<std::pair<double, juce::String>> typedNumber(const juce::String& text)
{
    const auto tidied = text.replace(juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")), "-")
                            .removeCharacters(" \t")
                            .toLowerCase()
                            .replaceCharacter(',', '.');
    const auto utf8 = tidied.toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    if (end == utf8.c_str() || !std::isfinite(value))
        return std::nullopt;
    return std::pair{value, juce::String(end)};
}

template <typename E, std::size_t N>
juce::String positionList(const std::array<control_profile::Choice<E>, N>& table)
{
    juce::StringArray labels = control_profile::labelsFor(table);
    const auto last = labels[labels.size() - 1];
    labels.remove(labels.size() - 1);
    return labels.joinIntoString(", ") + " or " + last;
}

// A frequency switch's positions in hertz, and the unit a bare number is in.
struct SwitchTable
{
    juce::StringArray labels;
    double labelUnit;
};

std::optional<SwitchTable> switchTable(const juce::String& anyId)
{
    const juce::String id(ids::firstSettingIdOf(anyId.toRawUTF8()));
    using namespace control_profile;
    if (id == ids::lowFrequency)
        return SwitchTable{labelsFor(lowFrequencies), 1.0};
    if (id == ids::highBoostFrequency)
        return SwitchTable{labelsFor(highBoostFrequencies), 1000.0};
    if (id == ids::highAttenFrequency)
        return SwitchTable{labelsFor(highAttenFrequencies), 1000.0};
    return std::nullopt;
}

// What `--set` takes for a parameter, for messages.
juce::String whatItTakes(const juce::String& anyId, const juce::AudioProcessorParameter& parameter)
{
    const juce::String id(ids::firstSettingIdOf(anyId.toRawUTF8()));
    using namespace control_profile;
    if (id == ids::lowFrequency)
        return positionList(lowFrequencies) + " (Hz)";
    if (id == ids::highBoostFrequency)
        return positionList(highBoostFrequencies) + " (kHz)";
    if (id == ids::highAttenFrequency)
        return positionList(highAttenFrequencies) + " (kHz)";
    if (id == ids::eqIn || id == ids::analogNoise || id == ids::autoGain)
        return "on or off";
    if (id == ids::quality)
        return positionList(qualities);
    if (id == ids::stereoMode)
        return positionList(stereoModes);
    const auto low = parseHostText(id, parameter.getText(0.0f, 64));
    const auto high = parseHostText(id, parameter.getText(1.0f, 64));
    const bool decibels = id == ids::outputGain || id == ids::inputGain;
    return "a number from " + plainNumber(low.value_or(0.0f), 6) + " to " +
           plainNumber(high.value_or(0.0f), 6) +
           (decibels         ? " (dB)"
            : id == ids::mix ? " (%)"
                             : "");
}

// The typed value is what the control will be set to: a number within the control's ends (as the
// plug-in states them), a frequency that is one of the switch's positions. A host would hold the
// first to its range and round the second; a command line says what it means.
bool isExactlyTaken(const juce::String& anyId, const juce::String& text, float plain,
                    const juce::AudioProcessorParameter& parameter)
{
    const juce::String id(ids::firstSettingIdOf(anyId.toRawUTF8()));
    if (id == ids::eqIn || id == ids::analogNoise || id == ids::quality || id == ids::stereoMode ||
        id == ids::autoGain)
        return true; // words and 0/1: nothing to hold or round
    const auto typed = typedNumber(text);
    if (!typed)
        return false;
    const auto& [value, unit] = *typed;
    if (const auto table = switchTable(id))
    {
        double hertz = value;
        if (unit == "k" || unit == "khz")
            hertz = value * 1000.0;
        else if (unit.isEmpty() && !(table->labelUnit > 1.0 && value >= 100.0))
            hertz = value * table->labelUnit;
        const auto position = static_cast<int>(plain);
        const double positionHertz = table->labels[position].getDoubleValue() * table->labelUnit;
        return std::abs(hertz - positionHertz) <= 1e-9 * positionHertz;
    }
    const auto low = control_profile::parseHostText(id, parameter.getText(0.0f, 64));
    const auto high = control_profile::parseHostText(id, parameter.getText(1.0f, 64));
    return low && high && value >= *low && value <= *high;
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

int reportedLatency(juce::AudioPluginInstance& plugin)
{
    // A VST3 announces a new latency through the host's component handler, on the message thread.
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && messages->isThisTheMessageThread())
        messages->runDispatchLoopUntil(50);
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
    const auto plain = control_profile::parseHostText(id, text);
    if (!plain || !isExactlyTaken(id, text, *plain, *parameter))
    {
        error = id + " takes " + whatItTakes(id, *parameter) + ", not \"" + text + "\"";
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
