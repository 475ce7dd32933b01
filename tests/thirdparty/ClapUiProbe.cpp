// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope_clap_ui_probe PLUGIN.clap: the tests' CLAP host (tests/host/ClapHost) with the built plug-in's
// editor embedded in an X window of its own on $DISPLAY, as a DAW embeds it. The host's main thread
// (this one) calls the plug-in's timers, which run the editor. It prints what it finds, a line each:
//   API x11 1|0                 whether the plug-in takes an embedded X11 editor
//   CREATED 1|0, SIZE w h       the editor made, and its size
//   PARENTED 1|0, SHOWN 1|0     the editor placed in the host's window and shown
//   CHILD w h viewable|hidden   the editor's X window inside the host's, its size and whether it shows
//   RESIZABLE 1|0, ADJUSTED w h what the plug-in makes of a size 1.5 times as large
//   RESIZED 1|0                 set_size with that size
//   RESIZE REQUESTS n           how often the editor asked the host for a size of its own (the host's
//                               own sizes are not asked back)
//   HIDDEN 1|0                  hide
//   DESTROYED children          how many windows the host's window holds once the editor is gone
//   DONE
// It runs apart from the tests: the plug-in's JUCE keeps its display connection while an instance lives.
#include "ClapHost.h"
#include "X11ParentWindow.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
// The host's idle time: its timers run, as they would between the host's own events.
void idle(hesko::hosting::ClapHost& host, int ticks)
{
    for (int i = 0; i < ticks; ++i)
    {
        host.runMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The first child window of `parent`, its size and whether it is viewable; false when it has none.
bool firstChild(Display* x, Window parent, int& width, int& height, bool& viewable, unsigned& count)
{
    Window root = 0, up = 0, *children = nullptr;
    count = 0;
    if (XQueryTree(x, parent, &root, &up, &children, &count) == 0)
        return false;
    bool found = false;
    if (count > 0)
    {
        XWindowAttributes attributes{};
        found = XGetWindowAttributes(x, children[0], &attributes) != 0;
        width = attributes.width;
        height = attributes.height;
        viewable = attributes.map_state == IsViewable;
    }
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::getenv("DISPLAY") == nullptr)
    {
        std::fprintf(stderr, "usage: DISPLAY=:n amberslope_clap_ui_probe PLUGIN.clap\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr)
        return 3;
    {
        hesko::hosting::ClapHost host(argv[1]);
        if (!host.error().empty())
        {
            std::printf("ERROR %s\n", host.error().c_str());
            return 1;
        }
        const auto* gui = host.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        if (gui == nullptr)
        {
            std::printf("ERROR no gui extension\n");
            return 1;
        }
        const auto* plugin = host.plugin();
        std::printf("API x11 %d\n", gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false) ? 1 : 0);
        std::printf("CREATED %d\n", gui->create(plugin, CLAP_WINDOW_API_X11, false) ? 1 : 0);
        std::uint32_t width = 0, height = 0;
        gui->get_size(plugin, &width, &height);
        std::printf("SIZE %u %u\n", width, height);

        hesko::test::X11ParentWindow parent(std::getenv("DISPLAY"), static_cast<int>(width),
                                            static_cast<int>(height));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.id();
        std::printf("PARENTED %d\n", gui->set_parent(plugin, &window) ? 1 : 0);
        std::printf("SHOWN %d\n", gui->show(plugin) ? 1 : 0);
        idle(host, 50);

        int childWidth = 0, childHeight = 0;
        bool viewable = false;
        unsigned count = 0;
        if (firstChild(x, parent.id(), childWidth, childHeight, viewable, count))
            std::printf("CHILD %d %d %s\n", childWidth, childHeight, viewable ? "viewable" : "hidden");

        // A host's change while the editor is open, then the host resizes the editor.
        host.flush({{CLAP_EVENT_PARAM_VALUE, 0, 1, 7.0}});
        std::printf("RESIZABLE %d\n", gui->can_resize(plugin) ? 1 : 0);
        std::uint32_t w = width * 3 / 2, h = height * 3 / 2;
        gui->adjust_size(plugin, &w, &h);
        std::printf("ADJUSTED %u %u\n", w, h);
        std::printf("RESIZED %d\n", gui->set_size(plugin, w, h) ? 1 : 0);
        idle(host, 30);
        std::printf("RESIZE REQUESTS %zu\n", host.requests.resizes.size());
        if (firstChild(x, parent.id(), childWidth, childHeight, viewable, count))
            std::printf("CHILD %d %d %s\n", childWidth, childHeight, viewable ? "viewable" : "hidden");

        std::printf("HIDDEN %d\n", gui->hide(plugin) ? 1 : 0);
        idle(host, 20);
        if (firstChild(x, parent.id(), childWidth, childHeight, viewable, count))
            std::printf("CHILD %d %d %s\n", childWidth, childHeight, viewable ? "viewable" : "hidden");

        gui->destroy(plugin);
        idle(host, 20);
        firstChild(x, parent.id(), childWidth, childHeight, viewable, count);
        std::printf("DESTROYED %u\n", count);
    }
    XCloseDisplay(x);
    std::printf("DONE\n");
    return 0;
}
