// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "Lv2Turtle.h"

#include "Lv2PortLayout.h"
#include "state/ParameterTable.h"
#include "state/ParameterText.h"

#include <cstdio>
#include <sstream>
#include <string_view>

namespace hesko::lv2
{
namespace
{
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    // Quotes and backslashes get a backslash, and a newline becomes the two characters \n.
    // Example: a"b gives "a\"b". Other control characters pass as they are.
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
        {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

// A number as Turtle reads it: a decimal with a point, so it is never taken for an integer literal.
std::string number(double value)
{
    // Nine significant digits are enough to bring back any float exactly.
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", value);
    std::string out = text;
    // Example: 1 prints as "1" and becomes "1.0"; 0.5 and 1e+10 already read as decimals or
    // doubles and stay as they are.
    if (out.find_first_of(".eE") == std::string::npos)
        out += ".0";
    return out;
}

// All three documents start with this same block, so any of them may use any of these short names.
const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix idpy:  <http://harrisonconsoles.com/lv2/inlinedisplay#> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
                             "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                             "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

// The room a host gives the atom ports: patch messages and the state's news are small.
constexpr int atomBufferBytes = 8192;

void audioPort(std::ostringstream& out, std::uint32_t index, bool input, int channel)
{
    // Channel 0 is left and any other is right. The symbol and name count from 1, so channel 1 of
    // the outputs is "audio_out_2". The caller writes the bracket that opens this entry.
    const char* side = channel == 0 ? "left" : "right";
    out << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol \"" << (input ? "audio_in_" : "audio_out_") << channel + 1 << "\" ;\n"
        << "\t\tlv2:name \"" << (input ? "Audio In " : "Audio Out ") << channel + 1 << "\" ;\n"
        << "\t\tpg:group <" << (input ? "#inputs" : "#outputs") << "> ;\n"
        << "\t\tlv2:designation pg:" << side << " ;\n";
}

// The patch messages' port each way: a host may still address the parameters as properties, and the
// plug-in tells of a state change on the output.
void atomPort(std::ostringstream& out, std::uint32_t index, bool input)
{
    // This closes the entry before it and opens its own, so it can only follow a port already
    // opened. Both directions get the same minimum buffer size.
    out << "\t] , [\n"
        << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , atom:AtomPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol \"" << (input ? "in" : "out") << "\" ;\n\t\tlv2:name \"" << (input ? "In" : "Out")
        << "\" ;\n"
        << "\t\tatom:bufferType atom:Sequence ;\n\t\tatom:supports patch:Message ;\n"
        << "\t\tlv2:designation lv2:control ;\n"
        << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
        << "\t\trsz:minimumSize " << atomBufferBytes << " ;\n";
}

// A parameter's control port. Switches are integers with a label per position; a two-way switch is one
// too rather than lv2:toggled, whose default some hosts ignore (GStreamer starts every toggled port
// off, which would leave EQ In out).
void parameterPort(std::ostringstream& out, std::uint32_t index, const parameters::Parameter& row)
{
    using parameters::Kind;
    // The caller writes the opening bracket. The default and range come from the parameter's table
    // row, through number().
    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted(row.id) << " ;\n"
        << "\t\tlv2:name " << quoted(row.name) << " ;\n"
        << "\t\tlv2:default " << number(row.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << number(row.minimum) << " ;\n"
        << "\t\tlv2:maximum " << number(row.maximum) << " ;\n";
    std::vector<std::string> properties;
    // Choices and toggles are integer ports. A parameter that is not automatable is also marked
    // notAutomatic, and the properties are joined with commas.
    const bool switched = row.kind == Kind::choice || row.kind == Kind::toggle;
    if (switched)
        properties = {"lv2:integer"};
    if (!row.automatable)
        properties.emplace_back("pprop:notAutomatic");
    if (!properties.empty())
    {
        out << "\t\tlv2:portProperty ";
        for (std::size_t i = 0; i < properties.size(); ++i)
            out << (i == 0 ? "" : " , ") << properties[i];
        out << " ;\n";
    }
    // Only decibels and percent carry a unit; other kinds have none.
    if (row.kind == Kind::decibels)
        out << "\t\tunits:unit units:db ;\n";
    else if (row.kind == Kind::percent)
        out << "\t\tunits:unit units:pc ;\n";
    // One scale point for each position from 0 to the maximum truncated to an integer, labelled
    // with the host's text for it. Example: maximum 2 gives points 0, 1 and 2, the last one
    // closing the list. A maximum below 0 gives no points.
    if (switched)
        for (int position = 0; position <= static_cast<int>(row.maximum); ++position)
            out << (position == 0 ? "\t\tlv2:scalePoint [\n" : "\t\t] , [\n") << "\t\t\trdfs:label "
                << quoted(parameters::hostText(row, static_cast<float>(position))) << " ;\n"
                << "\t\t\trdf:value " << position << " ;\n"
                << (position == static_cast<int>(row.maximum) ? "\t\t] ;\n" : "");
}
} // namespace

std::string manifestTurtle(const BundleFacts& facts)
{
    // The manifest names the plug-in and the UI, both in the same binary, points each to its own
    // document, and lists a preset for each factory program.
    std::ostringstream out;
    out << prefixes << "<" << facts.uri << ">\n"
        << "\ta lv2:Plugin , lv2:EQPlugin ;\n"
        << "\tlv2:binary <" << facts.binary << "> ;\n"
        << "\trdfs:seeAlso <dsp.ttl> .\n\n"
        << "<" << facts.uri << ":UI>\n"
        << "\ta ui:X11UI ;\n"
        << "\tlv2:binary <" << facts.binary << "> ;\n"
        << "\trdfs:seeAlso <ui.ttl> .\n\n";
    for (std::size_t p = 0; p < facts.programs.size(); ++p)
    {
        const auto& program = facts.programs[p];
        // Preset URIs count from 1 while the stored program number counts from 0: the third
        // program is ":preset3" and holds "2".
        out << "<" << facts.uri << ":preset" << p + 1 << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << facts.uri << "> ;\n"
            << "\trdfs:label " << quoted(program.name) << " ;\n";
        if (!program.description.empty())
            out << "\trdfs:comment " << quoted(program.description) << " ;\n";
        // The first value opens the port list, later ones open a new entry, and the last closes
        // it. A program with no values writes no lv2:port at all.
        for (std::size_t v = 0; v < program.values.size(); ++v)
            out << (v == 0 ? "\tlv2:port [\n" : "\t] , [\n") << "\t\tlv2:symbol "
                << quoted(program.values[v].first) << " ;\n"
                << "\t\tpset:value " << number(program.values[v].second) << " ;\n"
                << (v + 1 == program.values.size() ? "\t] ;\n" : "");
        // The preset's state carries the program's number under the Program property declared
        // below, so restoring the preset selects that factory program.
        out << "\tstate:state [ <" << facts.uri << ":Program> \"" << p << "\"^^xsd:int ; ] .\n\n";
    }
    out << "<" << facts.uri << ":Program>\n"
        << "\ta rdf:Property ;\n"
        << "\trdfs:label \"Program\" ;\n"
        << "\trdfs:comment \"The factory program a preset selects, by its number.\" ;\n"
        << "\trdfs:range xsd:int .\n";
    return out.str();
}

std::string dspTurtle(const BundleFacts& facts)
{
    std::ostringstream out;
    unsigned major = 0, minor = 0, micro = 0;
    // Parts missing from the version stay 0. Example: "1.4.2" gives minor 4 and micro 2, while
    // "2.1" gives micro 0. Only minor and micro are written out.
    std::sscanf(facts.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    // The output group names the input group as its source.
    out << prefixes << "<#inputs>\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:symbol \"inputs\" ;\n"
        << "\tlv2:name \"Input\" .\n\n"
        << "<#outputs>\n\ta pg:OutputGroup , pg:StereoGroup ;\n\tlv2:symbol \"outputs\" ;\n"
        << "\tlv2:name \"Output\" ;\n\tpg:source <#inputs> .\n\n"
        // The inline display's terms, which no installed vocabulary describes.
        << "idpy:interface\n\ta lv2:ExtensionData .\n\n"
        << "idpy:queue_draw\n\ta lv2:Feature .\n\n"
        << "<" << facts.uri << ">\n"
        << "\ta lv2:Plugin , lv2:EQPlugin , doap:Project ;\n"
        << "\tui:ui <" << facts.uri << ":UI> ;\n"
        << "\tdoap:name \"Amberslope\" ;\n"
        << "\tdoap:shortdesc \"Passive program equalizer simulated at circuit level\" ;\n"
        << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        << "\tlv2:minorVersion " << minor << " ;\n"
        << "\tlv2:microVersion " << micro << " ;\n"
        << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name \"Hesko\" ;\n"
        << "\t\tfoaf:homepage <https://hesko.audio> ;\n\t\tfoaf:mbox <mailto:plugins@hesko.audio> ;\n\t] ;\n"
        << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted(facts.version)
        << " ;\n\t] ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength , "
           "idpy:queue_draw ;\n"
        << "\tlv2:extensionData state:interface , idpy:interface ;\n"
        << "\topts:supportedOption bufs:maxBlockLength ;\n"
        << "\tpg:mainInput <#inputs> ;\n"
        << "\tpg:mainOutput <#outputs> ;\n";
    // Port 0 opens the port list and the others open a new entry. Ports below the first output are
    // inputs. Inputs use their index as the channel and outputs subtract the first output's index,
    // so ports 0 to 3 become in 1, in 2, out 1 and out 2.
    for (std::uint32_t port = 0; port < audioPortCount; ++port)
    {
        out << (port == 0 ? "\tlv2:port [\n" : "\t] , [\n");
        const bool input = port < firstAudioOutputPort;
        audioPort(out, port, input, static_cast<int>(input ? port : port - firstAudioOutputPort));
    }
    atomPort(out, patchInputPort, true);
    atomPort(out, patchOutputPort, false);
    // Latency is an integer output bounded by the bundle's maximum. Free wheeling can stay toggled
    // because its default is already off.
    out << "\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << latencyPort << " ;\n"
        << "\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
        << "\t\tlv2:designation lv2:latency ;\n"
        << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum " << facts.maximumLatency << " ;\n"
        << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , "
           "pprop:notOnGUI ;\n"
        << "\t\tunits:unit units:frame ;\n"
        << "\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << freeWheelingPort << " ;\n"
        << "\t\tlv2:symbol \"freeWheeling\" ;\n\t\tlv2:name \"Free Wheeling\" ;\n"
        << "\t\tlv2:designation lv2:freeWheeling ;\n"
        << "\t\tlv2:default 0 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
        << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
        // The host's bypass: an integer, not lv2:toggled, so that a host that ignores a toggled port's
        // default (GStreamer) does not start the plug-in bypassed.
        << "\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << enabledPort << " ;\n"
        << "\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n"
        << "\t\tlv2:designation lv2:enabled ;\n"
        << "\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
        << "\t\tlv2:portProperty lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n";
    // Parameter ports follow the fixed ports in table order, each opened here before parameterPort
    // writes its body.
    for (std::size_t p = 0; p < parameterPortCount; ++p)
    {
        out << "\t] , [\n";
        parameterPort(out, firstParameterPort + static_cast<std::uint32_t>(p), parameters::table[p]);
    }
    // This closes the last port's entry and the plug-in's statement; exactly one entry is open at
    // this point.
    out << "\t] .\n";
    return out.str();
}

std::string uiTurtle(const BundleFacts& facts)
{
    std::ostringstream out;
    // The UI needs instance access, since the panel is opened on the plug-in object itself. The
    // scale factor is the one option it reads.
    out << prefixes << "<" << facts.uri << ":UI>\n"
        << "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
        << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> "
           ";\n"
        << "\tlv2:optionalFeature ui:resize , urid:map , opts:options ;\n"
        << "\topts:supportedOption ui:scaleFactor .\n";
    return out.str();
}
} // namespace hesko::lv2
