// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// JUCE's VST3 and LV2 hosting, compiled on its own beside the plug-in's library: the plug-in's code and
// the rest of JUCE are the library the formats ship (which hosts nothing); this adds the two format
// classes the host tool and the tests load the built plug-ins with, compiled with JUCE's hosting
// switched on for these files alone, as JUCE's own module files would compile them. JUCE 7 keeps the
// formats in one module; JUCE 8 splits each into a headless part (here) and its editor
// (JuceHostingEditors.cpp).
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1

#if __has_include(<juce_audio_processors_headless/juce_audio_processors_headless.h>)

#include <juce_audio_processors_headless/juce_audio_processors_headless.h>

#include <juce_audio_processors_headless/format_types/juce_LV2PluginFormatHeadless.cpp>
#include <juce_audio_processors_headless/format_types/juce_VST3PluginFormatHeadless.cpp>

#else

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_SCOPED_THREAD_DPI_AWARENESS_SETTER 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress
#endif

namespace juce
{
// What the format classes expect of their module: `work` done on the message thread, waited for.
template <typename Work> void callOnMessageThread(Work&& work)
{
    if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
    {
        work();
        return;
    }
    WaitableEvent done;
    MessageManager::callAsync(
        [&work, &done]
        {
            work();
            done.signal();
        });
    done.wait();
}
} // namespace juce

#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>

#endif
