// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "lv2/Lv2Turtle.h"
#include "lv2/Lv2PortLayout.h"
#include "state/ParameterTable.h"
#include "state/ParameterText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace hesko::lv2;
namespace params = hesko::parameters;

BundleFacts facts()
{
    BundleFacts f;
    f.uri = "https://example.org/plug";
    f.binary = "libAmberslope.so";
    f.version = "1.4.2";
    f.maximumLatency = 104;
    f.programs = {{"Default", "", {{"lowBoost", 0.0}, {"eqIn", 1.0}}},
                  {"Kick: \"deep\" lift", "low end up", {{"lowBoost", 6.5}, {"eqIn", 1.0}}}};
    return f;
}

// The ports of dsp.ttl, each its block of text, in order.
std::vector<std::string> portBlocks(const std::string& turtle)
{
    std::vector<std::string> blocks;
    // Each port's block begins at a tab-indented "lv2:port [" line; only the first is searched for
    // here, and each later block is reached from the end of the one before it.
    auto at = turtle.find("\tlv2:port [\n");
    while (at != std::string::npos)
    {
        // A port ends at a line of its own; its scale points' ends are indented further.
        auto end = turtle.find("\n\t] , [\n", at + 1);
        // The closing " ." after the last port bounds every search, so a separator that lies past
        // it, or no separator at all, makes this block end at the closing line.
        const auto last = turtle.find("\n\t] .\n", at + 1);
        if (end == std::string::npos || end > last)
            end = last;
        blocks.push_back(turtle.substr(at, end - at));
        // The next block starts two characters into the separator, at "] , [", not at a "lv2:port"
        // line; once a block ends at the closing line the loop stops, so three ports give two
        // separators and three blocks.
        at = end == last ? std::string::npos : end + 2;
    }
    return blocks;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(Lv2Turtle, EveryParameterIsAControlPortFromItsRow)
{
    const auto blocks = portBlocks(dspTurtle(facts()));
    // The count covers the host ports before firstParameterPort and one port per parameter, so a
    // scale point's end taken for a port's end would show here as an extra block.
    ASSERT_EQ(blocks.size(), firstParameterPort + parameterPortCount);
    for (std::size_t p = 0; p < params::count; ++p)
    {
        const auto& row = params::table[p];
        const auto& block = blocks[firstParameterPort + p];
        SCOPED_TRACE(std::string(row.id));
        EXPECT_TRUE(has(block, "lv2:index " + std::to_string(firstParameterPort + p) + " ;"));
        EXPECT_TRUE(has(block, "lv2:symbol \"" + std::string(row.id) + "\""));
        EXPECT_TRUE(has(block, "lv2:name \"" + std::string(row.name) + "\""));
        EXPECT_TRUE(has(block, "a lv2:InputPort , lv2:ControlPort"));
        // Choice and toggle rows are the only integer ports, and they also get the scale points
        // checked below.
        const bool switched = row.kind == params::Kind::choice || row.kind == params::Kind::toggle;
        EXPECT_EQ(has(block, "lv2:integer"), switched);
        // A host that ignores a toggled port's default (GStreamer) would start a switch off.
        EXPECT_FALSE(has(block, "lv2:toggled"));
        EXPECT_EQ(has(block, "pprop:notAutomatic"), !row.automatable);
        EXPECT_EQ(has(block, "units:db"), row.kind == params::Kind::decibels);
        EXPECT_EQ(has(block, "units:pc"), row.kind == params::Kind::percent);
        // Only switched rows enter this loop; a row with maximum 3 must list four scale points,
        // valued 0 to 3, each labelled with the host text for that position.
        for (int position = 0; switched && position <= static_cast<int>(row.maximum); ++position)
        {
            EXPECT_TRUE(has(block, "rdfs:label \"" + params::hostText(row, static_cast<float>(position)) +
                                       "\" ;\n\t\t\trdf:value " + std::to_string(position) + " ;"));
        }
    }
}

TEST(Lv2Turtle, RangesAndDefaultsAreTheRowsOwn)
{
    const auto blocks = portBlocks(dspTurtle(facts()));
    const auto& outputRow = params::outputGain;
    // A row's port is its table position offset by firstParameterPort, the same mapping the first
    // test checks for every row.
    const auto& block = blocks[firstParameterPort + params::indexOf(outputRow.id)];
    EXPECT_TRUE(has(block, "lv2:default 0.0 ;"));
    EXPECT_TRUE(has(block, "lv2:minimum -12.0 ;"));
    EXPECT_TRUE(has(block, "lv2:maximum 12.0 ;"));
    const auto& eq = blocks[firstParameterPort + params::indexOf(params::eqIn.id)];
    EXPECT_TRUE(has(eq, "lv2:default 1.0 ;"));
}

TEST(Lv2Turtle, HostPortsSitWhereTheEntryConnectsThem)
{
    const auto blocks = portBlocks(dspTurtle(facts()));
    const std::vector<std::pair<std::uint32_t, std::string>> expected{
        {0, "\"audio_in_1\""},
        {1, "\"audio_in_2\""},
        {firstAudioOutputPort, "\"audio_out_1\""},
        {3, "\"audio_out_2\""},
        {patchInputPort, "\"in\""},
        {patchOutputPort, "\"out\""},
        {latencyPort, "\"latency\""},
        {freeWheelingPort, "\"freeWheeling\""},
        {enabledPort, "\"enabled\""}};
    for (const auto& [index, symbol] : expected)
    {
        SCOPED_TRACE(symbol);
        // The block at position index must carry lv2:index equal to index, so the ports have to be
        // written in index order.
        EXPECT_TRUE(has(blocks[index], "lv2:index " + std::to_string(index) + " ;"));
        EXPECT_TRUE(has(blocks[index], "lv2:symbol " + symbol));
    }
    // The latency's real range, so that a host's control for it is not 0 to 1.
    EXPECT_TRUE(has(blocks[latencyPort], "lv2:minimum 0 ;\n\t\tlv2:maximum 104 ;"));
    // The host's bypass starts on in every host: an integer with its default, not lv2:toggled.
    EXPECT_TRUE(has(blocks[enabledPort], "lv2:default 1 ;"));
    EXPECT_FALSE(has(blocks[enabledPort], "lv2:toggled"));
}

TEST(Lv2Turtle, ThePluginOffersItsStateAndItsInlineDisplay)
{
    const auto dsp = dspTurtle(facts());
    EXPECT_TRUE(has(dsp, "lv2:extensionData state:interface , idpy:interface ;"));
    EXPECT_TRUE(has(dsp, "idpy:queue_draw"));
    EXPECT_FALSE(has(dsp, "lv2:requiredFeature")); // the entry makes up for what a plain host lacks
    // The facts' version "1.4.2" is split so that its second and third numbers become the minor
    // and micro versions.
    EXPECT_TRUE(has(dsp, "lv2:minorVersion 4 ;\n\tlv2:microVersion 2 ;"));
    EXPECT_TRUE(has(dsp, "doap:revision \"1.4.2\""));
    const auto ui = uiTurtle(facts());
    EXPECT_TRUE(has(ui, "<https://example.org/plug:UI>"));
    EXPECT_TRUE(has(ui, "<http://lv2plug.in/ns/ext/instance-access>"));
}

TEST(Lv2Turtle, EachProgramIsAPresetSelectingItByNumberWithItsPortValues)
{
    const auto manifest = manifestTurtle(facts());
    EXPECT_TRUE(has(manifest, "<https://example.org/plug>\n\ta lv2:Plugin , lv2:EQPlugin ;\n\tlv2:binary "
                              "<libAmberslope.so> ;"));
    // Presets are numbered from 1, while the Program value they select counts from 0, as the "0"
    // and "1" below show.
    EXPECT_TRUE(has(manifest, "<https://example.org/plug:preset1>"));
    EXPECT_TRUE(has(manifest, "rdfs:label \"Default\" ;"));
    EXPECT_TRUE(has(manifest, "state:state [ <https://example.org/plug:Program> \"0\"^^xsd:int ; ] ."));
    // A name's quotes are escaped, and its description is the preset's comment.
    EXPECT_TRUE(has(manifest, "<https://example.org/plug:preset2>"));
    // In the turtle the label reads Kick: \"deep\" lift, with each quote of the name preceded by a
    // backslash, and the program's description follows as rdfs:comment.
    EXPECT_TRUE(has(manifest, "rdfs:label \"Kick: \\\"deep\\\" lift\" ;\n\trdfs:comment \"low end up\" ;"));
    // Each port value of a program becomes a port entry with its symbol and pset:value, here
    // lowBoost at 6.5 from the second program.
    EXPECT_TRUE(has(manifest, "lv2:symbol \"lowBoost\" ;\n\t\tpset:value 6.5 ;"));
    EXPECT_TRUE(has(manifest, "state:state [ <https://example.org/plug:Program> \"1\"^^xsd:int ; ] ."));
}
} // namespace
