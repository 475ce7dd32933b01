// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.

#include "HostCommands.h"
#include "JuceCompat.h"

#include "CommandLineRefusal.h"
#include "PluginFolders.h"
#include "state/FactoryPresets.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace hesko::hosting
{
namespace
{
// Each format's folder name (under lib and, with a dot, the user's home), its file and its name.
struct FormatPlace
{
    const char* folder;
    const char* file;
    const char* name;
    const char* built;
};

FormatPlace placeOf(HostedPlugin::Format format)
{
    switch (format)
    {
    case HostedPlugin::Format::lv2:
        return {"lv2", "Amberslope.lv2", "LV2", AMBERSLOPE_BUILT_LV2};
    case HostedPlugin::Format::clap:
        return {"clap", "Amberslope.clap", "CLAP", AMBERSLOPE_BUILT_CLAP};
    case HostedPlugin::Format::vst3:
        break;
    }
    return {"vst3", "Amberslope.vst3", "VST3", AMBERSLOPE_BUILT_VST3};
}

// Where the plug-in is looked for without --plugin, in order: where it is installed (PluginFolders.h)
// and, for the tool as built and never for a copy installed elsewhere, the plug-in built beside it.
juce::Array<juce::File> pluginSearchPath(HostedPlugin::Format format)
{
    const auto place = placeOf(format);
    const auto self = juce::File::getSpecialLocation(juce::File::hostApplicationPath);
    auto places = installedPluginPlaces(self, place.folder, place.file);
    std::error_code unknown;
    if (std::filesystem::equivalent(self.getFullPathName().toStdString(), AMBERSLOPE_BUILT_TOOL, unknown))
        places.add(juce::File(place.built));
    return places;
}
} // namespace

int fail(const juce::String& message)
{
    std::cerr << "amberslope-host: " << message << "\n";
    return 1;
}

std::optional<int> loadPlugin(const Options& o, HostedPlugin& plugin, juce::File& bundle)
{
    bundle = o.plugin;
    const char* formatName = placeOf(o.format).name;
    if (!o.has("--plugin"))
    {
        const auto places = pluginSearchPath(o.format);
        const auto found = std::find_if(places.begin(), places.end(),
                                        [](const juce::File& place) { return place.exists(); });
        if (found == places.end())
        {
            juce::StringArray looked;
            for (const auto& place : places)
                looked.add(place.getFullPathName());
            return fail("no Amberslope " + juce::String(formatName) + " in " + looked.joinIntoString(", ") +
                        "; name one with --plugin PATH");
        }
        bundle = *found;
    }
    else if (!bundle.exists())
        return refuse("--plugin: no plug-in at " + bundle.getFullPathName());
    juce::String error;
    plugin = HostedPlugin::load(bundle, o.rate, o.block, error, o.format);
    if (plugin.instance != nullptr)
        return std::nullopt;
    const auto message =
        "cannot load the " + juce::String(formatName) + " plug-in " + bundle.getFullPathName() + ": " + error;
    return o.has("--plugin") ? refuse(message) : fail(message);
}

// A program leaves the output trim, Input, Quality, Analog Noise, Stereo Mode, Auto Gain and Mix as
// they are: those are set before it (so that it still reads unedited); every other --set comes after it
// and adjusts it.
namespace
{
// A state block into the plug-in as its format's host hands one over: JUCE's VST3 host takes the
// component's state inside the session's XML, the other formats the block itself.
void restoreState(juce::AudioProcessor& plugin, const juce::MemoryBlock& state)
{
    const auto* hosted = dynamic_cast<const juce::AudioPluginInstance*>(&plugin);
    if (hosted == nullptr || hosted->getPluginDescription().pluginFormatName != "VST3")
    {
        plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        return;
    }
    juce::XmlElement session("VST3PluginState");
    session.createNewChildElement("IComponent")->addTextElement(state.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(session, wrapped);
    plugin.setStateInformation(wrapped.getData(), static_cast<int>(wrapped.getSize()));
}
} // namespace

std::optional<int> applySettings(juce::AudioProcessor& plugin, const Options& o,
                                 const std::function<void()>& carryIn)
{
    if (!o.state.isEmpty())
    {
        // JUCE's LV2 host takes a state as Turtle (as an LV2 host saves one), never as the block.
        if (o.format == HostedPlugin::Format::lv2)
            return refuse("--state takes a state the VST3 or the CLAP saved, not one for the LV2",
                          "render through --format vst3 or clap");
        restoreState(plugin, o.state);
        carryIn();
    }
    const auto programLeavesAlone = [](const juce::String& id)
    { return !hesko::presets::programSets(id.toRawUTF8()); };
    const auto set = [&](bool beforeProgram) -> std::optional<int>
    {
        for (const auto& [id, value] : o.settings)
        {
            if (programLeavesAlone(id) != beforeProgram)
                continue;
            juce::String error;
            if (!setParameterFromText(plugin, id, value, error))
                return refuse(error, value.contains("=") ? "give each setting its own --set"
                                                         : "see amberslope-host info for the parameters");
        }
        return std::nullopt;
    };
    if (const auto refused = set(true))
        return refused;
    if (o.program.isNotEmpty())
    {
        const auto names = programNames(plugin);
        if (!names.contains(o.program))
            return refuse("no program \"" + o.program + "\"",
                          "see amberslope-host info for the programs' names");
        plugin.setCurrentProgram(names.indexOf(o.program));
    }
    carryIn();
    // JUCE's LV2 host takes a program as a preset, restoring the plug-in's state from it, and with it
    // what was set before: that is set again (for a VST3 it still holds).
    const auto* hosted = dynamic_cast<const juce::AudioPluginInstance*>(&plugin);
    if (o.program.isNotEmpty() && hosted != nullptr &&
        hosted->getPluginDescription().pluginFormatName == "LV2")
    {
        if (const auto refused = set(true))
            return refused;
        carryIn();
    }
    if (const auto refused = set(false))
        return refused;
    carryIn();
    return std::nullopt;
}

// The plug-in hears a change in its next block, so each stage is followed by a silent block (and the
// messages the plug-in sends back). Then a program lands before what adjusts it, and an LV2 plug-in,
// which JUCE's host re-creates from its saved state whenever it prepares it, holds every change in that
// state before it is prepared again for the work itself.
std::optional<int>
applyWhileRunning(juce::AudioPluginInstance& plugin, int channels, double rate, int block,
                  const std::function<std::optional<int>(const std::function<void()>& carryIn)>& apply)
{
    plugin.setNonRealtime(true);
    plugin.setPlayConfigDetails(channels, channels, rate, block);
    plugin.prepareToPlay(rate, block);
    juce::AudioBuffer<float> silence(channels, block);
    juce::MidiBuffer none;
    const std::function<void()> carryIn = [&]
    {
        silence.clear();
        plugin.processBlock(silence, none);
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            hesko::juce_compat::runMessagesFor(10);
    };
    carryIn(); // running before anything changes, as in a host
    const auto refused = apply(carryIn);
    plugin.releaseResources();
    return refused;
}

// Its folder must exist (none is made for it), and it must be neither a folder nor a read-only file.
std::optional<juce::String> unwritable(const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (file.isDirectory())
        return file.getFullPathName() + " is a folder";
    if (!folder.isDirectory())
        return "cannot write " + file.getFullPathName() + ": no folder " + folder.getFullPathName() +
               " (none is created)";
    if ((file.existsAsFile() && !file.hasWriteAccess()) || !folder.hasWriteAccess())
        return "cannot write " + file.getFullPathName() + ": permission denied";
    return std::nullopt;
}

bool replaceFile(const juce::File& target, const std::function<bool(const juce::File& beside)>& write)
{
    juce::TemporaryFile temporary(target);
    return write(temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}

bool writePng(const juce::File& file, const juce::Image& image)
{
    return replaceFile(file,
                       [&](const juce::File& beside)
                       {
                           std::unique_ptr<juce::OutputStream> stream = beside.createOutputStream();
                           return stream != nullptr &&
                                  juce::PNGImageFormat().writeImageToStream(image, *stream);
                       });
}

} // namespace hesko::hosting
