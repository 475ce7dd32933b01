// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "Lv2PortBridge.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hesko::lv2
{
// The plug-in as the LV2 entry (Lv2Entry.cpp, which speaks LV2 and knows nothing of JUCE) holds it: the
// processor, made and prepared here, its state and its picture. A run takes no lock and allocates
// nothing: a host's value is stored in its parameter and nothing more, and the parameter's listeners
// (the state's tree, the preset's edited mark, the panel) hear of it later on JUCE's message thread, or
// before a save.
//
// Threads: JUCE's message thread is a thread of the plug-in's own while no panel is open, and the host's
// UI thread while one is (the host's idle calls run JUCE's messages then); the host makes, saves,
// restores and ends instances on a thread of its own.
class Lv2Processing
{
public:
    virtual ~Lv2Processing() = default;

    // Instantiation thread: the processor, prepared for `rate` and runs of at most `maxBlock`, reporting
    // the plug-in's own moves to `held`. Null when it cannot be made.
    static std::unique_ptr<Lv2Processing> make(double rate, std::uint32_t maxBlock, HeldValues& held);

    // --- audio thread ---
    // A value the host set, in the parameter's own units (`parameter` in host order).
    virtual void takeFromHost(std::size_t parameter, float value) noexcept = 0;
    // The host's enabled port (off: the host's bypass, cross-faded) and whether it renders offline.
    virtual void setPlaying(bool enabled, bool offline) noexcept = 0;
    // At most the block length the plug-in was prepared for. A missing input is silence; a missing
    // output is not written. Inputs and outputs may be the same buffers.
    virtual void process(const float* const* inputs, float* const* outputs,
                         std::uint32_t frames) noexcept = 0;
    virtual std::uint32_t latency() const noexcept = 0;
    // Whether something the ports do not show changed since the last call (the program, A and B).
    virtual bool takeStateChanged() noexcept = 0;
    // Whether the response curve may look different since the last call (any parameter moved).
    virtual bool takeResponseMoved() noexcept = 0;

    // --- any thread but the audio thread ---
    // Tells the parameters' listeners now what the host set (a save must see it).
    virtual void relayHostValues() = 0;
    // The whole state, as text (what sessions of every release hold).
    virtual std::string saveState() = 0;
    // A state saved by saveState (of this release or an older one); a state that cannot be read changes
    // nothing. Whether it was read.
    virtual bool restoreState(std::string_view text) = 0;
    // A factory program, by its number (a factory preset of the bundle selects one).
    virtual bool selectProgram(int program) = 0;

    // Host's drawing thread: the response curve (both settings where two are heard) drawn into
    // `pixels`, 32-bit premultiplied ARGB in the machine's order, `stride` bytes a row.
    virtual void drawResponse(std::uint32_t* pixels, int width, int height, int stride) = 0;
};

// The panel inside a host's window (an X11 window). UI thread, the host's: made, idled and ended there.
class Lv2Panel
{
public:
    virtual ~Lv2Panel() = default;

    // `resize` asks the host for a new size of its window (may be empty). Null when the panel cannot
    // be made.
    static std::unique_ptr<Lv2Panel> open(Lv2Processing& plugin, void* parentWindow,
                                          std::optional<float> scale,
                                          std::function<void(int width, int height)> resize);

    // The panel's own window, for the host.
    virtual void* window() const noexcept = 0;
    // The host's idle call: JUCE's messages and window events.
    virtual void idle() = 0;
    // The host resized its window.
    virtual void hostResized(int width, int height) = 0;
    virtual std::optional<float> scale() const noexcept = 0;
    virtual void setScale(float scale) = 0;
};
} // namespace hesko::lv2
