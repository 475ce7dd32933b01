// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "Lv2TurtleFixup.h"

#include <gtest/gtest.h>

namespace
{
using namespace hesko::lv2_fixup;

const std::string uri = "https://example.org/eq";

// As JUCE 7.0.5's LV2 wrapper writes them: a switch parameter, a toggle parameter, a knob, the
// plug-in with its doap data, and the enable port, whose toggled property is a port's and stays.
const std::string dsp = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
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
                        "\tlv2:default 1 ;\n"
                        "\tlv2:minimum 0 ;\n"
                        "\tlv2:maximum 1\t ;\n"
                        "\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n"
                        "\tlv2:scalePoint [\n\t\trdfs:label \"Off\" ;\n\t\trdf:value 0 ;\n\t], [\n"
                        "\t\trdfs:label \"On\" ;\n\t\trdf:value 1 ;\n\t] .\n"
                        "\n"
                        "plug:gain\n"
                        "\ta lv2:Parameter ;\n"
                        "\tlv2:default 0 ;\n"
                        "\tlv2:minimum -12 ;\n"
                        "\tlv2:maximum 12 .\n"
                        "\n"
                        "<https://example.org/eq>\n"
                        "\ta lv2:Plugin ;\n"
                        "\tdoap:name \"Eq\" ;\n"
                        "\tdoap:maintainer [\n\t\tfoaf:mbox <someone@example.org> ;\n\t] ;\n"
                        "\tlv2:port [\n"
                        "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                        "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
                        "\t] .\n";

TEST(Lv2TurtleFixup, ParametersLosePortPropertiesAndTheirScalePointsBecomePlain)
{
    const auto fixed = fixDsp(dsp);
    EXPECT_EQ(fixed.find("lv2:portProperty lv2:enumeration"), std::string::npos);
    EXPECT_NE(fixed.find("lv2:portProperty lv2:toggled , lv2:connectionOptional"), std::string::npos)
        << "the enable port keeps its own";
    for (const auto* point : {"\"30 Hz\" ;\n\t\trdf:value 1 ;", "\"60 Hz\" ;\n\t\trdf:value 2 ;",
                              "\"100 Hz\" ;\n\t\trdf:value 3 ;", "\"On\" ;\n\t\trdf:value 1 ;"})
        EXPECT_NE(fixed.find(point), std::string::npos) << point;
    EXPECT_NE(fixed.find("\tlv2:minimum -12 ;\n\tlv2:maximum 12 .\n"), std::string::npos)
        << "a knob as it was";
    EXPECT_NE(fixed.find("\ta lv2:Plugin , lv2:EQPlugin , doap:Project ;"), std::string::npos);
    EXPECT_NE(fixed.find("foaf:mbox <mailto:someone@example.org> ;"), std::string::npos);
    EXPECT_EQ(fixDsp(fixed), fixed) << "amending twice changes nothing more";
}

// JUCE 8 writes a switch's scale points as plain values already: they stay as they are.
TEST(Lv2TurtleFixup, PlainScalePointsAreNotScaledAgain)
{
    auto juce8 = dsp;
    for (const auto& [from, to] : {std::pair{"rdf:value 0.333333 ;", "rdf:value 1 ;"},
                                   std::pair{"rdf:value 0.666667 ;", "rdf:value 2 ;"},
                                   std::pair{"\"100 Hz\" ;\n\t\trdf:value 1 ;", "\"100 Hz\" ;\n\t\trdf:value 3 ;"}})
        juce8.replace(juce8.find(from), std::string(from).size(), to);
    const auto fixed = fixDsp(juce8);
    for (const auto* point : {"\"20 Hz\" ;\n\t\trdf:value 0 ;", "\"30 Hz\" ;\n\t\trdf:value 1 ;",
                              "\"60 Hz\" ;\n\t\trdf:value 2 ;", "\"100 Hz\" ;\n\t\trdf:value 3 ;",
                              "\"On\" ;\n\t\trdf:value 1 ;"})
        EXPECT_NE(fixed.find(point), std::string::npos) << point;
    EXPECT_EQ(fixed.find("rdf:value 9 ;"), std::string::npos);
}

TEST(Lv2TurtleFixup, TheManifestNamesAnEqualizerAndDescribesTheProgramProperty)
{
    const std::string manifest = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n\n<" + uri +
                                 ">\n\ta lv2:Plugin ;\n\tlv2:binary <lib.so> ;\n\trdfs:seeAlso <dsp.ttl> .\n";
    const auto fixed = fixManifest(manifest, uri);
    EXPECT_NE(fixed.find("<" + uri + ">\n\ta lv2:Plugin , lv2:EQPlugin ;"), std::string::npos);
    EXPECT_NE(fixed.find("<" + uri +
                         ":Program>\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
                         "\trdfs:label \"Program\" ;"),
              std::string::npos);
    EXPECT_EQ(fixManifest(fixed, uri), fixed);
}

TEST(Lv2TurtleFixup, TheUiListsFeaturesAndExtensionDataWhereTheyBelong)
{
    const std::string ui = "<https://example.org/eq:UI>\n"
                           "\tlv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ,\n"
                           "\t\tui:noUserResize ,\n\t\tui:resize ;\n\n"
                           "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:interface ,\n"
                           "\t\topts:options ;\n";
    const auto fixed = fixUi(ui);
    EXPECT_NE(
        fixed.find("\tlv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ,\n\t\tui:resize ;"),
        std::string::npos)
        << fixed;
    EXPECT_NE(fixed.find("\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:options ;"),
              std::string::npos)
        << fixed;
    EXPECT_EQ(fixUi(fixed), fixed);
}
} // namespace
