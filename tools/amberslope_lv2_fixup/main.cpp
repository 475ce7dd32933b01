// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope-lv2-fixup BUNDLE URI: amends the Turtle JUCE wrote into the LV2 bundle (a build step).
#include "Lv2TurtleFixup.h"

#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: amberslope-lv2-fixup BUNDLE.lv2 PLUGIN-URI\n");
        return 2;
    }
    std::string error;
    if (!hesko::lv2_fixup::fixBundle(argv[1], argv[2], error))
    {
        std::fprintf(stderr, "amberslope-lv2-fixup: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
