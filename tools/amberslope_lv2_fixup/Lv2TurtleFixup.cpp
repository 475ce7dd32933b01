// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "Lv2TurtleFixup.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace hesko::lv2_fixup
{
namespace
{
const std::string mark = "# Amended for lv2_validate: see Lv2TurtleFixup.\n";

bool amendedAlready(const std::string& text)
{
    return text.rfind(mark, 0) == 0;
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    if (const auto at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
}

void removeAll(std::string& text, const std::string& what)
{
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// A number as Turtle reads it back exactly enough for positions and ranges.
std::string number(double value)
{
    std::ostringstream out;
    out.precision(9);
    out << value;
    return out.str();
}

// One parameter block ("plug:x\n\ta lv2:Parameter ; ... .\n"): its scale points in plain values.
std::string fixParameterBlock(std::string block)
{
    static const std::regex minimum(R"(lv2:minimum ([-0-9.eE+]+))"), maximum(R"(lv2:maximum ([-0-9.eE+]+))"),
        value(R"(rdf:value ([-0-9.eE+]+) ;)");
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
        const double plain = plainAlready ? normalised
                                          : std::round((start + normalised * (end - start)) * 1e4) / 1e4;
        result += "rdf:value " + number(plain) + " ;";
        from = (*it)[0].second;
    }
    result.append(from, block.cend());
    removeAll(result, "\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n");
    removeAll(result, "\tlv2:portProperty lv2:enumeration ;\n");
    return result;
}
} // namespace

std::string fixManifest(const std::string& text, const std::string& pluginUri)
{
    if (amendedAlready(text))
        return text;
    auto result = text;
    replaceOnce(result, "<" + pluginUri + ">\n\ta lv2:Plugin ;",
                "<" + pluginUri + ">\n\ta lv2:Plugin , lv2:EQPlugin ;");
    result += "\n<" + pluginUri +
              ":Program>\n"
              "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
              "\trdfs:label \"Program\" ;\n"
              "\trdfs:comment \"The factory program a preset selects, by its number.\" ;\n"
              "\trdfs:range xsd:int .\n";
    return mark + result;
}

std::string fixDsp(const std::string& text)
{
    if (amendedAlready(text))
        return text;
    std::string result;
    // Blocks end with " .\n\n"; only parameter blocks change.
    std::size_t from = 0;
    while (from < text.size())
    {
        auto end = text.find(" .\n", from);
        end = end == std::string::npos ? text.size() : end + 3;
        auto block = text.substr(from, end - from);
        if (block.find("a lv2:Parameter ;") != std::string::npos)
            block = fixParameterBlock(block);
        result += block;
        from = end;
    }
    replaceOnce(result, "\ta lv2:Plugin ;", "\ta lv2:Plugin , lv2:EQPlugin , doap:Project ;");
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

bool fixBundle(const std::string& bundlePath, const std::string& pluginUri, std::string& error)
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
        const auto amended = fix(text.str());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << amended;
        if (!out.flush())
        {
            error = "cannot write " + path;
            return false;
        }
        return true;
    };
    return amend("manifest.ttl", [&](const std::string& t) { return fixManifest(t, pluginUri); }) &&
           amend("dsp.ttl", [](const std::string& t) { return fixDsp(t); }) &&
           amend("ui.ttl", [](const std::string& t) { return fixUi(t); });
}

} // namespace hesko::lv2_fixup
