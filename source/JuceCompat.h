// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

// A processor that inherits juce::VST3ClientExtensions says so with this in its class: JUCE 8 asks
// through a virtual accessor, JUCE 7 finds the extensions by a cast.
#if JUCE_MAJOR_VERSION >= 8
#define HESKO_VST3_EXTENSIONS_ARE_THIS                                                                       \
    juce::VST3ClientExtensions* getVST3ClientExtensions() override                                           \
    {                                                                                                        \
        return this;                                                                                         \
    }
#else
#define HESKO_VST3_EXTENSIONS_ARE_THIS
#endif

#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
// JUCE's own step of its message loop (its Linux and Windows messaging code; no public header declares it):
// JUCE 8 keeps it in its detail namespace.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}
#endif
#endif

// The one place that knows where JUCE 7 and JUCE 8 differ in what this project uses.
namespace hesko::juce_compat
{

#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
// Message thread: runs one message or window event JUCE has waiting, without waiting for one; false
// when there was none. A host that owns the loop calls this to drive JUCE's.
inline bool dispatchWaitingMessage()
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::detail::dispatchNextMessageOnSystemQueue(true);
#else
    return juce::dispatchNextMessageOnSystemQueue(true);
#endif
}
#endif

#if JUCE_LINUX || JUCE_BSD
// Message thread: waits for a message or window event and runs it (and any others then waiting).
inline void waitForMessage()
{
#if JUCE_MAJOR_VERSION >= 8
    juce::detail::dispatchNextMessageOnSystemQueue(false);
#else
    juce::dispatchNextMessageOnSystemQueue(false);
#endif
}
#endif

#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
// Message thread: JUCE's messages and window events for `milliseconds`, as its own loop would run
// them. For a program that owns its loop (a host, a test): the plug-in's code is built without JUCE's
// modal loops, which a plug-in must never run.
inline void runMessagesFor(int milliseconds)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
        if (!dispatchWaitingMessage())
            juce::Thread::sleep(1);
    while (juce::Time::getMillisecondCounterHiRes() < until);
}
#endif

// A font: JUCE 8 builds fonts from FontOptions and deprecates the plain constructors.
inline juce::Font makeFont(float height, int styleFlags = juce::Font::plain,
                           const juce::String& typefaceName = {})
{
#if JUCE_MAJOR_VERSION >= 8
    if (typefaceName.isEmpty())
        return juce::Font(juce::FontOptions(height, styleFlags));
    return juce::Font(juce::FontOptions(typefaceName, height, styleFlags));
#else
    if (typefaceName.isEmpty())
        return juce::Font(height, styleFlags);
    return juce::Font(typefaceName, height, styleFlags);
#endif
}

// A font of `typeface` itself at `height`: JUCE 8 builds it from FontOptions and deprecates the plain
// constructor.
inline juce::Font fontOf(const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(typeface).withHeight(height));
#else
    return juce::Font(typeface).withHeight(height);
#endif
}

// A WAV writer on `stream` (which it owns from then on), or nothing, leaving `stream` to the caller:
// JUCE 8 takes the stream and its options as objects and deprecates the raw-pointer form.
inline std::unique_ptr<juce::AudioFormatWriter> createWavWriter(std::unique_ptr<juce::OutputStream>& stream,
                                                                double sampleRate, int channels,
                                                                int bitsPerSample)
{
    juce::WavAudioFormat wav;
#if JUCE_MAJOR_VERSION >= 8
    return wav.createWriterFor(stream, juce::AudioFormatWriterOptions()
                                           .withSampleRate(sampleRate)
                                           .withNumChannels(channels)
                                           .withBitsPerSample(bitsPerSample));
#else
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(channels), bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer deletes it
    return writer;
#endif
}

// Whether JUCE itself draws a character its font lacks in another installed typeface. JUCE 8 does;
// JUCE 7 draws its fallback font's empty box, and on Linux lists no typeface of a collection file
// (.ttc, as most CJK typefaces come).
inline constexpr bool fallsBackForMissingCharacters = JUCE_MAJOR_VERSION >= 8;

} // namespace hesko::juce_compat
