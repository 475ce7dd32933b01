// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/XmlLimits.h"

#include "../SmallStack.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using hesko::state::keepsWithinXmlLimits;
using hesko::state::XmlLimits;

// Builds `levels` opening tags followed by as many closing tags, so the depth equals `levels`; for
// example, nested(2) gives "<a><a></a></a>", which has two elements nested two deep.
std::string nested(std::size_t levels, const std::string& open = "<a>", const std::string& close = "</a>")
{
    std::string text;
    for (std::size_t i = 0; i < levels; ++i)
        text += open;
    for (std::size_t i = 0; i < levels; ++i)
        text += close;
    return text;
}

// Builds one root holding `elements - 1` self-closing siblings, so there are `elements` elements
// in all and the depth never passes 2; for example, flat(1) is just "<r></r>".
std::string flat(std::size_t elements)
{
    std::string text = "<r>";
    for (std::size_t i = 1; i < elements; ++i)
        text += "<p id=\"x\" value=\"1\"/>";
    return text + "</r>";
}

TEST(XmlLimits, CountsNestingAndElementsAsTheReaderWouldMeetThem)
{
    // The cases below show the first value is the deepest nesting allowed and the second is the
    // most elements allowed: nested(4) and flat(10) pass, while nested(5) and flat(11) are
    // refused.
    const XmlLimits limits{4, 10};
    const struct
    {
        const char* what;
        std::string text;
        bool within;
    } cases[] = {
        {"a state's shape",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HeskoParameters stateVersion=\"4\"><PARAM id=\"lowBoost\" "
         "value=\"1\"/><COMPARE active=\"A\"><SETTING><PARAM id=\"mix\" value=\"100\"/></SETTING></COMPARE>"
         "</HeskoParameters>",
         true},
        {"as deep as allowed", nested(4), true},
        {"one level deeper", nested(5), false},
        {"siblings do not nest", "<r>" + nested(3) + nested(3) + nested(3) + "</r>", true},
        {"self-closing elements do not nest", "<r><a/><a/><a/><a/><a/></r>", true},
        {"as many elements as allowed", flat(10), true},
        {"one element more", flat(11), false},
        {"a '>' inside an attribute value", "<r a=\"x>y\" b='<'><c/></r>", true},
        {"a '/>' inside an attribute value ends nothing", "<a x=\"/>\"><a x='/>'><a><a><a></a></a></a></a></a>",
         false},
        {"markup inside a comment is not markup", "<r><!-- <a><a><a><a><a> --></r>", true},
        {"markup inside a character section is not markup", "<r><![CDATA[<a><a><a><a><a>]]></r>", true},
        {"a document type declaration", "<!DOCTYPE r [<!ENTITY e \"e\">]><r>&e;</r>", false},
        {"a comment that never ends", "<r><!-- open", false},
        {"a tag that never ends", "<r><a x=\"1", false},
        {"an instruction that never ends", "<?xml version=\"1.0\"", false},
        {"a quote where no value is due", "<r><a\"" + nested(5) + "\"></r>", false},
        {"a value without quotes, then a quote", "<r><a b=x\"" + nested(5) + "\"></r>", false},
        {"a name without a value", "<r><a b></a></r>", false},
        {"a '<' inside a tag", "<r><a b=\"1\" <a></a></r>", false},
        // The reader ends the tag at a character no name takes, and what looked like a value's text
        // is read as elements.
        {"a character no name takes, then a quote", "<r><a )b=\"" + nested(5) + "\"></r>", false},
        {"a name beyond ASCII", "<r><a b\xc4\x9f=\"" + nested(5) + "\"></r>", false},
        {"spaces around '=' and a self-closing end", "<r><a b = '1' c=\"2\" /></r>", true},
        {"plain text", "just some words", true},
        {"nothing", "", true},
    };
    // Each case's description goes into the failure message, so a failing row names itself among
    // the many checked in this one loop.
    for (const auto& c : cases)
        EXPECT_EQ(keepsWithinXmlLimits(c.text, limits), c.within) << c.what;
}

// The scan itself never recurses: a megabyte of nesting is refused on a small stack.
TEST(XmlLimits, RefusesAMegabyteOfNestingOnASmallStack)
{
    // Each level adds "<a>" and "</a>", which is 7 bytes, so 150000 levels come to 1,050,000 bytes
    // of text.
    const auto text = nested(150000);
    bool within = true;
    // 256 << 10 is 262144 bytes. The default limits are used here, and they must refuse this depth
    // without exhausting that stack.
    hesko::test::runOnStackOf(std::size_t{256} << 10, [&] { within = keepsWithinXmlLimits(text); });
    EXPECT_FALSE(within);
    // Checks the other side of the default limits: 32 levels of nesting must still be accepted.
    EXPECT_TRUE(keepsWithinXmlLimits(nested(32))) << "the default allows what a person might nest";
}
} // namespace
