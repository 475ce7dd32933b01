// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope-lv2-turtle BUNDLE URI BINARY VERSION: writes the LV2 bundle's Turtle (a build step) from the
// parameter table, the factory programs and the over-samplers' latencies.
#include "dsp/Oversampler.h"
#include "dsp/OversamplerDesign.h"
#include "lv2/Lv2Turtle.h"
#include "state/FactoryPresets.h"
#include "state/ParameterTable.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
// The longest latency the plug-in reports, in host samples, at any rate a host may run it at.
std::uint32_t longestLatency()
{
    double longest = 0.0;
    for (const double rate :
         {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0})
        for (const auto quality :
             {hesko::control_profile::Quality::standard, hesko::control_profile::Quality::high})
        {
            hesko::dsp::Oversampler<float> oversampler;
            oversampler.prepare(hesko::dsp::OversamplerDesign::forQuality(quality, rate), 1, 64);
            longest = std::max(longest, std::ceil(oversampler.getLatency() - 1e-9));
        }
    return static_cast<std::uint32_t>(longest);
}

bool write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        std::fprintf(stderr, "amberslope-lv2-turtle: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: amberslope-lv2-turtle BUNDLE.lv2 PLUGIN-URI BINARY VERSION\n");
        return 2;
    }
    namespace params = hesko::parameters;
    hesko::lv2::BundleFacts facts;
    facts.uri = argv[2];
    facts.binary = argv[3];
    facts.version = argv[4];
    facts.maximumLatency = longestLatency();

    // Program 0 is Default, then the factory presets; each sets the controls a program sets, whatever the
    // setting it is chosen from.
    for (int program = 0; program < hesko::presets::programCount(); ++program)
    {
        const auto& preset = hesko::presets::program(program);
        hesko::lv2::BundleFacts::Program entry{
            preset.name, preset.intent != nullptr ? preset.intent : "", {}};
        const auto values = hesko::presets::programValues(program, hesko::presets::defaultValues());
        for (std::size_t i = 0; i < params::count; ++i)
            if (params::table[i].setByPrograms)
                entry.values.emplace_back(std::string(params::table[i].id), values[i]);
        facts.programs.push_back(std::move(entry));
    }

    const std::string bundle = argv[1];
    const bool written = write(bundle + "/manifest.ttl", hesko::lv2::manifestTurtle(facts)) &&
                         write(bundle + "/dsp.ttl", hesko::lv2::dspTurtle(facts)) &&
                         write(bundle + "/ui.ttl", hesko::lv2::uiTurtle(facts));
    return written ? 0 : 1;
}
