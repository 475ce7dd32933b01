// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hesko::lv2
{
// What the bundle's Turtle says that the parameter table does not: the plug-in's identity, its binary,
// its release, the factory programs and the longest latency it can report.
struct BundleFacts
{
    std::string uri;
    std::string binary;  // the shared object's file name, inside the bundle
    std::string version; // "0.12.0"
    std::uint32_t maximumLatency = 0;

    struct Program
    {
        std::string name;
        std::string description;
        // The controls a program sets, by parameter ID, with their plain values (a switch's position).
        std::vector<std::pair<std::string, double>> values;
    };
    std::vector<Program> programs; // program 0 is "Default"
};

// The bundle's three files, written from the parameter table and the port layout (Lv2PortLayout.h):
// - manifest.ttl: the plug-in, its UI, and a preset per factory program (the program's number as its
//   state, and the port values of the controls it sets, which hosts restore after the state);
// - dsp.ttl: the ports, each parameter's under its ID with its range, default, unit and labels; the
//   latency port with its real range; the features and interfaces the entry offers;
// - ui.ttl: the X11 panel and what it needs of the host.
std::string manifestTurtle(const BundleFacts& facts);
std::string dspTurtle(const BundleFacts& facts);
std::string uiTurtle(const BundleFacts& facts);
} // namespace hesko::lv2
