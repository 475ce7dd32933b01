// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <string>

namespace hesko::test
{

// A plain top-level X window on `display`, as a host gives an embedded plug-in UI for its parent.
// (Xlib's own header stays in the implementation: its macros clash with the test framework's names.)
class X11ParentWindow
{
public:
    X11ParentWindow(const std::string& display, int width, int height);
    ~X11ParentWindow();
    X11ParentWindow(const X11ParentWindow&) = delete;
    X11ParentWindow& operator=(const X11ParentWindow&) = delete;

    bool isOpen() const noexcept { return window != 0; }
    unsigned long id() const noexcept { return window; }

private:
    void* connection = nullptr;
    unsigned long window = 0;
};

} // namespace hesko::test
