// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "state/XmlLimits.h"

namespace hesko::state
{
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
            // To the tag's end, over quoted attribute values (which may hold '>').
            std::size_t j = i + 1;
            char quote = 0;
            for (; j < text.size(); ++j)
            {
                const char c = text[j];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (j == text.size())
                return false;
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
