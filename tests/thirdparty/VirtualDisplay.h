// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "ChildProgram.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace hesko::test
{
// A virtual X display (Xvfb) for as long as it lives, numbered from `base` and this process's id so
// that test programs running at once each have their own (a number some display holds already is
// passed over); its log goes to `logFolder`.
class VirtualDisplay
{
public:
    VirtualDisplay(int base, const juce::File& logFolder, const char* screen)
        : number(freeNumberFrom(base + static_cast<int>(getpid() % 400))),
          display((":" + juce::String(number)).toStdString()),
          server({"Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"},
                 logFolder.getChildFile("xvfb.log").getFullPathName().toStdString())
    {
        const juce::File socket("/tmp/.X11-unix/X" + juce::String(number));
        for (int i = 0; i < 200 && server.started() && !socket.exists(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        up = server.started() && socket.exists();
    }

    // Whether the server is there to connect to.
    bool ready() const noexcept { return up; }
    // Its name, as DISPLAY takes it (":n").
    const std::string& name() const noexcept { return display; }
    void stop() { server.stop(); }

private:
    static int freeNumberFrom(int number)
    {
        while (juce::File("/tmp/.X11-unix/X" + juce::String(number)).exists() ||
               juce::File("/tmp/.X" + juce::String(number) + "-lock").exists())
            ++number;
        return number;
    }

    int number;
    std::string display;
    ChildProgram server;
    bool up = false;
};
} // namespace hesko::test
