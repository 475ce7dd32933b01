// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "Lv2TurtleFixup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace hesko::lv2_fixup;

const std::string uri = "https://example.org/eq";

// As JUCE 7.0.5's LV2 wrapper writes them, for a mono plug-in: a switch parameter, a toggle parameter,
// a knob, then the plug-in with its doap data, its patch lists and its own ports (audio in and out, the
// patch input and output, latency, free-wheeling, enabled).
const std::string dsp =
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix plug:  <https://example.org/eq:> .\n"
    "\n"
    "plug:lowFrequency\n"
    "\ta lv2:Parameter ;\n"
    "\trdfs:label \"Low Frequency\" ;\n"
    "\trdfs:range atom:Float ;\n"
    "\tlv2:default 2 ;\n"
    "\tlv2:minimum 0 ;\n"
    "\tlv2:maximum 3\t ;\n"
    "\tlv2:portProperty lv2:enumeration ;\n"
    "\tlv2:scalePoint [\n\t\trdfs:label \"20 Hz\" ;\n\t\trdf:value 0 ;\n\t], [\n"
    "\t\trdfs:label \"30 Hz\" ;\n\t\trdf:value 0.333333 ;\n\t], [\n"
    "\t\trdfs:label \"60 Hz\" ;\n\t\trdf:value 0.666667 ;\n\t], [\n"
    "\t\trdfs:label \"100 Hz\" ;\n\t\trdf:value 1 ;\n\t] .\n"
    "\n"
    "plug:eqIn\n"
    "\ta lv2:Parameter ;\n"
    "\trdfs:label \"EQ In\" ;\n"
    "\trdfs:range atom:Float ;\n"
    "\tlv2:default 1 ;\n"
    "\tlv2:minimum 0 ;\n"
    "\tlv2:maximum 1\t ;\n"
    "\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n"
    "\tlv2:scalePoint [\n\t\trdfs:label \"Off\" ;\n\t\trdf:value 0 ;\n\t], [\n"
    "\t\trdfs:label \"On\" ;\n\t\trdf:value 1 ;\n\t] .\n"
    "\n"
    "plug:gain\n"
    "\ta lv2:Parameter ;\n"
    "\trdfs:label \"Gain\" ;\n"
    "\trdfs:range atom:Float ;\n"
    "\tlv2:default 0 ;\n"
    "\tlv2:minimum -12 ;\n"
    "\tlv2:maximum 12 .\n"
    "\n"
    "plug:input_group_1\n"
    "\ta pg:InputGroup ;\n"
    "\tlv2:symbol \"input_group_1\" .\n"
    "\n"
    "<https://example.org/eq>\n"
    "\ta lv2:Plugin ;\n"
    "\tdoap:name \"Eq\" ;\n"
    "\tdoap:maintainer [\n\t\tfoaf:mbox <someone@example.org> ;\n\t] ;\n"
    "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n"
    "\tlv2:extensionData\n\t\tstate:interface ;\n"
    "\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n"
    "\tpatch:writable\n\t\tplug:lowFrequency ,\n\t\tplug:eqIn ,\n\t\tplug:gain ;\n"
    "\tpatch:readable\n\t\tplug:lowFrequency ,\n\t\tplug:eqIn ,\n\t\tplug:gain ;\n"
    "\tlv2:port [\n"
    "\t\ta lv2:InputPort , lv2:AudioPort ;\n\t\tlv2:index 0 ;\n\t\tlv2:symbol \"audio_in_1\" ;\n"
    "\t] , [\n"
    "\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\tlv2:index 1 ;\n\t\tlv2:symbol \"audio_out_1\" ;\n"
    "\t] , [\n"
    "\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tlv2:index 2 ;\n\t\tlv2:symbol \"in\" ;\n"
    "\t] , [\n"
    "\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\tlv2:index 3 ;\n\t\tlv2:symbol \"out\" ;\n"
    "\t] , [\n"
    "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:index 4 ;\n"
    "\t] , [\n"
    "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:symbol \"freeWheeling\" ;\n\t\tlv2:index 5 ;\n"
    "\t] , [\n"
    "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:index 6 ;\n"
    "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
    "\t] ;\n"
    "\topts:supportedOption\n\t\tbufs:maxBlockLength .\n";

// The ports' order is ours, not the order JUCE described the parameters in.
const ParameterPorts ports{2, 3, 7, {"gain", "lowFrequency", "eqIn"}, 1, 4, 5, 6};

// The port block with `symbol`, from its opening to the next port's.
std::string portWithSymbol(const std::string& turtle, const std::string& symbol)
{
    // The search needs two tabs of indent, so it only matches symbols inside a port block; the
    // pg:InputGroup's single-tab `lv2:symbol` line is never mistaken for a port. A symbol that is
    // absent yields an empty string, and the comparing expectation then fails with both texts
    // shown.
    const auto at = turtle.find("\t\tlv2:symbol \"" + symbol + "\" ;");
    if (at == std::string::npos)
        return {};
    // Searching backwards from the symbol line for the nearest `a lv2:` type line finds this
    // port's opening, because every port block starts with `a lv2:InputPort` or `a
    // lv2:OutputPort`.
    const auto start = turtle.rfind("\t\ta lv2:", at);
    // The end is the two-level closing `\n\t]` of the port itself. A scale point closes with
    // `\n\t\t]`, which this pattern does not match, so nested brackets do not cut the block short.
    // The result stops before that newline, which is why the expected blocks end in ` ;`.
    const auto end = turtle.find("\n\t]", at);
    return turtle.substr(start, end - start);
}

// A whole pass of fixDsp over the JUCE text: parameters turn into control ports, plug-in metadata
// is amended, and the output is checked to be stable under a second pass.
TEST(Lv2TurtleFixup, EachParameterBecomesAControlPortAfterJucesOwn)
{
    const auto fixed = fixDsp(dsp, ports);
    // No `lv2:Parameter` declaration may survive once each one has become a port.
    EXPECT_EQ(fixed.find("a lv2:Parameter"), std::string::npos) << "the parameters are ports now";
    EXPECT_EQ(fixed.find("patch:writable"), std::string::npos) << "else a host shows each one twice";
    EXPECT_EQ(fixed.find("patch:readable"), std::string::npos);
    // The enabled port's property line must come through byte for byte, so JUCE's own ports are
    // left untouched.
    EXPECT_NE(fixed.find("\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"),
              std::string::npos)
        << "JUCE's own ports as they were";

    // gain comes first in the ids list, so it takes index 7, the first parameter index. Its
    // `rdfs:label` becomes `lv2:name`, and its closing ` .` becomes ` ;` inside the port list. In
    // the next expectation lowFrequency takes index 8, and its 0..1 scale points are stretched to
    // its 0..3 range: 0.333333 × 3 = 0.999999 rounds to 1, and 0.666667 × 3 = 2.000001 rounds to
    // 2. The enumeration property becomes `lv2:integer`.
    EXPECT_EQ(portWithSymbol(fixed, "gain"), "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                                             "\t\tlv2:index 7 ;\n"
                                             "\t\tlv2:symbol \"gain\" ;\n"
                                             "\t\tlv2:name \"Gain\" ;\n"
                                             "\t\tlv2:default 0 ;\n"
                                             "\t\tlv2:minimum -12 ;\n"
                                             "\t\tlv2:maximum 12 ;");
    // A switch: whole numbers with a label for each position, in its own values.
    EXPECT_EQ(portWithSymbol(fixed, "lowFrequency"),
              "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
              "\t\tlv2:index 8 ;\n"
              "\t\tlv2:symbol \"lowFrequency\" ;\n"
              "\t\tlv2:name \"Low Frequency\" ;\n"
              "\t\tlv2:default 2 ;\n"
              "\t\tlv2:minimum 0 ;\n"
              "\t\tlv2:maximum 3 ;\n"
              "\t\tlv2:portProperty lv2:integer ;\n"
              "\t\tlv2:scalePoint [\n\t\t\trdfs:label \"20 Hz\" ;\n\t\t\trdf:value 0 ;\n"
              "\t\t] , [\n\t\t\trdfs:label \"30 Hz\" ;\n\t\t\trdf:value 1 ;\n"
              "\t\t] , [\n\t\t\trdfs:label \"60 Hz\" ;\n\t\t\trdf:value 2 ;\n"
              "\t\t] , [\n\t\t\trdfs:label \"100 Hz\" ;\n\t\t\trdf:value 3 ;\n"
              "\t\t] ;");
    // eqIn is third in ids, so it gets index 9. Being both an enumeration and toggled, it must
    // keep only `lv2:toggled`. Its range is 0..1, so scaling leaves the On point at 1.
    const auto toggle = portWithSymbol(fixed, "eqIn");
    EXPECT_NE(toggle.find("\t\tlv2:index 9 ;\n"), std::string::npos) << toggle;
    EXPECT_NE(toggle.find("\t\tlv2:default 1 ;\n"), std::string::npos) << toggle;
    EXPECT_NE(toggle.find("\t\tlv2:portProperty lv2:toggled ;\n"), std::string::npos) << toggle;
    EXPECT_EQ(toggle.find("lv2:integer"), std::string::npos) << toggle;
    EXPECT_EQ(toggle.find("lv2:enumeration"), std::string::npos) << toggle;
    EXPECT_NE(toggle.find("rdfs:label \"On\" ;\n\t\t\trdf:value 1 ;"), std::string::npos) << toggle;

    // The ports close JUCE's list, and every open bracket is closed.
    EXPECT_NE(fixed.find("\t\t] ;\n\t] ;\n\topts:supportedOption"), std::string::npos) << fixed;
    // Equal counts of `[` and `]` across the whole output catch a port block or scale point left
    // unclosed.
    EXPECT_EQ(std::count(fixed.begin(), fixed.end(), '['), std::count(fixed.begin(), fixed.end(), ']'));
    // The plug-in's type list gains the equalizer class and `doap:Project`.
    EXPECT_NE(fixed.find("\ta lv2:Plugin , lv2:EQPlugin , doap:Project ;"), std::string::npos);
    // The bare maintainer address gains a `mailto:` scheme.
    EXPECT_NE(fixed.find("foaf:mbox <mailto:someone@example.org> ;"), std::string::npos);
    // The gain block now ends in ` .` followed by exactly one blank line before the next subject.
    EXPECT_NE(fixed.find(" .\n\nplug:input_group_1\n"), std::string::npos) << "one blank line between blocks";
    // A second pass over its own output must leave the text unchanged, so running it again in a
    // build is harmless.
    EXPECT_EQ(fixDsp(fixed, ports), fixed) << "amending twice changes nothing more";
}

// Plain hosts instantiate it: lv2file and ffmpeg refuse a plug-in that requires a feature they lack, and
// lv2apply one with a port it does not know (an atom port) that must be connected.
TEST(Lv2TurtleFixup, NoFeatureIsRequiredAndTheAtomPortsAreOptional)
{
    const auto fixed = fixDsp(dsp, ports);
    EXPECT_EQ(fixed.find("lv2:requiredFeature"), std::string::npos) << fixed;
    // The required features are appended after `hardRTCapable` in their original order, and
    // `lv2:extensionData` still follows directly.
    EXPECT_NE(
        fixed.find("\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\turid:map ,\n\t\topts:options ,\n"
                   "\t\tbufs:boundedBlockLength ;\n\tlv2:extensionData\n\t\tstate:interface ;\n"),
        std::string::npos)
        << fixed;
    // Only the two atom ports, `in` and `out`, are checked. The property must come directly after
    // their type line.
    for (const auto* symbol : {"in", "out"})
    {
        const auto port = portWithSymbol(fixed, symbol);
        EXPECT_NE(port.find("atom:AtomPort ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n"),
                  std::string::npos)
            << port;
    }
    // Audio ports must not be made optional.
    EXPECT_EQ(portWithSymbol(fixed, "audio_in_1").find("connectionOptional"), std::string::npos)
        << "the audio ports stay as they were";

    // Where JUCE lists no optional feature, the features become the list.
    auto withoutOptional = dsp;
    // `find` must succeed here; if the fixture text drifted, `erase` at `npos` would throw
    // `std::out_of_range` rather than test anything.
    withoutOptional.erase(withoutOptional.find("\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n"),
                          std::string("\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n").size());
    // With no optional list present, the required features must become the `lv2:optionalFeature`
    // list by themselves.
    const auto listed = fixDsp(withoutOptional, ports);
    EXPECT_EQ(listed.find("lv2:requiredFeature"), std::string::npos) << listed;
    EXPECT_NE(
        listed.find(
            "\tlv2:optionalFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n"),
        std::string::npos)
        << listed;
    // This checks a second pass over the output that started with an optional feature list.
    EXPECT_EQ(fixDsp(fixed, ports), fixed) << "amending twice changes nothing more";
}

// JUCE 8 writes a switch's scale points as plain values already: they stay as they are.
TEST(Lv2TurtleFixup, PlainScalePointsAreNotScaledAgain)
{
    auto juce8 = dsp;
    // Rewrites the switch's points to plain 0..3. The third pair anchors on the `100 Hz` label,
    // because after the first replacement the 30 Hz point also reads `rdf:value 1 ;`, and so does
    // the On toggle.
    for (const auto& [from, to] :
         {std::pair{"rdf:value 0.333333 ;", "rdf:value 1 ;"},
          std::pair{"rdf:value 0.666667 ;", "rdf:value 2 ;"},
          std::pair{"\"100 Hz\" ;\n\t\trdf:value 1 ;", "\"100 Hz\" ;\n\t\trdf:value 3 ;"}})
        juce8.replace(juce8.find(from), std::string(from).size(), to);
    const auto fixed = fixDsp(juce8, ports);
    const auto sw = portWithSymbol(fixed, "lowFrequency");
    // Each switch point must keep its plain value, only re-indented into the port block.
    for (const auto* point : {"\"20 Hz\" ;\n\t\t\trdf:value 0 ;", "\"30 Hz\" ;\n\t\t\trdf:value 1 ;",
                              "\"60 Hz\" ;\n\t\t\trdf:value 2 ;", "\"100 Hz\" ;\n\t\t\trdf:value 3 ;"})
        EXPECT_NE(sw.find(point), std::string::npos) << point << " in\n" << sw;
    EXPECT_NE(portWithSymbol(fixed, "eqIn").find("\"On\" ;\n\t\t\trdf:value 1 ;"), std::string::npos);
    // Had the plain values been scaled again by the 0..3 range, the 100 Hz point would read 3 × 3
    // = 9.
    EXPECT_EQ(fixed.find("rdf:value 9 ;"), std::string::npos);
}

// Ports that would not be where the plug-in's entry points look for them fail the build.
TEST(Lv2TurtleFixup, PortsThePlugInWouldNotFindAreRefused)
{
    // Each case moves one index away from where the JUCE text puts it and expects fixDsp to throw
    // `Error`.
    auto elsewhere = ports;
    elsewhere.first = 8; // JUCE's last port is 6
    EXPECT_THROW(fixDsp(dsp, elsewhere), Error);
    auto patchElsewhere = ports;
    patchElsewhere.patchInput = 3;
    EXPECT_THROW(fixDsp(dsp, patchElsewhere), Error);
    auto outputsElsewhere = ports;
    outputsElsewhere.firstAudioOutput = 2;
    EXPECT_THROW(fixDsp(dsp, outputsElsewhere), Error) << "audio the plug-in would not play";
    for (auto ParameterPorts::*designated :
         {&ParameterPorts::latency, &ParameterPorts::freeWheeling, &ParameterPorts::enabled})
    {
        auto elsewhereToo = ports;
        // This picks an index that always differs from the JUCE one: latency 4 and free-wheeling 5
        // move to 6, and enabled 6 moves to 5.
        elsewhereToo.*designated = ports.*designated == 6 ? 5 : 6;
        EXPECT_THROW(fixDsp(dsp, elsewhereToo), Error) << "a latency, free-wheeling or enabled port moved";
    }
    auto unknown = ports;
    // An id with no matching `lv2:Parameter` in the text must be refused.
    unknown.ids.back() = "analogNoise";
    EXPECT_THROW(fixDsp(dsp, unknown), Error) << "a parameter JUCE did not describe";
    auto fewer = ports;
    // A described parameter missing from ids must be refused, too.
    fewer.ids.pop_back();
    EXPECT_THROW(fixDsp(dsp, fewer), Error) << "a parameter without a port";
    std::string noPortList = dsp;
    // The 12 characters are the whole `\tlv2:port [\n` line; renaming it to `lv2:ports` leaves the
    // plug-in with no port list to extend.
    noPortList.replace(noPortList.find("\tlv2:port [\n"), 12, "\tlv2:ports [\n");
    EXPECT_THROW(fixDsp(noPortList, ports), Error);
}

// The manifest holds the plug-in subject and two presets, each choosing a program through an
// integer `:Program` state property.
const std::string manifest = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n\n<" +
                             uri +
                             ">\n\ta lv2:Plugin ;\n\tlv2:binary <lib.so> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
                             "<" +
                             uri + ":preset1>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri +
                             "> ;\n\trdfs:label \"Default\" ;\n"
                             "\tstate:state [ <" +
                             uri +
                             ":Program> \"0\"^^xsd:int ; ] .\n\n"
                             "<" +
                             uri + ":preset2>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri +
                             "> ;\n\trdfs:label \"Air\" ;\n"
                             "\tstate:state [ <" +
                             uri + ":Program> \"1\"^^xsd:int ; ] .\n\n";

// Keyed by program number; each program lists parameter ids and values. The expected preset text
// keeps this inner order, so lowFrequency precedes gain. Values are written with a decimal point,
// as in 2.0, and the float -1.8f must appear as -1.8.
const ProgramSettings programs{{0, {{"lowFrequency", 2.0}, {"gain", 0.0}}},
                               {1, {{"lowFrequency", 3.0}, {"gain", -1.8f}, {"eqIn", 1.0}}}};

TEST(Lv2TurtleFixup, TheManifestNamesAnEqualizerAndDescribesTheProgramProperty)
{
    const auto fixed = fixManifest(manifest, uri, programs);
    // In the manifest, the plug-in gains only the equalizer class and no `doap:Project`.
    EXPECT_NE(fixed.find("<" + uri + ">\n\ta lv2:Plugin , lv2:EQPlugin ;"), std::string::npos);
    // The program property is declared as an RDF property with a label, after the existing text.
    EXPECT_NE(fixed.find("<" + uri +
                         ":Program>\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
                         "\trdfs:label \"Program\" ;"),
              std::string::npos);
    EXPECT_EQ(fixManifest(fixed, uri, programs), fixed);
}

// Each preset sets the ports of what its program sets, to the program's values, and no others.
TEST(Lv2TurtleFixup, EachPresetCarriesItsProgramsPortValues)
{
    // Program 0 maps to the first preset and program 1 to the second. Port values go between the
    // label and `state:state`.
    const auto fixed = fixManifest(manifest, uri, programs);
    EXPECT_NE(fixed.find("\trdfs:label \"Default\" ;\n"
                         "\tlv2:port [\n\t\tlv2:symbol \"lowFrequency\" ;\n\t\tpset:value 2.0 ;\n"
                         "\t] , [\n\t\tlv2:symbol \"gain\" ;\n\t\tpset:value 0.0 ;\n"
                         "\t] ;\n"
                         "\tstate:state [ <" +
                         uri + ":Program> \"0\"^^xsd:int ; ] .\n"),
              std::string::npos)
        << fixed;
    EXPECT_NE(fixed.find("\trdfs:label \"Air\" ;\n"
                         "\tlv2:port [\n\t\tlv2:symbol \"lowFrequency\" ;\n\t\tpset:value 3.0 ;\n"
                         "\t] , [\n\t\tlv2:symbol \"gain\" ;\n\t\tpset:value -1.8 ;\n"
                         "\t] , [\n\t\tlv2:symbol \"eqIn\" ;\n\t\tpset:value 1.0 ;\n"
                         "\t] ;\n"
                         "\tstate:state [ <" +
                         uri + ":Program> \"1\"^^xsd:int ; ] .\n"),
              std::string::npos)
        << fixed;

    // JUCE and the programs' settings disagree: the build stops.
    auto moreProgramsThanPresets = programs;
    // `operator[]` adds a third program with no third preset to carry it.
    moreProgramsThanPresets[2] = {{"gain", 1.0}};
    EXPECT_THROW(fixManifest(manifest, uri, moreProgramsThanPresets), Error);
    auto fewer = programs;
    // This leaves one program for the two presets.
    fewer.erase(1);
    EXPECT_THROW(fixManifest(manifest, uri, fewer), Error);
}

TEST(Lv2TurtleFixup, TheUiListsFeaturesAndExtensionDataWhereTheyBelong)
{
    // `ui:noUserResize` sits among the extension data, and `opts:interface` sits among the
    // features.
    const std::string ui = "<https://example.org/eq:UI>\n"
                           "\tlv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ,\n"
                           "\t\tui:noUserResize ,\n\t\tui:resize ;\n\n"
                           "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:interface ,\n"
                           "\t\topts:options ;\n";
    const auto fixed = fixUi(ui);
    // `ui:noUserResize` must leave the extension data while `opts:interface` stays there.
    EXPECT_NE(
        fixed.find("\tlv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ,\n\t\tui:resize ;"),
        std::string::npos)
        << fixed;
    // `opts:interface` must leave the features while `ui:noUserResize` and `opts:options` stay, in
    // their order.
    EXPECT_NE(fixed.find("\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:options ;"),
              std::string::npos)
        << fixed;
    // A second pass over the UI text must change nothing.
    EXPECT_EQ(fixUi(fixed), fixed);
}
} // namespace
