// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope-manual: writes a manual page from its source, with the parameter list made from the
// parameter table, so that the manual lists every parameter as the tools take it.
//
//   amberslope-manual SOURCE OUTPUT
//
// In SOURCE, a line `.\" parameters` becomes the list (each ID and what it takes), and a line
// `.\" parameters with defaults` the same with each default.

#include "state/ParameterText.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// A default as a person types it on a command line.
std::string defaultText(const hesko::parameters::Parameter& row)
{
    using hesko::parameters::Kind;
    switch (row.kind)
    {
    case Kind::toggle:
        return row.defaultValue >= 0.5f ? "on" : "off";
    case Kind::choice:
        return std::string(row.labels[static_cast<std::size_t>(row.defaultValue)]);
    case Kind::amount:
    case Kind::decibels:
    case Kind::percent:
        break;
    }
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), row.defaultValue);
    return std::string(text.data(), written.ptr);
}

// One troff paragraph per parameter; a minus in troff is "\-".
std::string parameterList(bool withDefaults)
{
    std::string list;
    for (const auto& row : hesko::parameters::table)
    {
        auto takes = hesko::parameters::whatItTakes(row);
        if (withDefaults)
            takes += "; " + defaultText(row) + " unless given";
        std::string escaped;
        for (const char c : takes)
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        list += ".TP\n.B " + std::string(row.id) + "\n" + escaped + "\n";
    }
    return list;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: amberslope-manual SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream source(argv[1]);
    if (!source)
    {
        std::fprintf(stderr, "amberslope-manual: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream page;
    std::string line;
    while (std::getline(source, line))
    {
        if (line == ".\\\" parameters")
            page << parameterList(false);
        else if (line == ".\\\" parameters with defaults")
            page << parameterList(true);
        else
            page << line << "\n";
    }
    std::ofstream output(argv[2]);
    output << page.str();
    if (!output)
    {
        std::fprintf(stderr, "amberslope-manual: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
