// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The command line, declared once as CLI11's subcommands and options: CLI11 reads it and writes the
// help from the same table; each option's value is checked as CLI11 hands it over, and what the
// options mean together is checked after.

#include "../StrictNumber.h"
#include "BatchRender.h"
#include "CommandLineRefusal.h"
#include "HostCommands.h"
#include "PlainNumber.h"
#include "PluginFolders.h"
#include "state/ParameterText.h"
#include "state/StateValidation.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace hesko::hosting
{
namespace
{
// Command names and their enum values, read both ways: name by Command when the subcommands are
// declared, Command by name once CLI11 has chosen one.
constexpr std::pair<const char*, Command> commands[] = {{"info", Command::info},
                                                        {"render", Command::render},
                                                        {"picture", Command::picture},
                                                        {"response", Command::response},
                                                        {"batch", Command::batch}};
// Appended to refusals about a missing or unknown command.
constexpr const char* commandList = " (info, render, picture, response or batch)";

constexpr unsigned bit(Command command)
{
    // Each Command is one bit, so a set of commands fits in one unsigned: an option for info and
    // render holds bit(info) | bit(render), tested with &.
    return 1u << static_cast<unsigned>(command);
}

constexpr unsigned info = bit(Command::info), render = bit(Command::render), picture = bit(Command::picture),
                   response = bit(Command::response), batch = bit(Command::batch);

// A value its option does not take: thrown from the option's check while CLI11 hands the values over,
// and said as every refusal is.
struct Refusal
{
    juce::String message;
    // Defaults to the common help hint; --state passes an empty hint.
    juce::String hint = helpHint;
};

// A numeric option's value within [low, high] (whole when `whole`), spaces around it allowed.
double number(const char* option, const std::string& text, double low, double high, bool whole)
{
    // strictNumber gives nothing for text that is not a number. Example: " 48000 " is trimmed and
    // taken by --rate, while 44.1 for --block fails the whole test, since floor(44.1) is 44.
    const auto value = tools::strictNumber(juce::String(text).trim().toStdString());
    if (value && *value >= low && *value <= high && (!whole || std::floor(*value) == *value))
        return *value;
    // Bounds are printed through plainNumber with a precision of 6, so the refusal names the range
    // as the help does.
    throw Refusal{juce::String(option) + " takes " + (whole ? "a whole number" : "a number") + " from " +
                  plainNumber(low, 6) + " to " + plainNumber(high, 6) + ", not \"" + text + "\""};
}

juce::File fileNamed(const std::string& text)
{
    // Names are resolved against the current working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(text.c_str()));
}

// "Label|lowFrequency=60,lowBoost=10" -> a curve; nothing when it has no label or a setting lacks "=".
std::optional<ResponseCurve> curveOf(const juce::String& text)
{
    ResponseCurve curve;
    // upToFirstOccurrenceOf returns the whole text when there is no bar, so "Flat" alone would
    // have a label; the contains check below refuses it, while "Flat|" is a curve with no
    // settings.
    curve.label = text.upToFirstOccurrenceOf("|", false, false).trim();
    if (curve.label.isEmpty() || !text.contains("|"))
        return std::nullopt;
    for (const auto& setting :
         juce::StringArray::fromTokens(text.fromFirstOccurrenceOf("|", false, false), ",", ""))
    {
        // Empty pieces between commas are skipped: "A|x=1,,y=2" gives two settings.
        if (setting.trim().isEmpty())
            continue;
        // A piece without "=" or with nothing before it spoils the whole curve, not just that
        // setting.
        if (!setting.contains("=") || setting.upToFirstOccurrenceOf("=", false, false).trim().isEmpty())
            return std::nullopt;
        curve.settings.push_back({setting.upToFirstOccurrenceOf("=", false, false).trim(),
                                  setting.fromFirstOccurrenceOf("=", false, false).trim()});
    }
    return curve;
}

// Each option: what it takes as the help shows it (none for a switch), the commands it means something
// to and those that need it, whether it may be given more than once, its help, and how its value is
// taken into the options (a switch is read from whether it was given).
struct OptionRow
{
    const char* name;
    // A null takes marks a switch, declared as a CLI11 flag with no value and no take function.
    const char* takes;
    unsigned commands;
    // Commands for which CLI11 is told the option is required.
    unsigned neededBy;
    bool repeatable;
    std::string help;
    // Stores a value into the options, throwing Refusal when the value is not taken; called once
    // for each occurrence.
    void (*take)(Options& o, const std::string& value);
};

std::vector<OptionRow> optionTable()
{
    const auto family = "a reference family: all, " + familyNames().toStdString();
    return {
        {"--plugin", "PATH", info | render | response | batch, 0, false,
         "the plug-in bundle; without it the first found of " + installedPluginPlacesInWords().toStdString() +
             " and, for the program in its build tree, the build's own",
         [](Options& o, const std::string& value) { o.plugin = fileNamed(value); }},
        {"--format", "vst3|lv2|clap", info | render | response | batch, 0, false,
         JUCE_PLUGINHOST_LV2
             ? "the plug-in's format (default vst3)"
             : "the plug-in's format (default vst3; this build hosts no LV2, which is built for Linux)",
         [](Options& o, const std::string& value)
         {
             if (value != "vst3" && value != "lv2" && value != "clap")
                 throw Refusal{"--format takes vst3, lv2 or clap, not \"" + juce::String(value) + "\""};
             // JUCE_PLUGINHOST_LV2 is fixed at build time; this refusal carries its own hint
             // toward the formats the build hosts.
             if (value == "lv2" && !JUCE_PLUGINHOST_LV2)
                 throw Refusal{"--format lv2: this build hosts no LV2 plug-ins (the LV2 is built for Linux)",
                               "use --format vst3 or clap"};
             o.format = value == "lv2"    ? HostedPlugin::Format::lv2
                        : value == "clap" ? HostedPlugin::Format::clap
                                          : HostedPlugin::Format::vst3;
         }},
        {"--rate", "HZ", info | render | response, 0, false,
         "the sample rate, 8000 to 768000 (default 48000; for response 96000, so that the curves reach "
         "30 kHz); render takes it with --signal only: a file renders at its own rate",
         [](Options& o, const std::string& value)
         { o.rate = number("--rate", value, 8000.0, 768000.0, false); }},
        {"--block", "N", info | render | batch, 0, false, "the host's block size, 1 to 65536 (default 512)",
         [](Options& o, const std::string& value)
         { o.block = static_cast<int>(number("--block", value, 1.0, 65536.0, true)); }},
        {"--in", "FILE", render, 0, false,
         "the audio file to render, whole and at its own rate: WAV (RF64 too), W64, AIFF, FLAC or Ogg, mono "
         "or stereo, 8000 to 768000 Hz, up to an hour; one that ends before its header says renders what "
         "it holds and says so, one that holds no audio is refused",
         [](Options& o, const std::string& value) { o.input = fileNamed(value); }},
        {"--signal", "sweep|pink|drums", render | picture, 0, false,
         "a generated signal to render; for picture, played through first so that the meters show it",
         [](Options& o, const std::string& value)
         {
             if (value != "sweep" && value != "pink" && value != "drums")
                 throw Refusal{"--signal takes sweep, pink or drums, not \"" + juce::String(value) + "\""};
             o.signal = value;
         }},
        {"--seconds", "S", render | picture, 0, false, "the signal's length, 0.001 to 3600 (default 8)",
         [](Options& o, const std::string& value)
         { o.seconds = number("--seconds", value, 0.001, 3600.0, false); }},
        {"--out", "FILE", render | picture | response, render | picture | response, false,
         "where to write, in a folder that exists: render's audio file (WAV, FLAC or AIFF by its "
         "extension; any other name WAV), picture's PNG, response's PATH.png and PATH.csv (with --family "
         "the folder DIR, made if the folder it is in exists); an earlier file is replaced once the new one "
         "is whole",
         [](Options& o, const std::string& value) { o.output = fileNamed(value); }},
        {"--out-format", "wav|flac|aiff", render | batch, 0, false,
         "the format written: render's when --out's name names none (a name of another format is "
         "refused); batch's for every output, each then named with its extension (without it each file "
         "keeps its input's format; W64 and Ogg inputs need it)",
         [](Options& o, const std::string& value)
         {
             // containerCalled gives nothing for a name it does not know, which is refused below.
             o.written.container = containerCalled(value);
             if (!o.written.container)
                 throw Refusal{"--out-format takes wav, flac or aiff, not \"" + juce::String(value) + "\""};
         }},
        {"--bits", "16|24|32", render | batch, 0, false,
         "whole-number samples of that width (FLAC holds 16 or 24); without it or --float, the input's own "
         "(8-bit as 16, 64-bit float as 32-bit float, FLAC at most 24), and 24 for a signal or Ogg",
         [](Options& o, const std::string& value)
         {
             // Only these three texts get past the check, so stoi cannot fail on them.
             if (value != "16" && value != "24" && value != "32")
                 throw Refusal{"--bits takes 16, 24 or 32, not \"" + juce::String(value) + "\""};
             o.written.bits = std::stoi(value);
         }},
        {"--float", nullptr, render | batch, 0, false,
         "32-bit float samples (WAV and AIFF), which keep a peak above full scale whole; a render into "
         "whole-number samples that clips says so on standard error",
         nullptr},
        {"--set", "ID=VALUE", render | picture | batch, 0, true,
         "a parameter in its own units, as a host takes it (12k, 6,25, -3 dB, a switch's label or "
         "position); a value outside its range or between a switch's positions is refused; one setting per "
         "--set, as many as needed (the IDs are listed below and by info)",
         [](Options& o, const std::string& text)
         {
             const juce::String value(text);
             // The id is trimmed; everything after the first "=" is kept as the value untrimmed,
             // so "a=b=c" gives id a and value "b=c".
             const auto id = value.upToFirstOccurrenceOf("=", false, false).trim();
             if (!value.contains("=") || id.isEmpty())
                 throw Refusal{"--set takes ID=VALUE, not \"" + value + "\"",
                               "see amberslope-host info for the parameters and their IDs"};
             o.settings.emplace_back(id, value.fromFirstOccurrenceOf("=", false, false));
         }},
        {"--program", "NAME", render | picture | batch, 0, false,
         "start from a factory program, by the name info lists (its settings and Level Match); --set then "
         "adjusts it (the output trim, Input, Quality, Analog Noise, Stereo Mode, Auto Gain and Mix, which a "
         "program leaves alone, are set before it)",
         [](Options& o, const std::string& value) { o.program = value; }},
        {"--state", "FILE", render, 0, false,
         "start from a state the plug-in saved (the block a host keeps in its session); then --program and "
         "--set; a state the plug-in cannot read changes nothing, as in a host",
         [](Options& o, const std::string& value)
         {
             const auto file = fileNamed(value);
             // A saved state is a few kilobytes: anything past a megabyte is no state of ours.
             constexpr juce::int64 mostBytes = 1 << 20;
             // The size is checked before the file is read, so a large file is refused without
             // loading it; an empty file is refused as well, with an empty hint.
             if (!file.existsAsFile() || file.getSize() > mostBytes || !file.loadFileAsData(o.state) ||
                 o.state.isEmpty())
                 throw Refusal{
                     "--state: " + juce::String(value) + " is no readable state file (at most 1 MB)", ""};
         }},
        {"--out-dir", "DIR", batch, batch, false,
         "the folder to write into, made if the folder it is in exists; each output is written under a "
         "temporary name there and renamed when whole",
         [](Options& o, const std::string& value) { o.outDir = fileNamed(value); }},
        {"--jobs", "N", batch, 0, false,
         "plug-in instances rendering at once, 1 to 32 (default: the cores, at most 8)",
         [](Options& o, const std::string& value)
         { o.jobs = static_cast<int>(number("--jobs", value, 1.0, BatchRender::mostJobs, true)); }},
        {"--overwrite", nullptr, batch, 0, false,
         "replace outputs that exist; without it each is kept, named, and the exit status is 1", nullptr},
        {"--zoom", "PERCENT", picture, 0, false, "the panel's zoom: 75, 100, 125, 150 or 200 (default 100)",
         [](Options& o, const std::string& value)
         {
             // atoi alone would take "100x" as 100 and an empty text as 0; the digit check refuses
             // both before the value is looked up among the zoom levels.
             const auto percent = std::atoi(value.c_str());
             if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                 std::find(std::begin(state::zoomLevels), std::end(state::zoomLevels), percent) ==
                     std::end(state::zoomLevels))
                 throw Refusal{"--zoom takes 75, 100, 125, 150 or 200, not \"" + juce::String(value) + "\""};
             o.zoom = percent;
         }},
        {"--curve", "'LABEL|ID=VALUE,...'", response, 0, true,
         "a curve: its label, a bar and its settings separated by commas ('Flat|' for none); as many as "
         "needed",
         [](Options& o, const std::string& value)
         {
             const auto curve = curveOf(value);
             if (!curve)
                 throw Refusal{"a curve is 'LABEL|ID=VALUE,ID=VALUE', not '" + juce::String(value) + "'"};
             o.curves.push_back(*curve);
         }},
        {"--family", "NAME|all", response, 0, false, family,
         [](Options& o, const std::string& value)
         {
             bool known = value == "all";
             // The name must equal one of the reference families exactly, or be all.
             for (const auto& each : referenceFamilies())
                 known = known || each.name == juce::String(value);
             if (!known)
                 throw Refusal{"--family takes all, " + familyNames() + ", not \"" + juce::String(value) +
                               "\""};
             o.family = value;
         }},
        {"--title", "TEXT", response, 0, false, "the plot's title, with --curve",
         [](Options& o, const std::string& value) { o.title = value; }},
    };
}

// The commands, what each does, and which options exclude or need others there.
struct CommandRow
{
    // The subcommand this row declares; its name comes from commands.
    Command command;
    const char* help;
    // Pairs of option names handed to CLI11's excludes and needs for this command; each name must
    // be an option declared for it, since get_option is called on both.
    std::vector<std::pair<const char*, const char*>> excludes;
    std::vector<std::pair<const char*, const char*>> needs;
};

std::vector<CommandRow> commandTable()
{
    return {
        {Command::info,
         "what a host sees: identity, layouts, latency, the parameters with the IDs --set takes, and the "
         "programs --program takes",
         {},
         {}},
        {Command::render,
         "an offline render of an audio file or a generated signal, written as a DAW's bounce holds it: the "
         "latency taken off the front, nothing cut off the end",
         {{"--in", "--signal"}, {"--float", "--bits"}},
         {{"--seconds", "--signal"}, {"--rate", "--signal"}}},
        {Command::picture, "the editor drawn headlessly into a PNG", {}, {}},
        {Command::response,
         "magnitude responses measured through the plug-in (a fresh instance for each curve), drawn into a "
         "PNG "
         "and written to a CSV",
         {{"--curve", "--family"}, {"--title", "--family"}},
         {}},
        {Command::batch,
         "files rendered as render --in renders each, into files of the same names in one folder, by a few "
         "plug-in instances at once; an output that exists is kept unless --overwrite, two files of one name "
         "are refused, and a file that cannot be rendered is named with the reason while the rest are "
         "rendered (the exit status is then 1); a progress line is drawn on standard error when that is a "
         "terminal",
         {{"--float", "--bits"}},
         {}},
    };
}

juce::String parameterList()
{
    // Each parameter id is padded to 28 columns, followed by what it takes.
    juce::String list = "Parameters (--set ID=VALUE, and in --curve):\n";
    for (const auto& row : parameters::table)
        list << "  " << juce::String(row.id.data(), row.id.size()).paddedRight(' ', 28)
             << parameters::whatItTakes(row) << "\n";
    return list;
}

// CLI11's help with the usage first, its synopses made from the options themselves, and the texts
// wrapped to a terminal's width.
class UsageFirst : public CLI::Formatter
{
public:
    UsageFirst()
    {
        // Relabels CLI11's sections in the help as Commands and Files.
        label("Subcommands", "Commands");
        label("Positionals", "Files");
    }

    std::string make_description(const CLI::App* app) const override
    {
        // Descriptions wrap at 100 characters.
        return wrapped(app->get_description(), 100) + "\n";
    }

    std::string make_option_desc(const CLI::Option* option) const override
    {
        // Option texts wrap to what is left of 110 columns after the option column.
        return wrapped(option->get_description(), 110 - get_column_width());
    }

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override
    {
        // A command shown inside the main help is drawn expanded, without a usage block of its
        // own.
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(app);
        std::string usage = "usage:\n";
        // The main help lists a synopsis for every command and then the help and version line; a
        // command's own help shows only its synopsis.
        if (app->get_parent() == nullptr)
        {
            for (const auto* command : app->get_subcommands({}))
                usage += synopsis(command);
            usage += "  " + app->get_name() + " --help | --version\n";
        }
        else
            usage += synopsis(app);
        return usage + "\n" + make_description(app) + make_positionals(app) + make_groups(app, mode) +
               make_subcommands(app, mode) + "\n" + make_footer(app);
    }

private:
    // Greedy wrap: a word goes on the line when it fits with its space, otherwise the line is
    // closed first. Width 10: "aa bbb cccc dd" gives "aa bbb" then "cccc dd", since 6 + 1 + 4 = 11
    // exceeds it. A word longer than the width sits alone on its line.
    static std::string wrapped(const std::string& text, std::size_t width)
    {
        // Whitespace inside the text is collapsed, since words are read by stream extraction.
        std::string lines, line;
        std::istringstream words(text);
        for (std::string word; words >> word;)
        {
            if (!line.empty() && line.size() + 1 + word.size() > width)
            {
                lines += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        return lines + line;
    }

    // "  amberslope-host render --out FILE [--in FILE] ... [--set ID=VALUE ...]", wrapped.
    static std::string synopsis(const CLI::App* command)
    {
        // text is the whole synopsis; line tracks only the current line's width for the wrap.
        const auto start = "  " + command->get_parent()->get_name() + " " + command->get_name();
        std::string text = start, line = start;
        for (const auto* option : command->get_options())
        {
            // The help flag is left out of every synopsis.
            if (option == command->get_help_ptr())
                continue;
            std::string word;
            // The positional files appear as "[--] FILE ...", which shows that the names may
            // follow "--".
            if (option->get_positional())
                word = "[--] " + option->get_type_name() + " ...";
            else
            {
                word = option->get_name();
                if (!option->get_type_name().empty())
                    word += " " + option->get_type_name();
                // Options that may be repeated are marked with "...", and options that are not
                // required are bracketed.
                if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll)
                    word += " ...";
                if (!option->get_required())
                    word = "[" + word + "]";
            }
            // Wrapping past 104 columns indents the next line to the width of the command's start,
            // so options line up under the first.
            if (line.size() + 1 + word.size() > 104)
            {
                text += "\n" + std::string(start.size(), ' ');
                line = std::string(start.size(), ' ');
            }
            text += " " + word;
            line += " " + word;
        }
        return text + "\n";
    }
};

// The options of `command` as CLI11 declares them, each value taken into `o` as CLI11 hands it over.
void declare(CLI::App& command, Command which, const std::vector<OptionRow>& table, Options& o,
             std::vector<std::string>& files)
{
    for (const auto& row : table)
    {
        // Only rows whose command set holds this command are declared on it.
        if ((row.commands & bit(which)) == 0)
            continue;
        CLI::Option* option = nullptr;
        if (row.takes == nullptr)
            option = command.add_flag(row.name)->description(row.help);
        else
        {
            // The function pointer is copied into the lambda, which outlives the table row.
            const auto take = row.take;
            // One value per occurrence and no extra arguments; each hands its value to take at
            // once, so a Refusal is thrown in the middle of CLI11's parse and caught around it.
            option = command.add_option(row.name)
                         ->description(row.help)
                         ->type_name(row.takes)
                         ->expected(1)
                         ->allow_extra_args(false)
                         ->each([take, &o](const std::string& value) { take(o, value); });
        }
        // Every occurrence is kept, so that one given twice is told apart from one that may be.
        option->multi_option_policy(row.repeatable ? CLI::MultiOptionPolicy::TakeAll
                                                   : CLI::MultiOptionPolicy::TakeLast);
        // Options this command needs are marked required, so CLI11 raises a RequiredError when
        // they are absent.
        if ((row.neededBy & bit(which)) != 0)
            option->required();
    }
    // Only batch takes positional file names.
    if (which == Command::batch)
        command
            .add_option(
                "files", files,
                "the files to render; after --, every argument is one, even a name that starts with -")
            ->type_name("FILE");
}

// What is wrong with an argument the command does not take.
juce::String whyNotTaken(const CLI::App& app, const CLI::App& command, const std::string& argument)
{
    // A word not starting with a dash can only be a stray value.
    if (argument.empty() || argument[0] != '-')
        return "unexpected \"" + juce::String(argument) + "\" (values follow their option)";
    // An argument like "--rate=48000" is looked up by its name before "=".
    const auto name = argument.substr(0, argument.find('='));
    juce::StringArray owners;
    // Every command is searched, so the message can name the commands that do take the option.
    for (const auto* other : app.get_subcommands({}))
        if (other->get_option_no_throw(name) != nullptr)
            owners.add(other->get_name());
    if (owners.isEmpty())
        return "unknown option " + juce::String(argument);
    return juce::String(name) + " is not an option of " + command.get_name() + " (it is for " +
           owners.joinIntoString(", ") + ")";
}

// What the options mean together, and what each command needs, once every value has been taken.
std::optional<juce::String> checkCombination(const Options& o)
{
    const auto needs = [&o](const char* option, const juce::String& what) -> std::optional<juce::String>
    {
        // Takes the name of a required option and the text shown when it is missing, which is
        // prefixed with the command's name.
        if (o.has(option))
            return std::nullopt;
        return o.commandName + " needs " + what;
    };
    // Checks run in order and the first problem found is the one reported.
    if (o.has("--float") && o.has("--bits"))
        return juce::String("--float and --bits exclude each other: --float writes 32-bit float samples");
    if (o.command == Command::render)
    {
        // has(--in) == has(--signal) holds when both or neither are given; the message tells the
        // two cases apart.
        if (o.has("--in") == o.has("--signal"))
            return juce::String(o.has("--in") ? "--in and --signal exclude each other: render one of them"
                                              : "render needs --in FILE.wav or --signal sweep|pink|drums");
        if (o.has("--in") && o.has("--seconds"))
            return juce::String("--seconds is for --signal: a file renders whole");
        if (o.has("--in") && o.has("--rate"))
            return juce::String("--rate is for --signal: a file renders at its own rate");
        if (const auto missing = needs("--out", "--out FILE.wav"))
            return missing;
        // wav is the starting point; containerForName may change it from --out's extension and the
        // chosen format, or give a reason to refuse.
        Container container = Container::wav;
        if (const auto why = containerForName(o.output, o.written, container))
            return "--out: " + *why;
        // refusedSamples checks the sample format against the container, as the help's note that
        // FLAC holds 16 or 24 bits describes.
        return refusedSamples(container, o.written);
    }
    if (o.command == Command::picture)
        return needs("--out", "--out FILE.png");
    if (o.command == Command::response)
    {
        if (o.has("--curve") == o.has("--family"))
            return juce::String(o.has("--curve")
                                    ? "--curve and --family exclude each other"
                                    : "response needs --curve 'LABEL|ID=VALUE,...' or --family NAME");
        if (o.has("--title") && o.has("--family"))
            return juce::String("--title is for --curve: a family has its own title");
        return needs("--out", o.has("--family") ? "--out DIR" : "--out PATH");
    }
    // batch refuses a run without files itself.
    if (o.command == Command::batch)
    {
        if (const auto missing = needs("--out-dir", "--out-dir DIR"))
            return missing;
        // Without --out-format each output keeps its input's format, so there is nothing to check
        // until the files are known.
        if (o.written.container)
            return refusedSamples(*o.written.container, o.written);
    }
    return std::nullopt;
}
} // namespace

// Nothing means the command line is taken and o is filled; a number is the exit status to return
// at once (0 after help or version).
std::optional<int> parseCommandLine(const std::vector<std::string>& arguments, Options& o)
{
    CLI::App app("amberslope-host: a headless host for the Amberslope plug-in, loaded as a DAW loads it",
                 "amberslope-host");
    app.formatter(std::make_shared<UsageFirst>());
    app.set_help_flag("-h,--help", "this help, on standard output");
    // Unknown arguments are collected rather than thrown, so whyNotTaken and the checks below can
    // word them.
    app.allow_extras();
    // No command at all is allowed here, to be refused with the command list below; more than one
    // is not.
    app.require_subcommand(0, 1);
    const auto table = optionTable();
    std::vector<std::string> files;
    for (const auto& row : commandTable())
    {
        // Both tables list the same five commands, so this search finds a name for every row.
        const auto* name = std::find_if(std::begin(commands), std::end(commands),
                                        [&](const auto& entry) { return entry.second == row.command; })
                               ->first;
        auto* command = app.add_subcommand(name, row.help);
        command->allow_extras();
        declare(*command, row.command, table, o, files);
        for (const auto& [option, other] : row.excludes)
            command->get_option(option)->excludes(command->get_option(other));
        for (const auto& [option, other] : row.needs)
            command->get_option(option)->needs(command->get_option(other));
        // info's help gets no parameter list as its footer; every other command's help lists the
        // parameters.
        command->footer(row.command == Command::info ? std::string() : parameterList().toStdString());
    }
    // AMBERSLOPE_VERSION is a macro supplied by the build.
    app.set_version_flag("--version", std::string("amberslope-host ") + AMBERSLOPE_VERSION,
                         "the version, on standard output");
    app.footer(parameterList().toStdString() +
               "\nExit status: 0 done, 1 the plug-in found cannot be loaded or an output cannot be written "
               "(for batch: any file not rendered), 2 a command line that cannot be carried out (the "
               "message says why).");

    // batch's files after "--" are taken here, whatever their names: CLI11 hands what follows "--" back
    // to the program once a command's files have begun.
    const auto dashes = std::find(arguments.begin(), arguments.end(), "--");
    // Only the arguments before "--" go to CLI11, reversed because CLI11's parse of a vector reads
    // it from the back.
    std::vector<std::string> reversed(arguments.begin(), dashes);
    std::reverse(reversed.begin(), reversed.end());
    std::optional<std::string> requirement; // what CLI11 found missing or excluded, said below if not sooner
    try
    {
        app.parse(reversed);
    }
    catch (const CLI::CallForHelp&)
    {
        // Without a command chosen the full help is shown with every command expanded; after one,
        // that command's own help.
        std::cout << (app.get_subcommands().empty() ? app.help("", CLI::AppFormatMode::All) : app.help());
        return 0;
    }
    catch (const CLI::CallForVersion& version)
    {
        std::cout << version.what() << "\n";
        return 0;
    }
    catch (const Refusal& refusal)
    {
        // A Refusal comes from an option's take function while values are handed over.
        return refuse(refusal.message, refusal.hint);
    }
    catch (const CLI::RequiredError& e)
    {
        // Missing, excluded and needed-option errors are held back, so that an unknown argument or
        // a combination message below, which says more, is reported first.
        requirement = e.what();
    }
    catch (const CLI::ExcludesError& e)
    {
        requirement = e.what();
    }
    catch (const CLI::RequiresError& e)
    {
        requirement = e.what();
    }
    catch (const CLI::ArgumentMismatch& e)
    {
        // CLI11 takes whatever follows an option as its value: only the last argument can lack one.
        const auto last = arguments.begin() == dashes ? std::string() : *std::prev(dashes);
        // The name is cut at "=" as in whyNotTaken.
        const auto name = last.substr(0, last.find('='));
        // An option with a type size is one that takes a value, so "render --out" is answered with
        // "--out needs a value" rather than CLI11's wording.
        for (const auto* command : app.get_subcommands())
            if (const auto* option = command->get_option_no_throw(name);
                option != nullptr && option->get_type_size() != 0)
                return refuse(juce::String(name) + " needs a value");
        return refuse(e.what());
    }
    catch (const CLI::ParseError& e)
    {
        return refuse(e.what());
    }

    // What the top-level app left over came before any command.
    if (const auto before = app.remaining(); !before.empty())
    {
        const auto& first = before.front();
        // A leading dash means an option came before the command; otherwise the word names no
        // command.
        return refuse((first[0] == '-' ? "a command comes first, not " : "unknown command ") +
                      juce::String(first) + commandList);
    }
    if (app.get_subcommands().empty())
        return refuse(juce::String("no command given") + commandList);
    const auto& command = *app.get_subcommands().front();
    o.commandName = command.get_name();
    // The name was chosen from commands by CLI11, so this search finds it.
    o.command = std::find_if(std::begin(commands), std::end(commands),
                             [&](const auto& entry) { return o.commandName == entry.first; })
                    ->second;
    // The first argument this command left over is explained, by whether it is a stray value, an
    // unknown option or another command's option.
    if (const auto extra = command.remaining(); !extra.empty())
        return refuse(whyNotTaken(app, command, extra.front()));
    // Only batch takes names after "--".
    if (dashes != arguments.end() && o.command != Command::batch)
        return refuse("unknown option --");
    // Every argument after "--" is taken as a file verbatim, even one starting with a dash.
    if (dashes != arguments.end())
        files.insert(files.end(), std::next(dashes), arguments.end());
    for (const auto& file : files)
        o.inputs.add(fileNamed(file));
    // Records each option given, positionals aside, so that o.has can answer the checks below.
    for (const auto* option : command.get_options())
        if (option->count() > 0 && !option->get_positional())
        {
            o.given.insert(option->get_name());
            // TakeLast would otherwise keep only the last of a non-repeatable option given twice;
            // it is refused instead.
            if (option->count() > 1 && option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll)
                return refuse(juce::String(option->get_name()) + " is given twice");
        }
    // Switches have no take function, so they are read here from whether they were given.
    o.written.isFloat = o.has("--float");
    o.overwrite = o.has("--overwrite");
    if (const auto why = checkCombination(o))
        return refuse(*why);
    // CLI11's held-back requirement error is said only when no combination check has spoken first.
    if (requirement)
        return refuse(*requirement);
    return std::nullopt;
}

} // namespace hesko::hosting
