// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "X11ParentWindow.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace hesko::test
{
namespace
{
// A host's toolkit reports an X error and carries on (Xlib's own handler ends the process); a plug-in
// UI relies on that, as JUCE's does, which leaves the handling to its host.
int reportAndCarryOn(Display*, XErrorEvent* error)
{
    std::fprintf(stderr, "X error %d on request %d, carried on\n", static_cast<int>(error->error_code),
                 static_cast<int>(error->request_code));
    return 0;
}
} // namespace

X11ParentWindow::X11ParentWindow(const std::string& display, int width, int height)
{
    XSetErrorHandler(reportAndCarryOn);
    auto* x = XOpenDisplay(display.c_str());
    if (x == nullptr)
        return;
    connection = x;
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(x, window);
    // A round trip, not just a flush: the plug-in's own connection names this window next, and the
    // server may take that up before requests still queued on this one.
    XSync(x, False);
}

X11ParentWindow::~X11ParentWindow()
{
    auto* x = static_cast<Display*>(connection);
    if (x == nullptr)
        return;
    if (window != 0)
        XDestroyWindow(x, window);
    XCloseDisplay(x);
}

} // namespace hesko::test
