// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope-lv2-fixup BUNDLE URI: amends the Turtle JUCE wrote into the LV2 bundle (a build step), with
// the parameters' ports where the plug-in's entry points expect them and the factory programs' settings
// from the code the plug-in selects them with.
#include "Lv2TurtleFixup.h"
#include "lv2/Lv2PortLayout.h"
#include "state/FactoryPresets.h"
#include "state/ParameterTable.h"

#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: amberslope-lv2-fixup BUNDLE.lv2 PLUGIN-URI\n");
        return 2;
    }
    namespace fixup = hesko::lv2_fixup;
    namespace ids = hesko::parameter_ids;
    fixup::ParameterPorts ports;
    ports.patchInput = hesko::lv2::patchInputPort;
    ports.patchOutput = hesko::lv2::patchOutputPort;
    ports.first = hesko::lv2::firstParameterPort;
    ports.firstAudioOutput = hesko::lv2::firstAudioOutputPort;
    ports.latency = hesko::lv2::latencyPort;
    ports.freeWheeling = hesko::lv2::freeWheelingPort;
    ports.enabled = hesko::lv2::enabledPort;
    ports.ids.assign(ids::all.begin(), ids::all.end());

    // Program 0 is Default, then the factory presets; each sets the controls a program sets, whatever the
    // setting it is chosen from.
    fixup::ProgramSettings programs;
    const auto programCount = 1 + static_cast<int>(hesko::presets::factoryPresets().size());
    for (int program = 0; program < programCount; ++program)
    {
        const auto values = hesko::presets::programValues(program, hesko::presets::defaultValues());
        auto& sets = programs[program];
        for (std::size_t i = 0; i < ids::all.size(); ++i)
            if (hesko::presets::programSets(ids::all[i]))
                sets.emplace_back(ids::all[i], values[i]);
    }

    std::string error;
    if (!fixup::fixBundle(argv[1], argv[2], ports, programs, error))
    {
        std::fprintf(stderr, "amberslope-lv2-fixup: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
