// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

// A WAV file as it really is on disk. Its header is a promise: the length rendered is measured against
// the bytes the file actually holds, and every size in it is bounded by the file's own length.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace hesko::hosting
{

struct WavLayout
{
    enum class Encoding
    {
        unreadable, // a format this reader does not decode
        pcm,        // integers: 8 bits offset binary, 16, 24 and 32 bits two's complement
        floating,   // IEEE float, 32 or 64 bits
    };

    bool isWav = false;     // RIFF (or RF64) of form WAVE
    bool hasFormat = false; // a whole fmt chunk of at least its 16 basic bytes
    bool hasData = false;
    Encoding encoding = Encoding::unreadable;
    std::uint32_t formatTag = 0; // the fmt chunk's tag (an extensible file's sub-format when it names one)
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bitsPerSample = 0; // the container's width
    std::uint32_t blockAlign = 0;    // bytes a frame, as the fmt chunk states it
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytesStated = 0;
    std::uint64_t dataBytesPresent = 0;

    // Bytes a frame takes as the encoding and channel count describe it (0 when they describe none).
    std::uint64_t frameBytes() const;
    // Whether the fmt chunk's stated block agrees with that.
    bool blockAgrees() const { return frameBytes() != 0 && blockAlign == frameBytes(); }
    std::uint64_t framesPromised() const;
    std::uint64_t framesHeld() const;
};

// Walks the file's chunks; reads nothing beyond the fmt chunk.
WavLayout examineWav(juce::InputStream& in);

// The first audio.getNumSamples() frames of the data into `audio` (sized to the file's channels),
// false when the file yields fewer bytes than that.
bool readWavFrames(juce::InputStream& in, const WavLayout& layout, juce::AudioBuffer<float>& audio);

// A WAV file to render, whole, into `audio` at `rate`; or why it cannot be rendered, naming the file. The
// length is what the file really holds: a file cut short renders what is there, and `shortfall` then
// says how much its header promised.
std::optional<juce::String> readWavFile(const juce::File& file, juce::AudioBuffer<float>& audio, double& rate,
                                        juce::String& shortfall);

} // namespace hesko::hosting
