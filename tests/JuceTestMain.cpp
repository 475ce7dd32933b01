// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// JUCE needs its message manager for parameters, editors and plug-in hosting; the tests run on the
// message thread.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    // The user's presets and settings stay untouched: every editor here keeps its data in a folder of
    // its own run, gone afterwards.
    const auto data = juce::File::createTempFile("amberslope-data");
    const bool own = std::getenv("AMBERSLOPE_DATA_DIR") == nullptr && data.createDirectory().wasOk();
    if (own)
        setenv("AMBERSLOPE_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
    const int result = RUN_ALL_TESTS();
    if (own)
        data.deleteRecursively();
    return result;
}
