// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "Lv2TurtleFixup.h"

#include "state/ParameterTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace hesko::lv2_fixup
{
namespace
{
const std::string mark = "# Amended after JUCE wrote it: see Lv2TurtleFixup.\n";

bool amendedAlready(const std::string& text)
{
    return text.rfind(mark, 0) == 0;
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    if (const auto at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
}

// A number as Turtle reads it back exactly enough for positions and ranges.
std::string number(double value)
{
    std::ostringstream out;
    out.precision(9);
    out << value;
    return out.str();
}

// The shortest text that reads back as the same float (a program's -1.8 stays -1.8).
std::string shortest(double value)
{
    const auto single = static_cast<float>(value);
    std::array<char, 64> text{};
    const auto written = static_cast<double>(single) == value
                             ? std::to_chars(text.data(), text.data() + text.size(), single)
                             : std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), written.ptr);
}

// A number Turtle reads as a decimal or a double, never an integer: a preset's port value is a float.
std::string floatLiteral(double value)
{
    if (!std::isfinite(value))
        throw Error("a preset value is not a number");
    auto text = shortest(value);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string regexEscaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

const std::string numberPattern = "([-+0-9.eE]+)";
const std::string quotedPattern = R"re("((?:[^"\\]|\\.)*)")re";

// One parameter block ("plug:x\n\ta lv2:Parameter ; ... .\n"): its scale points in plain values.
std::string plainScalePoints(std::string block)
{
    static const std::regex minimum("lv2:minimum " + numberPattern), maximum("lv2:maximum " + numberPattern),
        value("rdf:value " + numberPattern + " ;");
    std::smatch low, high;
    if (block.find("lv2:scalePoint") == std::string::npos || !std::regex_search(block, low, minimum) ||
        !std::regex_search(block, high, maximum))
        return block;
    const double start = std::strtod(low[1].str().c_str(), nullptr);
    const double end = std::strtod(high[1].str().c_str(), nullptr);
    // JUCE 7 writes the points as normalised values (the last is 1), JUCE 8 as plain ones (the last
    // is the maximum): only the first form needs scaling. Over 0..1 the two are the same.
    double lastPoint = 0.0;
    for (std::sregex_iterator it(block.begin(), block.end(), value), last; it != last; ++it)
        lastPoint = std::strtod((*it)[1].str().c_str(), nullptr);
    const bool plainAlready = std::abs(lastPoint - end) < 1e-4;
    std::string result;
    auto from = block.cbegin();
    for (std::sregex_iterator it(block.begin(), block.end(), value), last; it != last; ++it)
    {
        const double normalised = std::strtod((*it)[1].str().c_str(), nullptr);
        result.append(from, (*it)[0].first);
        // JUCE prints six digits of the normalised value: snap back to a ten-thousandth.
        const double plain =
            plainAlready ? normalised : std::round((start + normalised * (end - start)) * 1e4) / 1e4;
        result += "rdf:value " + number(plain) + " ;";
        from = (*it)[0].second;
    }
    result.append(from, block.cend());
    return result;
}

struct ScalePoint
{
    std::string label, value;
};

// A parameter as JUCE described it.
struct Parameter
{
    std::string id, label, defaultValue, minimum, maximum;
    bool toggled = false;
    std::vector<ScalePoint> points;
};

std::string required(const std::string& block, const std::string& pattern, const std::string& what)
{
    std::smatch m;
    if (!std::regex_search(block, m, std::regex(pattern)))
        throw Error("a parameter without " + what + " in:\n" + block);
    return m[1].str();
}

Parameter readParameter(const std::string& block)
{
    Parameter parameter;
    parameter.id = required(block, R"(plug:(\S+)\s+a lv2:Parameter ;)", "an ID");
    static const std::regex symbol("[A-Za-z_][A-Za-z0-9_]*");
    if (!std::regex_match(parameter.id, symbol))
        throw Error("the parameter ID " + parameter.id + " cannot be a port symbol");
    parameter.label = required(block, "rdfs:label " + quotedPattern + " ;", "a label");
    parameter.defaultValue = required(block, "lv2:default " + numberPattern, "a default");
    parameter.minimum = required(block, "lv2:minimum " + numberPattern, "a minimum");
    parameter.maximum = required(block, "lv2:maximum " + numberPattern, "a maximum");
    parameter.toggled = block.find("lv2:toggled") != std::string::npos;
    const auto plain = plainScalePoints(block);
    static const std::regex point("rdfs:label " + quotedPattern + R"( ;\s*rdf:value )" + numberPattern +
                                  " ;");
    for (std::sregex_iterator it(plain.begin(), plain.end(), point), last; it != last; ++it)
        parameter.points.push_back({(*it)[1].str(), (*it)[2].str()});
    return parameter;
}

std::string portTurtle(const Parameter& parameter, std::uint32_t index)
{
    std::string port = "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                       "\t\tlv2:index " +
                       std::to_string(index) + " ;\n\t\tlv2:symbol \"" + parameter.id +
                       "\" ;\n\t\tlv2:name \"" + parameter.label + "\" ;\n\t\tlv2:default " +
                       parameter.defaultValue + " ;\n\t\tlv2:minimum " + parameter.minimum +
                       " ;\n\t\tlv2:maximum " + parameter.maximum + " ;\n";
    // A two-way switch is a toggle; any other switch a whole number with a label for each position, which
    // hosts show as a list of the labels. A parameter hosts must not automate (Quality: its change
    // changes the latency) says so.
    std::vector<std::string> properties;
    if (parameter.toggled)
        properties.emplace_back("lv2:toggled");
    else if (!parameter.points.empty())
        properties.emplace_back("lv2:integer");
    if (const auto* row = hesko::parameters::find(parameter.id); row != nullptr && !row->automatable)
        properties.emplace_back("pprop:notAutomatic");
    for (std::size_t i = 0; i < properties.size(); ++i)
        port += (i == 0 ? "\t\tlv2:portProperty " : " , ") + properties[i] +
                (i + 1 == properties.size() ? " ;\n" : "");
    for (std::size_t i = 0; i < parameter.points.size(); ++i)
        port += std::string(i == 0 ? "\t\tlv2:scalePoint [\n" : "\t\t] , [\n") + "\t\t\trdfs:label \"" +
                parameter.points[i].label + "\" ;\n\t\t\trdf:value " + parameter.points[i].value + " ;\n";
    if (!parameter.points.empty())
        port += "\t\t] ;\n";
    return port;
}

std::uint32_t portIndexOf(const std::string& text, const std::string& symbol)
{
    // The index comes before the symbol in some of JUCE's ports and after it in others: the port's block.
    const auto at = text.find("\t\tlv2:symbol \"" + symbol + "\" ;");
    if (at == std::string::npos)
        throw Error("JUCE wrote no port \"" + symbol + "\"");
    const auto start = text.rfind("\t\ta lv2:", at);
    const auto end = text.find("\n\t]", at);
    const auto block = text.substr(start == std::string::npos ? 0 : start,
                                   end == std::string::npos ? std::string::npos : end - start);
    std::smatch m;
    if (!std::regex_search(block, m, std::regex(R"(lv2:index (\d+) ;)")))
        throw Error("JUCE's port \"" + symbol + "\" has no index");
    return static_cast<std::uint32_t>(std::stoul(m[1].str()));
}

// JUCE's own ports are where the plug-in's entry points expect them, numbered without a gap.
void checkJucePorts(const std::string& text, const ParameterPorts& ports)
{
    if (portIndexOf(text, "in") != ports.patchInput || portIndexOf(text, "out") != ports.patchOutput)
        throw Error("JUCE's patch ports are not at " + std::to_string(ports.patchInput) + " and " +
                    std::to_string(ports.patchOutput));
    if (portIndexOf(text, "audio_in_1") != 0 || portIndexOf(text, "audio_out_1") != ports.firstAudioOutput ||
        portIndexOf(text, "latency") != ports.latency ||
        portIndexOf(text, "freeWheeling") != ports.freeWheeling ||
        portIndexOf(text, "enabled") != ports.enabled)
        throw Error("JUCE's audio ports are not from 0 with the outputs from " +
                    std::to_string(ports.firstAudioOutput) +
                    ", or its latency, free-wheeling and enabled ports "
                    "are not at " +
                    std::to_string(ports.latency) + ", " + std::to_string(ports.freeWheeling) + " and " +
                    std::to_string(ports.enabled));
    static const std::regex index(R"(lv2:index (\d+) ;)");
    std::set<std::uint32_t> indices;
    std::size_t count = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), index), last; it != last; ++it, ++count)
        indices.insert(static_cast<std::uint32_t>(std::stoul((*it)[1].str())));
    if (indices.size() != count || count != ports.first ||
        (count > 0 && *indices.rbegin() != ports.first - 1))
        throw Error("JUCE's ports are not numbered 0 to " + std::to_string(ports.first - 1));
}

// The plug-in's entry points make do with what any host offers (they bring a URID map, bounded block
// lengths and the options JUCE wants where a host lacks them): each required feature becomes an optional
// one, so that hosts that check (lv2file, ffmpeg) instantiate it.
std::string withoutRequiredFeatures(const std::string& text)
{
    const std::string requiredHead = "\tlv2:requiredFeature\n";
    const auto required = text.find(requiredHead);
    if (required == std::string::npos)
        return text;
    const auto requiredEnd = text.find(" ;\n", required);
    if (requiredEnd == std::string::npos)
        throw Error("a list of required features without its end");
    const auto features =
        text.substr(required + requiredHead.size(), requiredEnd - required - requiredHead.size());
    auto result = text.substr(0, required) + text.substr(requiredEnd + 3);
    const std::string optionalHead = "\tlv2:optionalFeature\n";
    const auto optional = result.find(optionalHead);
    if (optional == std::string::npos)
        return result.insert(required, optionalHead + features + " ;\n");
    const auto optionalEnd = result.find(" ;\n", optional);
    if (optionalEnd == std::string::npos)
        throw Error("a list of optional features without its end");
    return result.insert(optionalEnd, " ,\n" + features);
}

// A host that knows no atom ports (lv2apply) leaves them unconnected, which the entry points take as no
// events in and none wanted back; hosts that know them connect them as before.
std::string withOptionalAtomPorts(const std::string& text)
{
    auto result = text;
    for (const std::string type :
         {"\t\ta lv2:InputPort , atom:AtomPort ;\n", "\t\ta lv2:OutputPort , atom:AtomPort ;\n"})
    {
        const auto at = result.find(type);
        if (at == std::string::npos)
            throw Error("JUCE wrote no atom port " + type);
        const auto portEnd = result.find("\n\t]", at);
        if (result.substr(at, portEnd - at).find("lv2:portProperty") != std::string::npos)
            throw Error("an atom port with properties of its own");
        result.insert(at + type.size(), "\t\tlv2:portProperty lv2:connectionOptional ;\n");
    }
    return result;
}
} // namespace

std::string fixManifest(const std::string& text, const std::string& pluginUri,
                        const ProgramSettings& programs)
{
    if (amendedAlready(text))
        return text;
    auto result = text;
    replaceOnce(result, "<" + pluginUri + ">\n\ta lv2:Plugin ;",
                "<" + pluginUri + ">\n\ta lv2:Plugin , lv2:EQPlugin ;");

    // Each preset: its program's port values before its state (lilv restores the state first, then the
    // ports, whatever the order here).
    const std::regex preset(R"(\tstate:state \[ <)" + regexEscaped(pluginUri) +
                            R"re(:Program> "(\d+)"\^\^xsd:int ; \] \.)re");
    std::string withPorts;
    std::set<int> found;
    auto from = result.cbegin();
    for (std::sregex_iterator it(result.cbegin(), result.cend(), preset), last; it != last; ++it)
    {
        const int program = std::stoi((*it)[1].str());
        const auto setting = programs.find(program);
        if (setting == programs.end() || !found.insert(program).second)
            throw Error("no setting, or a second preset, for program " + std::to_string(program));
        withPorts.append(from, (*it)[0].first);
        for (std::size_t i = 0; i < setting->second.size(); ++i)
            withPorts += std::string(i == 0 ? "\tlv2:port [\n" : "\t] , [\n") + "\t\tlv2:symbol \"" +
                         setting->second[i].first + "\" ;\n\t\tpset:value " +
                         floatLiteral(setting->second[i].second) + " ;\n";
        if (!setting->second.empty())
            withPorts += "\t] ;\n";
        withPorts += (*it)[0].str();
        from = (*it)[0].second;
    }
    withPorts.append(from, result.cend());
    if (found.size() != programs.size())
        throw Error("programs without a preset: JUCE wrote " + std::to_string(found.size()) +
                    " presets for " + std::to_string(programs.size()) + " programs");
    result = withPorts;

    result += "\n<" + pluginUri +
              ":Program>\n"
              "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
              "\trdfs:label \"Program\" ;\n"
              "\trdfs:comment \"The factory program a preset selects, by its number.\" ;\n"
              "\trdfs:range xsd:int .\n";
    return mark + result;
}

std::string fixDsp(const std::string& text, const ParameterPorts& ports)
{
    if (amendedAlready(text))
        return text;
    std::string result;
    std::vector<Parameter> parameters;
    // Blocks end with " .\n"; the parameters' go, read into ports.
    std::size_t from = 0;
    while (from < text.size())
    {
        auto end = text.find(" .\n", from);
        end = end == std::string::npos ? text.size() : end + 3;
        const auto block = text.substr(from, end - from);
        // (A block starts with the blank line that follows the one before: that goes too.)
        if (block.find("a lv2:Parameter ;") != std::string::npos)
            parameters.push_back(readParameter(block));
        else
            result += block;
        from = end;
    }

    static const std::regex patchLists(R"(\tpatch:(writable|readable)(\s+plug:[A-Za-z0-9_]+\s*,?)+\s*;\n)");
    result = std::regex_replace(result, patchLists, "");
    checkJucePorts(result, ports);

    std::string added;
    for (std::size_t p = 0; p < ports.ids.size(); ++p)
    {
        const auto parameter =
            std::find_if(parameters.begin(), parameters.end(),
                         [&](const Parameter& candidate) { return candidate.id == ports.ids[p]; });
        if (parameter == parameters.end())
            throw Error("JUCE described no parameter " + ports.ids[p]);
        added += "\t] , [\n" + portTurtle(*parameter, ports.first + static_cast<std::uint32_t>(p));
    }
    if (parameters.size() != ports.ids.size())
        throw Error("JUCE described " + std::to_string(parameters.size()) + " parameters, not " +
                    std::to_string(ports.ids.size()));
    // JUCE's port list is the plug-in's last bracketed list.
    const auto portList = result.rfind("\tlv2:port [\n");
    const auto listEnd = result.rfind("\t] ;\n");
    if (portList == std::string::npos || listEnd == std::string::npos || listEnd < portList ||
        result.find('[', listEnd) != std::string::npos)
        throw Error("no port list where JUCE writes it");
    result.insert(listEnd, added);

    replaceOnce(result, "\ta lv2:Plugin ;", "\ta lv2:Plugin , lv2:EQPlugin , doap:Project ;");
    result = withoutRequiredFeatures(result);
    result = withOptionalAtomPorts(result);
    // A bare address would be read as a file beside the Turtle.
    static const std::regex bareAddress(R"(foaf:mbox <([^:<>]+@[^<>]+)>)");
    result = std::regex_replace(result, bareAddress, "foaf:mbox <mailto:$1>");
    return mark + result;
}

std::string fixUi(const std::string& text)
{
    if (amendedAlready(text))
        return text;
    auto result = text;
    const auto removeAll = [](std::string& in, const std::string& what)
    {
        for (auto at = in.find(what); at != std::string::npos; at = in.find(what, at))
            in.erase(at, what.size());
    };
    // In the extension data list, and in the optional features list, each on its own line.
    const auto extension = result.find("lv2:extensionData");
    const auto optional = result.find("lv2:optionalFeature");
    if (extension != std::string::npos && optional != std::string::npos && extension < optional)
    {
        auto optionalPart = result.substr(optional);
        removeAll(optionalPart, "\t\topts:interface ,\n");
        auto extensionPart = result.substr(extension, optional - extension);
        removeAll(extensionPart, "\t\tui:noUserResize ,\n");
        result = result.substr(0, extension) + extensionPart + optionalPart;
    }
    return mark + result;
}

bool fixBundle(const std::string& bundlePath, const std::string& pluginUri, const ParameterPorts& ports,
               const ProgramSettings& programs, std::string& error)
{
    const auto amend = [&](const char* name, auto fix)
    {
        const auto path = bundlePath + "/" + name;
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            error = "cannot read " + path;
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::string amended;
        try
        {
            amended = fix(text.str());
        }
        catch (const Error& e)
        {
            error = path + ": " + e.what();
            return false;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << amended;
        if (!out.flush())
        {
            error = "cannot write " + path;
            return false;
        }
        return true;
    };
    return amend("manifest.ttl", [&](const std::string& t) { return fixManifest(t, pluginUri, programs); }) &&
           amend("dsp.ttl", [&](const std::string& t) { return fixDsp(t, ports); }) &&
           amend("ui.ttl", [](const std::string& t) { return fixUi(t); });
}

} // namespace hesko::lv2_fixup
