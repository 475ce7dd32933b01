// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/XmlLimits.h"

#include <optional>

namespace hesko::state
{
namespace
{
bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether `c` may be part of an element's or an attribute's name: the characters the reader takes in a
// name, ASCII only (our documents' names are). The reader ends a tag at any other character and reads
// on after it as the element's content, so a tag this allowed more of could hide the elements that
// follow inside what looks like an attribute's value.
bool isNameChar(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
}

// The position of the '>' that ends the opening tag whose name starts at `from`, or nothing when the
// tag is not plainly well formed.
std::optional<std::size_t> tagEnd(std::string_view text, std::size_t from) noexcept
{
    std::size_t at = from;
    const auto skipName = [&]
    {
        const auto start = at;
        while (at < text.size() && isNameChar(text[at]))
            ++at;
        return at > start;
    };
    const auto skipSpace = [&]
    {
        while (at < text.size() && isSpace(text[at]))
            ++at;
    };
    if (!skipName())
        return std::nullopt;
    for (;;)
    {
        skipSpace();
        if (at >= text.size())
            return std::nullopt;
        if (text[at] == '>')
            return at;
        if (text[at] == '/')
            return at + 1 < text.size() && text[at + 1] == '>' ? std::optional(at + 1) : std::nullopt;
        if (!skipName())
            return std::nullopt;
        skipSpace();
        if (at >= text.size() || text[at] != '=')
            return std::nullopt;
        ++at;
        skipSpace();
        if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
            return std::nullopt;
        const auto closing = text.find(text[at], at + 1);
        if (closing == std::string_view::npos)
            return std::nullopt;
        at = closing + 1;
    }
}
} // namespace

bool keepsWithinXmlLimits(std::string_view text, XmlLimits limits) noexcept
{
    std::size_t depth = 0;
    std::size_t elements = 0;
    std::size_t i = 0;
    const auto startsWith = [&text, &i](std::string_view what) { return text.substr(i, what.size()) == what; };
    // Past the end of `closing` from `from`, or npos when it never comes.
    const auto skipPast = [&text](std::string_view closing, std::size_t from)
    {
        const auto at = text.find(closing, from);
        return at == std::string_view::npos ? at : at + closing.size();
    };
    while (i < text.size())
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsWith("<!--"))
            i = skipPast("-->", i + 4);
        else if (startsWith("<![CDATA["))
            i = skipPast("]]>", i + 9);
        else if (startsWith("<!"))
            return false; // a document type declaration
        else if (startsWith("<?"))
            i = skipPast("?>", i + 2);
        else if (startsWith("</"))
        {
            depth -= depth > 0 ? 1 : 0;
            i = skipPast(">", i + 2);
        }
        else
        {
            if (++elements > limits.mostElements)
                return false;
            // To the tag's end: its name, then attributes as name="value" or name='value' (a value
            // may hold '>'), then '>' or '/>'. Anything a reader might take up otherwise (a quote that
            // opens no value, a value without quotes, a name without a value, a '<' inside the tag)
            // is never in our documents and is refused: a reader that left the tag early would go on
            // to recurse through whatever follows.
            const auto end = tagEnd(text, i + 1);
            if (!end)
                return false;
            const std::size_t j = *end;
            if (text[j - 1] != '/' && ++depth > limits.deepest)
                return false;
            i = j + 1;
        }
        if (i == std::string_view::npos)
            return false;
    }
    return true;
}
} // namespace hesko::state
