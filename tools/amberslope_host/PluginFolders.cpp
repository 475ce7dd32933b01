// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "PluginFolders.h"

namespace hesko::hosting
{
#if JUCE_WINDOWS
// Always returns the file beside the tool first, then one place under each environment root that
// is set to an absolute path, in the loop's order, so two or three places.
juce::Array<juce::File> installedPluginPlaces(const juce::File& tool, const char* folder, const char* file)
{
    // The folder is upper-cased under each root, so "vst3" becomes "VST3".
    const auto upper = juce::String(folder).toUpperCase();
    juce::Array<juce::File> places{tool.getSiblingFile(file)};
    for (const auto* variable : {"LOCALAPPDATA", "COMMONPROGRAMFILES"})
    {
        const auto root = juce::SystemStats::getEnvironmentVariable(variable, {});
        // An unset or relative variable is skipped, not resolved against the current folder, so
        // that place is left out.
        if (root.isEmpty() || !juce::File::isAbsolutePath(root))
            continue;
        // Only LOCALAPPDATA adds Programs\Common; COMMONPROGRAMFILES holds the format folder
        // directly.
        const auto base = juce::String(variable) == "LOCALAPPDATA"
                              ? juce::File(root).getChildFile("Programs").getChildFile("Common")
                              : juce::File(root);
        places.add(base.getChildFile(upper).getChildFile(file));
    }
    return places;
}

juce::File vst3ModuleToLoad(const juce::File& bundle)
{
    // A folder bundle gives Amberslope.vst3\Contents\x86_64-win\Amberslope.vst3; a plain file is
    // passed on unchanged.
    return bundle.isDirectory()
               ? bundle.getChildFile("Contents").getChildFile("x86_64-win").getChildFile(bundle.getFileName())
               : bundle;
}

juce::String installedPluginPlacesInWords()
{
    return "Amberslope.vst3 beside this program (Amberslope.clap with --format clap), then in "
           "%LOCALAPPDATA%\\Programs\\Common\\VST3 (\\CLAP) and %COMMONPROGRAMFILES%\\VST3 (\\CLAP)";
}
#else
juce::Array<juce::File> installedPluginPlaces(const juce::File& tool, const char* folder, const char* file)
{
    // For a tool in /usr/bin, its folder's sibling is /usr/lib, giving
    // /usr/lib/vst3/Amberslope.vst3; the home place puts a dot before the folder, as in ~/.vst3.
    return {tool.getParentDirectory().getSiblingFile("lib").getChildFile(folder).getChildFile(file),
            juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                .getChildFile(juce::String(".") + folder)
                .getChildFile(file)};
}

juce::File vst3ModuleToLoad(const juce::File& bundle)
{
    return bundle;
}

juce::String installedPluginPlacesInWords()
{
    return "../lib/vst3/Amberslope.vst3 beside this program (../lib/lv2/Amberslope.lv2 with --format lv2, "
           "../lib/clap/Amberslope.clap with --format clap), ~/.vst3/Amberslope.vst3 (~/.lv2/Amberslope.lv2, "
           "~/.clap/Amberslope.clap)";
}
#endif
} // namespace hesko::hosting
