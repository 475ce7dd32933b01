// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// response: magnitude responses measured through the plug-in, drawn to a PNG and written to a CSV.

#include "CommandLineRefusal.h"
#include "HostCommands.h"

#include <iostream>

namespace hesko::hosting
{
namespace
{
// Measures every curve of a family through a fresh instance each and writes BASE.png and BASE.csv;
// the exit status when it cannot.
std::optional<int> measureAndWrite(const Options& o, ResponseFamily family, const juce::File& base)
{
    const auto frequencies = responseFrequencies(o.rate);
    for (auto& curve : family.curves)
    {
        HostedPlugin plugin;
        juce::File bundle;
        if (const auto failed = loadPlugin(o, plugin, bundle))
            return failed;
        const auto refused = applyWhileRunning(
            *plugin.instance, 2, o.rate, o.block,
            [&](const auto& carryIn) -> std::optional<int>
            {
                for (const auto& [id, value] : curve.settings)
                {
                    juce::String error;
                    if (!setParameterFromText(*plugin.instance, id, value, error))
                        return refuse(curve.label + ": " + error, "see amberslope-host info for the "
                                                                  "parameters");
                }
                carryIn();
                return std::nullopt;
            });
        if (refused)
            return refused;
        curve.db = measureMagnitudeDb(*plugin.instance, o.rate, frequencies);
    }
    const auto png = base.withFileExtension("png");
    const auto csv = base.withFileExtension("csv");
    const auto image = drawResponsePlot(family.title, frequencies, family.curves, o.rate);
    if (!writePng(png, image) || !csv.replaceWithText(responseCsv(frequencies, family.curves)))
        return fail("cannot write " + png.getFullPathName() + " or its CSV");
    std::cout << "Response plot: " << png.getFullPathName() << " (" << family.curves.size()
              << " curves, CSV beside it)\n";
    return std::nullopt;
}
} // namespace

int runResponse(Options o)
{
    if (!o.has("--rate"))
        o.rate = 96000.0;
    if (o.family.isNotEmpty())
    {
        // The folder asked for is made, but not the folders above it.
        if (o.output.existsAsFile())
            return refuse("--out: " + o.output.getFullPathName() + " is a file, not a folder");
        if (!o.output.getParentDirectory().isDirectory())
            return refuse("--out: no folder " + o.output.getParentDirectory().getFullPathName() +
                          " to make " + o.output.getFileName() + " in (none is created)");
        if (!o.output.isDirectory() && !o.output.createDirectory())
            return refuse("--out: cannot make the folder " + o.output.getFullPathName());
        for (const auto& family : referenceFamilies())
            if (o.family == "all" || o.family == family.name)
                if (const auto failed = measureAndWrite(o, family, o.output.getChildFile(family.name)))
                    return *failed;
        return 0;
    }
    for (const auto* extension : {"png", "csv"})
        if (const auto why = unwritable(o.output.withFileExtension(extension)))
            return refuse(*why);
    ResponseFamily family{o.output.getFileName(), o.title, o.curves};
    if (family.title.isEmpty())
        family.title = "Magnitude response";
    const auto failed = measureAndWrite(o, family, o.output);
    return failed ? *failed : 0;
}

} // namespace hesko::hosting
