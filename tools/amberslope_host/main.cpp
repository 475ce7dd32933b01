// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope-host: a headless host for the plug-in, loaded as a DAW loads it.
//   info     what a host sees: identity, layouts, latency, parameters with their IDs, programs
//   render   an offline render of an audio file or a generated signal, written to a WAV, FLAC or AIFF file
//   batch    many audio files rendered into one folder, by a few plug-in instances at once
//   picture  the editor drawn headlessly into a PNG (the plug-in's own editor code, in process)
//   response magnitude responses measured through the plug-in, drawn to a PNG and written to a CSV

#include "HostCommands.h"
#include "SystemNames.h"

#include <juce_events/juce_events.h>

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    hesko::hosting::Options options;
    if (const auto stop =
            hesko::hosting::parseCommandLine(hesko::hosting::commandLineWords(argc, argv), options))
        return *stop;
    switch (options.command)
    {
    case hesko::hosting::Command::info:
        return hesko::hosting::runInfo(options);
    case hesko::hosting::Command::render:
        return hesko::hosting::runRender(options);
    case hesko::hosting::Command::picture:
        return hesko::hosting::runPicture(options);
    case hesko::hosting::Command::response:
        return hesko::hosting::runResponse(options);
    case hesko::hosting::Command::batch:
        return hesko::hosting::runBatch(options);
    }
    return 2;
}
