// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope-host: a headless host for the plug-in, loaded as a DAW loads it.
//   info     what a host sees: identity, layouts, latency, parameters with their IDs, programs
//   render   an offline render of a WAV file or a generated signal, written to a WAV file
//   batch    many WAV files rendered into one folder, by a few plug-in instances at once
//   picture  the editor drawn headlessly into a PNG (the plug-in's own editor code, in process)
//   response magnitude responses measured through the plug-in, drawn to a PNG and written to a CSV

#include "BatchRender.h"
#include "CommandLineRefusal.h"
#include "HostedPlugin.h"
#include "JuceCompat.h"
#include "PlainNumber.h"
#include "ResponsePlot.h"
#include "TestSignals.h"
#include "WavInput.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "state/ControlLabels.h"
#include "state/FactoryPresets.h"
#include "state/ParameterText.h"
#include "state/ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace
{
using hesko::hosting::HostedPlugin;
using Format = HostedPlugin::Format;
namespace ids = hesko::parameter_ids;
using hesko::hosting::helpHint;
using hesko::hosting::refuse;


void printHelp()
{
    std::cout
        << "usage:\n"
           "  amberslope-host info [--format vst3|lv2] [--plugin PATH] [--rate HZ] [--block N]\n"
           "  amberslope-host render (--in FILE.wav | --signal sweep|pink|drums [--seconds S] [--rate HZ])\n"
           "                  --out FILE.wav [--float] [--program NAME] [--set ID=VALUE ...] [--block N]\n"
           "                  [--format vst3|lv2] [--plugin PATH]\n"
           "  amberslope-host batch --out-dir DIR [--jobs N] [--overwrite] [--float] [--program NAME]\n"
           "                  [--set ID=VALUE ...] [--block N] [--format vst3|lv2] [--plugin PATH]\n"
           "                  FILE.wav ...\n"
           "  amberslope-host picture --out FILE.png [--program NAME] [--zoom PERCENT] [--set ID=VALUE ...]\n"
           "                          [--signal NAME [--seconds S]]\n"
           "  amberslope-host response --out PATH --curve 'LABEL|ID=VALUE,ID=VALUE' [--curve ...] [--title "
           "TEXT]\n"
           "                  [--rate HZ] [--format vst3|lv2] [--plugin PATH]\n"
           "  amberslope-host response --family NAME|all --out DIR [--rate HZ] [--format vst3|lv2] [--plugin "
           "PATH]\n"
           "  amberslope-host --help | --version\n"
           "\n"
           "  info lists the parameters with the IDs --set takes, and the programs --program takes.\n"
           "  --set ID=VALUE sets a parameter in its own units, written as a host takes it (12k, 6,25, -3 dB,\n"
           "    a switch's label or position); a value outside its range or between a switch's positions\n"
           "    is refused. The IDs and what they take are listed below.\n"
           "  --program NAME starts from a factory program (both settings and its Level Match); --set then\n"
           "    adjusts it (the output trim, Input, Quality, Analog Noise, Stereo Mode, Auto Gain and Mix,\n"
           "    which a program leaves alone, are set before it).\n"
           "  batch renders each FILE as render --in FILE would, to a file of the same name in DIR (made if\n"
           "    its parent exists), N at once (default: the cores, at most 8; 1 to 32). Each output is\n"
           "    written under a temporary name in DIR and renamed when whole. An existing output is kept\n"
           "    unless --overwrite; two FILEs of one name are refused. A file that cannot be rendered is\n"
           "    named with the reason and the rest still rendered; the exit status is then 1. A progress\n"
           "    line is drawn on standard error when that is a terminal.\n"
           "  picture with --signal plays it through first, so that the meters show it.\n"
           "  render writes what a DAW's bounce holds (the latency removed, nothing cut off) as 24-bit PCM,\n"
           "    or with --float as 32-bit float, which keeps a peak above full scale whole; a 24-bit render\n"
           "    that clips says so on standard error. --seconds (default 8, to 3600) and --rate (default\n"
           "    48000, 8000 to 768000 Hz) are for --signal: a file renders whole, at its own rate.\n"
           "    --block (1 to 65536, default 512) is the host's block size. --in reads WAV (RF64 too) as\n"
           "    8-, 16-, 24- or 32-bit PCM or 32- or 64-bit float; a file that ends before its header says\n"
           "    renders what it holds and says so on standard error, one that holds no audio is refused.\n"
           "  response writes PATH.png and PATH.csv (a family: DIR/NAME.png and .csv; DIR is created if its\n"
           "    parent exists); the rate defaults to 96000 so that the curves reach 30 kHz. Families: all, "
        << hesko::hosting::familyNames()
        << ".\n"
           "  No folder is created for an output file: its folder must exist.\n"
           "  The plug-in is --plugin PATH, or else the first found of: ../lib/vst3/Amberslope.vst3 beside\n"
           "    this program (../lib/lv2/Amberslope.lv2 with --format lv2), ~/.vst3/Amberslope.vst3\n"
           "    (~/.lv2/Amberslope.lv2), and for the program in its build tree, the build's own plug-in.\n"
           "  Exit status: 0 done, 1 the plug-in found cannot be loaded or an output cannot be written,\n"
           "    2 a command line that cannot be carried out (the message says why).\n"
           "\n"
           "Parameters (--set ID=VALUE):\n";
    for (const auto& row : hesko::parameters::table)
        std::cout << "  " << juce::String(row.id.data(), row.id.size()).paddedRight(' ', 28)
                  << hesko::parameters::whatItTakes(row) << "\n";
}


// A failure the command line did not cause.
int fail(const juce::String& message)
{
    std::cerr << "amberslope-host: " << message << "\n";
    return 1;
}

enum Command : unsigned
{
    info = 1,
    render = 2,
    picture = 4,
    response = 8,
    batch = 16,
};

constexpr std::pair<const char*, Command> commands[] = {
    {"info", info}, {"render", render}, {"picture", picture}, {"response", response}, {"batch", batch}};

// Each option, whether it takes a value, whether it may be given more than once, and the commands
// it means something to.
struct KnownOption
{
    const char* name;
    bool takesValue;
    bool repeatable;
    unsigned commands;
};

constexpr KnownOption knownOptions[] = {
    {"--plugin", true, false, info | render | response | batch},
    {"--format", true, false, info | render | response | batch},
    {"--rate", true, false, info | render | response},
    {"--block", true, false, info | render | batch},
    {"--in", true, false, render},
    {"--signal", true, false, render | picture},
    {"--seconds", true, false, render | picture},
    {"--out", true, false, render | picture | response},
    {"--float", false, false, render | batch},
    {"--set", true, true, render | picture | batch},
    {"--program", true, false, render | picture | batch},
    {"--out-dir", true, false, batch},
    {"--jobs", true, false, batch},
    {"--overwrite", false, false, batch},
    {"--zoom", true, false, picture},
    {"--curve", true, true, response},
    {"--family", true, false, response},
    {"--title", true, false, response},
};

juce::String commandsOf(unsigned mask)
{
    juce::StringArray names;
    for (const auto& [name, command] : commands)
        if ((mask & command) != 0)
            names.add(name);
    return names.joinIntoString(", ");
}

struct Options
{
    juce::String commandName;
    Command command = info;
    std::set<juce::String> given;
    juce::File plugin;
    Format format = Format::vst3;
    juce::File input;
    juce::String signal;
    juce::File output;
    double seconds = 8.0;
    double rate = 48000.0;
    int block = 512;
    bool floatOutput = false;
    std::vector<std::pair<juce::String, juce::String>> settings;
    std::vector<hesko::hosting::ResponseCurve> curves;
    juce::String family;
    juce::String title;
    juce::String program;
    int zoom = 100;
    juce::File outDir;
    int jobs = 0;
    bool overwrite = false;
    juce::Array<juce::File> inputs;

    bool has(const char* option) const { return given.count(option) != 0; }
};

// The whole text as one finite decimal number, or nothing ("48k", "nan", "0x1f40" are none).
std::optional<double> strictNumber(const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty() || utf8.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A numeric option's value within [low, high] (whole when `whole`), or a message saying what it takes.
std::optional<double> numericOption(const juce::String& option, const juce::String& text, double low,
                                    double high, bool whole, juce::String& error)
{
    const auto value = strictNumber(text);
    if (value && *value >= low && *value <= high && (!whole || std::floor(*value) == *value))
        return value;
    error = option + " takes " + (whole ? "a whole number" : "a number") + " from " +
            hesko::hosting::plainNumber(low, 6) + " to " + hesko::hosting::plainNumber(high, 6) + ", not \"" +
            text + "\"";
    return std::nullopt;
}

// "Label|lowFrequency=60,lowBoost=10" -> a curve; false when it has no label or a setting lacks "=".
bool parseCurve(const juce::String& text, hesko::hosting::ResponseCurve& curve)
{
    curve.label = text.upToFirstOccurrenceOf("|", false, false).trim();
    if (curve.label.isEmpty() || !text.contains("|"))
        return false;
    for (const auto& setting :
         juce::StringArray::fromTokens(text.fromFirstOccurrenceOf("|", false, false), ",", ""))
    {
        if (setting.trim().isEmpty())
            continue;
        if (!setting.contains("=") || setting.upToFirstOccurrenceOf("=", false, false).trim().isEmpty())
            return false;
        curve.settings.push_back({setting.upToFirstOccurrenceOf("=", false, false).trim(),
                                  setting.fromFirstOccurrenceOf("=", false, false).trim()});
    }
    return true;
}

// One option's value into `o`; a refusal's exit status when the value is not one it takes.
std::optional<int> takeValue(const juce::String& option, const juce::String& value, Options& o)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String error;
    if (option == "--plugin")
        o.plugin = cwd.getChildFile(value);
    else if (option == "--format")
    {
        if (value != "vst3" && value != "lv2")
            return refuse("--format takes vst3 or lv2, not \"" + value + "\"");
        o.format = value == "lv2" ? Format::lv2 : Format::vst3;
    }
    else if (option == "--in")
        o.input = cwd.getChildFile(value);
    else if (option == "--signal")
    {
        if (value != "sweep" && value != "pink" && value != "drums")
            return refuse("--signal takes sweep, pink or drums, not \"" + value + "\"");
        o.signal = value;
    }
    else if (option == "--out")
        o.output = cwd.getChildFile(value);
    else if (option == "--seconds")
    {
        const auto seconds = numericOption(option, value, 0.001, 3600.0, false, error);
        if (!seconds)
            return refuse(error);
        o.seconds = *seconds;
    }
    else if (option == "--rate")
    {
        const auto rate = numericOption(option, value, 8000.0, 768000.0, false, error);
        if (!rate)
            return refuse(error);
        o.rate = *rate;
    }
    else if (option == "--block")
    {
        const auto block = numericOption(option, value, 1.0, 65536.0, true, error);
        if (!block)
            return refuse(error);
        o.block = static_cast<int>(*block);
    }
    else if (option == "--float")
        o.floatOutput = true;
    else if (option == "--set")
    {
        const auto id = value.upToFirstOccurrenceOf("=", false, false).trim();
        if (!value.contains("=") || id.isEmpty())
            return refuse("--set takes ID=VALUE, not \"" + value + "\"",
                          "see amberslope-host info for the parameters and their IDs");
        o.settings.emplace_back(id, value.fromFirstOccurrenceOf("=", false, false));
    }
    else if (option == "--program")
        o.program = value;
    else if (option == "--zoom")
    {
        const auto percent = value.getIntValue();
        if (!value.containsOnly("0123456789") || value.isEmpty() ||
            std::find(std::begin(hesko::state::zoomLevels), std::end(hesko::state::zoomLevels), percent) ==
                std::end(hesko::state::zoomLevels))
            return refuse("--zoom takes 75, 100, 125, 150 or 200, not \"" + value + "\"");
        o.zoom = percent;
    }
    else if (option == "--curve")
    {
        hesko::hosting::ResponseCurve curve;
        if (!parseCurve(value, curve))
            return refuse("a curve is 'LABEL|ID=VALUE,ID=VALUE', not '" + value + "'");
        o.curves.push_back(curve);
    }
    else if (option == "--family")
    {
        bool known = value == "all";
        for (const auto& family : hesko::hosting::referenceFamilies())
            known = known || family.name == value;
        if (!known)
            return refuse("--family takes all, " + hesko::hosting::familyNames() + ", not \"" + value + "\"");
        o.family = value;
    }
    else if (option == "--title")
        o.title = value;
    else if (option == "--out-dir")
        o.outDir = cwd.getChildFile(value);
    else if (option == "--jobs")
    {
        const auto jobs =
            numericOption(option, value, 1.0, hesko::hosting::BatchRender::mostJobs, true, error);
        if (!jobs)
            return refuse(error);
        o.jobs = static_cast<int>(*jobs);
    }
    else if (option == "--overwrite")
        o.overwrite = true;
    return std::nullopt;
}

// What each command needs, and options that mean nothing together.
std::optional<int> checkCombination(const Options& o)
{
    const auto needs = [&o](const char* option, const juce::String& what) -> std::optional<int>
    {
        if (o.has(option))
            return std::nullopt;
        return refuse(o.commandName + " needs " + what);
    };
    if (o.command == render)
    {
        if (o.has("--in") == o.has("--signal"))
            return refuse(o.has("--in") ? "--in and --signal exclude each other: render one of them"
                                        : "render needs --in FILE.wav or --signal sweep|pink|drums");
        if (o.has("--in") && o.has("--seconds"))
            return refuse("--seconds is for --signal: a file renders whole");
        if (o.has("--in") && o.has("--rate"))
            return refuse("--rate is for --signal: a file renders at its own rate");
        return needs("--out", "--out FILE.wav");
    }
    if (o.command == picture)
        return needs("--out", "--out FILE.png");
    if (o.command == response)
    {
        if (o.has("--curve") == o.has("--family"))
            return refuse(o.has("--curve") ? "--curve and --family exclude each other"
                                           : "response needs --curve 'LABEL|ID=VALUE,...' or --family NAME");
        if (o.has("--title") && o.has("--family"))
            return refuse("--title is for --curve: a family has its own title");
        return needs("--out", o.has("--family") ? "--out DIR" : "--out PATH");
    }
    if (o.command == batch && o.inputs.isEmpty())
        return refuse("batch needs the WAV files to render");
    if (o.command == batch)
        return needs("--out-dir", "--out-dir DIR");
    return std::nullopt;
}

// The command line into `o`, or the exit status to stop with (help and version included).
std::optional<int> parse(const juce::StringArray& args, Options& o)
{
    if (args.isEmpty())
        return refuse("no command given (info, render, picture, response or batch)");
    const auto help = []
    {
        printHelp();
        return 0;
    };
    const auto version = []
    {
        std::cout << "amberslope-host " << AMBERSLOPE_VERSION << "\n";
        return 0;
    };
    if (args[0] == "--help" || args[0] == "-h")
        return help();
    if (args[0] == "--version")
        return version();
    o.commandName = args[0];
    const auto command = std::find_if(std::begin(commands), std::end(commands),
                                      [&](const auto& entry) { return o.commandName == entry.first; });
    if (command == std::end(commands))
        return refuse((o.commandName.startsWith("-") ? "a command comes first, not " : "unknown command ") +
                      o.commandName + " (info, render, picture, response or batch)");
    o.command = command->second;

    bool filesOnly = false;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& name = args[i];
        // batch's files are the arguments that are neither an option nor its value; after "--", every
        // argument is one, even a name that starts with "-".
        if (o.command == batch && (filesOnly || !name.startsWith("-")))
        {
            o.inputs.add(juce::File::getCurrentWorkingDirectory().getChildFile(name));
            continue;
        }
        if (o.command == batch && name == "--")
        {
            filesOnly = true;
            continue;
        }
        if (name == "--help" || name == "-h")
            return help();
        if (name == "--version")
            return version();
        const auto known = std::find_if(std::begin(knownOptions), std::end(knownOptions),
                                        [&](const KnownOption& option) { return name == option.name; });
        if (known == std::end(knownOptions))
            return refuse(name.startsWith("-") ? "unknown option " + name
                                               : "unexpected \"" + name + "\" (values follow their option)");
        if ((known->commands & o.command) == 0)
            return refuse(name + " is not an option of " + o.commandName + " (it is for " +
                          commandsOf(known->commands) + ")");
        if (!known->repeatable && o.has(known->name))
            return refuse(name + " is given twice");
        o.given.insert(known->name);
        juce::String value;
        if (known->takesValue)
        {
            if (i + 1 >= args.size())
                return refuse(name + " needs a value");
            value = args[++i];
        }
        if (const auto refused = takeValue(name, value, o))
            return refused;
    }
    return checkCombination(o);
}

// Where the plug-in is looked for without --plugin, in order: where an install puts it beside the
// tool (BIN/../lib/vst3, so /usr/bin finds /usr/lib/vst3), the user's own plug-in folder, and, for the
// tool as built and never for a copy installed elsewhere, the plug-in built beside it.
juce::Array<juce::File> pluginSearchPath(Format format)
{
    const bool lv2 = format == Format::lv2;
    const char* bundle = lv2 ? "Amberslope.lv2" : "Amberslope.vst3";
    const auto self = juce::File::getSpecialLocation(juce::File::hostApplicationPath);
    juce::Array<juce::File> places{self.getParentDirectory()
                                       .getSiblingFile("lib")
                                       .getChildFile(lv2 ? "lv2" : "vst3")
                                       .getChildFile(bundle),
                                   juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                       .getChildFile(lv2 ? ".lv2" : ".vst3")
                                       .getChildFile(bundle)};
    std::error_code unknown;
    if (std::filesystem::equivalent(self.getFullPathName().toStdString(), AMBERSLOPE_BUILT_TOOL, unknown))
        places.add(juce::File(lv2 ? AMBERSLOPE_BUILT_LV2 : AMBERSLOPE_BUILT_VST3));
    return places;
}

// The plug-in --plugin names, or the first one found (`bundle` says which); the exit status when
// there is none to load.
std::optional<int> loadPlugin(const Options& o, HostedPlugin& plugin, juce::File& bundle)
{
    bundle = o.plugin;
    const char* formatName = o.format == Format::lv2 ? "LV2" : "VST3";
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
// and adjusts it. `carryIn` runs after each stage, so that a hosted plug-in has taken the program before
// anything adjusts it.
template <typename CarryIn>
std::optional<int> applySettings(juce::AudioProcessor& plugin, const Options& o, CarryIn&& carryIn)
{
    const auto programLeavesAlone = [](const juce::String& id)
    { return !hesko::presets::programSets(id.toRawUTF8()); };
    const auto set = [&](bool beforeProgram) -> std::optional<int>
    {
        for (const auto& [id, value] : o.settings)
        {
            if (programLeavesAlone(id) != beforeProgram)
                continue;
            juce::String error;
            if (!hesko::hosting::setParameterFromText(plugin, id, value, error))
                return refuse(error, value.contains("=") ? "give each setting its own --set"
                                                         : "see amberslope-host info for the parameters");
        }
        return std::nullopt;
    };
    if (const auto refused = set(true))
        return refused;
    if (o.program.isNotEmpty())
    {
        const auto names = hesko::hosting::programNames(plugin);
        if (!names.contains(o.program))
            return refuse("no program \"" + o.program + "\"",
                          "see amberslope-host info for the programs' names");
        plugin.setCurrentProgram(names.indexOf(o.program));
    }
    carryIn();
    // JUCE's LV2 host takes a program as a preset, restoring the plug-in's state from it, and with it
    // what was set before: that is set again (for a VST3 it still holds).
    const auto* hosted = dynamic_cast<const juce::AudioPluginInstance*>(&plugin);
    if (o.program.isNotEmpty() && hosted != nullptr && hosted->getPluginDescription().pluginFormatName == "LV2")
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

// Settings for a hosted plug-in, given as a running host gives them: the plug-in hears a change in its
// next block, so each stage is followed by a silent block (and the messages the plug-in sends back).
// Then a program lands before what adjusts it, and an LV2 plug-in, which JUCE's host re-creates from
// its saved state whenever it prepares it, holds every change in that state before it is prepared again
// for the work itself.
template <typename Apply>
std::optional<int> applyWhileRunning(juce::AudioPluginInstance& plugin, int channels, double rate, int block,
                                     Apply&& apply)
{
    plugin.setNonRealtime(true);
    plugin.setPlayConfigDetails(channels, channels, rate, block);
    plugin.prepareToPlay(rate, block);
    juce::AudioBuffer<float> silence(channels, block);
    juce::MidiBuffer none;
    const auto carryIn = [&]
    {
        silence.clear();
        plugin.processBlock(silence, none);
        if (auto* messages = juce::MessageManager::getInstanceWithoutCreating())
            messages->runDispatchLoopUntil(10);
    };
    carryIn(); // running before anything changes, as in a host
    const auto refused = apply(carryIn);
    plugin.releaseResources();
    return refused;
}

// Why an output file cannot be written, checked before any work: its folder must exist (none is made
// for it), and it must be neither a folder nor a read-only file.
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

// Writes beside the target and then replaces it, so a failed write leaves an earlier file whole.
template <typename Write> bool replaceFile(const juce::File& target, Write&& write)
{
    juce::TemporaryFile temporary(target);
    {
        std::unique_ptr<juce::OutputStream> stream = temporary.getFile().createOutputStream();
        if (stream == nullptr || !write(stream))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    return replaceFile(
        file,
        [&](std::unique_ptr<juce::OutputStream>& stream)
        {
            // The writer owns the stream and completes the header when it goes.
            const auto writer =
                hesko::juce_compat::createWavWriter(stream, rate, audio.getNumChannels(), bits);
            return writer != nullptr && writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        });
}

bool writePng(const juce::File& file, const juce::Image& image)
{
    return replaceFile(file, [&](std::unique_ptr<juce::OutputStream>& stream)
                       { return juce::PNGImageFormat().writeImageToStream(image, *stream); });
}

int runInfo(const Options& o)
{
    HostedPlugin plugin;
    juce::File bundle;
    if (const auto failed = loadPlugin(o, plugin, bundle))
        return *failed;
    // The layouts first, while a host can still ask; a VST3 reports its latency through the host's
    // component handler once it has been prepared and run.
    const auto layouts = hesko::hosting::probeLayouts(*plugin.instance);
    plugin.instance->prepareToPlay(o.rate, o.block);
    juce::AudioBuffer<float> silence(2, o.block);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.instance->processBlock(silence, midi);
    std::cout << hesko::hosting::describe(plugin, layouts);
    plugin.instance->releaseResources();
    return 0;
}

// What a fixed-point file cannot hold: samples beyond full scale, and the loudest of them.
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
        if (setting->first == ids::outputGain)
            if (const auto db = hesko::control_profile::parseHostText(ids::outputGain, setting->second))
                return *db;
    return hesko::parameters::row(ids::outputGain).defaultValue;
}

// Says how far a 24-bit render went over full scale, and how to keep it: the output trim lowered by
// as much (it follows the valve stage, so it lowers the peak by exactly that), or a float file.
void warnOfClipping(const Options& o, const Overs& overs, juce::int64 total)
{
    const double overDb = juce::Decibels::gainToDecibels(overs.peak);
    const double share =
        100.0 * static_cast<double>(overs.samples) / static_cast<double>(std::max<juce::int64>(1, total));
    const double lowered = outputTrimOf(o) - std::ceil(overDb * 10.0 + 1e-9) / 10.0;
    const auto remedy =
        lowered >= -12.0
            ? "lower it with --set outputGain=" + juce::String(lowered, 1) + " or write --float"
            : juce::String("that is more than the output trim takes back (down to -12 dB): write "
                           "--float, or lower --set inputGain");
    std::cerr << "amberslope-host: warning: the render peaks " << juce::String(overDb, 2)
              << " dB over full scale and " << overs.samples << " samples (" << juce::String(share, 1)
              << " %) clip in the 24-bit file; " << remedy << "\n";
}

int runRender(Options o)
{
    juce::AudioBuffer<float> input;
    juce::String shortfall;
    if (o.signal.isNotEmpty())
        hesko::hosting::TestSignals::byName(o.signal, o.rate, o.seconds, input);
    else if (const auto why = hesko::hosting::readWavFile(o.input, input, o.rate, shortfall))
        return refuse("--in: " + *why);
    if (const auto why = unwritable(o.output))
        return refuse(*why);

    HostedPlugin plugin;
    juce::File bundle;
    if (const auto failed = loadPlugin(o, plugin, bundle))
        return *failed;
    if (!hesko::hosting::takesChannels(*plugin.instance, input.getNumChannels()))
        return refuse((o.signal.isNotEmpty() ? "--signal: " : "--in: " + o.input.getFullPathName() + " is ") +
                      juce::String(input.getNumChannels() == 1 ? "mono" : "stereo") + ", which the " +
                      plugin.description.pluginFormatName + " plug-in does not take");
    if (const auto refused = applyWhileRunning(*plugin.instance, input.getNumChannels(), o.rate, o.block,
                                               [&](const auto& carryIn)
                                               { return applySettings(*plugin.instance, o, carryIn); }))
        return *refused;
    if (shortfall.isNotEmpty())
        std::cerr << "amberslope-host: warning: --in: " << shortfall << "\n";

    const auto result = hesko::hosting::renderOffline(*plugin.instance, input, o.rate, o.block);
    const int bits = o.floatOutput ? 32 : 24;
    if (!writeWav(o.output, result.output, o.rate, bits))
        return fail("cannot write " + o.output.getFullPathName());
    const auto db = [](double v)
    { return juce::String(juce::Decibels::gainToDecibels(v, -200.0), 2) + " dBFS"; };
    std::cout << "Rendered " << hesko::hosting::plainSeconds(input.getNumSamples() / o.rate) << " s at "
              << hesko::hosting::plainNumber(o.rate, 6) << " Hz, " << input.getNumChannels()
              << " channel(s), blocks of " << o.block << "\n"
              << "Plug-in:       " << bundle.getFullPathName() << "\n"
              << "Output:        " << o.output.getFullPathName() << " ("
              << (o.floatOutput ? "32-bit float" : "24-bit PCM") << ")\n"
              << "Peak:          " << db(result.peak) << "\n"
              << "RMS:           " << db(result.rms) << "\n"
              << "Latency:       " << result.latencySamples << " samples\n"
              << "Real time:     " << juce::String(result.realtimeFactor, 1) << "x\n";
    if (const auto overs = oversOf(result.output); !o.floatOutput && overs.samples > 0)
        warnOfClipping(o, overs,
                       static_cast<juce::int64>(result.output.getNumChannels()) *
                           result.output.getNumSamples());
    return 0;
}

// The files rendered as render renders each, by the same loading and the same settings.
int runBatch(const Options& o)
{
    hesko::hosting::BatchRender batch(
        {o.inputs, o.outDir, o.jobs, o.block, o.floatOutput, o.overwrite},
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

int runPicture(const Options& o)
{
    if (const auto why = unwritable(o.output))
        return refuse(*why);
    AmberslopeAudioProcessor processor;
    // As a project that saved it (100 % unless asked): the user's own default neither counts nor changes.
    processor.setEditorZoom(o.zoom);
    if (const auto refused = applySettings(processor, o, [] {}))
        return *refused;
    // With a test signal played through the open panel first, the meters, the drive lamp and the
    // analyser show it, drawn as a display would at 30 frames a second of the signal.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* panel = dynamic_cast<AmberslopeAudioProcessorEditor*>(editor.get());
    if (o.signal.isNotEmpty())
    {
        juce::AudioBuffer<float> input;
        hesko::hosting::TestSignals::byName(o.signal, o.rate, o.seconds, input);
        processor.setNonRealtime(true);
        processor.setPlayConfigDetails(input.getNumChannels(), input.getNumChannels(), o.rate, o.block);
        processor.prepareToPlay(o.rate, o.block);
        juce::AudioBuffer<float> block(input.getNumChannels(), o.block);
        juce::MidiBuffer midi;
        const int frame = std::max(1, static_cast<int>(o.rate / 30.0));
        for (int start = 0, sinceFrame = 0; start < input.getNumSamples(); start += o.block)
        {
            const int length = std::min(o.block, input.getNumSamples() - start);
            block.setSize(input.getNumChannels(), length, false, false, true);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom(ch, 0, input, ch, start, length);
            processor.processBlock(block, midi);
            if ((sinceFrame += length) >= frame && panel != nullptr)
            {
                sinceFrame = 0;
                panel->refreshMeters();
            }
        }
    }
    if (panel != nullptr)
        panel->refreshMeters();
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    if (!writePng(o.output, image))
        return fail("cannot write " + o.output.getFullPathName());
    std::cout << "Editor picture: " << o.output.getFullPathName() << " (" << image.getWidth() << " x "
              << image.getHeight() << ")\n";
    return 0;
}

// Measures every curve of a family through a fresh instance each and writes BASE.png and BASE.csv;
// the exit status when it cannot.
std::optional<int> measureAndWrite(const Options& o, hesko::hosting::ResponseFamily family,
                                   const juce::File& base)
{
    const auto frequencies = hesko::hosting::responseFrequencies(o.rate);
    for (auto& curve : family.curves)
    {
        HostedPlugin plugin;
        juce::File bundle;
        if (const auto failed = loadPlugin(o, plugin, bundle))
            return failed;
        const auto refused = applyWhileRunning(
            *plugin.instance, 2, o.rate, o.block,
            [&](const auto& carryIn) -> std::optional<int>
            {
                for (const auto& [id, value] : curve.settings)
                {
                    juce::String error;
                    if (!hesko::hosting::setParameterFromText(*plugin.instance, id, value, error))
                        return refuse(curve.label + ": " + error,
                                      "see amberslope-host info for the parameters");
                }
                carryIn();
                return std::nullopt;
            });
        if (refused)
            return refused;
        curve.db = hesko::hosting::measureMagnitudeDb(*plugin.instance, o.rate, frequencies);
    }
    const auto png = base.withFileExtension("png");
    const auto csv = base.withFileExtension("csv");
    const auto image = hesko::hosting::drawResponsePlot(family.title, frequencies, family.curves, o.rate);
    if (!writePng(png, image) ||
        !csv.replaceWithText(hesko::hosting::responseCsv(frequencies, family.curves)))
        return fail("cannot write " + png.getFullPathName() + " or its CSV");
    std::cout << "Response plot: " << png.getFullPathName() << " (" << family.curves.size()
              << " curves, CSV beside it)\n";
    return std::nullopt;
}

int runResponse(Options o)
{
    if (!o.has("--rate"))
        o.rate = 96000.0;
    if (o.family.isNotEmpty())
    {
        // The folder asked for is made, but not the folders above it.
        if (o.output.existsAsFile())
            return refuse("--out: " + o.output.getFullPathName() + " is a file, not a folder");
        if (!o.output.getParentDirectory().isDirectory())
            return refuse("--out: no folder " + o.output.getParentDirectory().getFullPathName() +
                          " to make " + o.output.getFileName() + " in (none is created)");
        if (!o.output.isDirectory() && !o.output.createDirectory())
            return refuse("--out: cannot make the folder " + o.output.getFullPathName());
        for (const auto& family : hesko::hosting::referenceFamilies())
            if (o.family == "all" || o.family == family.name)
                if (const auto failed = measureAndWrite(o, family, o.output.getChildFile(family.name)))
                    return *failed;
        return 0;
    }
    for (const auto* extension : {"png", "csv"})
        if (const auto why = unwritable(o.output.withFileExtension(extension)))
            return refuse(*why);
    hesko::hosting::ResponseFamily family{o.output.getFileName(), o.title, o.curves};
    if (family.title.isEmpty())
        family.title = "Magnitude response";
    const auto failed = measureAndWrite(o, family, o.output);
    return failed ? *failed : 0;
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    Options options;
    if (const auto stop = parse(args, options))
        return *stop;
    switch (options.command)
    {
    case info:
        return runInfo(options);
    case render:
        return runRender(options);
    case picture:
        return runPicture(options);
    case response:
        return runResponse(options);
    case batch:
        return runBatch(options);
    }
    return 2;
}
