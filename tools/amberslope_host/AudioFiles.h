// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

// Audio files in and out, through libsndfile. In: WAV (RF64 too), W64, AIFF, FLAC and Ogg; out: WAV,
// FLAC and AIFF. A header is a promise: what renders is what the file really holds, every length is
// bounded before any work, and a file that holds less than its header says is rendered and named.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

namespace hesko::hosting
{

// The formats the tool writes.
enum class Container
{
    wav,
    flac,
    aiff,
};

// How samples are stored: whole numbers of `bits`, or 32-bit float.
struct SampleForm
{
    int bits = 24;
    bool isFloat = false;

    bool operator==(const SampleForm&) const = default;
};

// "WAV, 24-bit PCM", "FLAC, 16-bit", "AIFF, 32-bit float".
juce::String describe(Container container, SampleForm samples);
juce::String nameOf(Container container);
juce::String extensionOf(Container container); // ".wav"
// "wav", "flac" or "aiff", as --out-format takes them.
std::optional<Container> containerCalled(const juce::String& word);

// What the command line asks of the files written; what it leaves unsaid follows the input.
struct OutputRequest
{
    std::optional<Container> container; // --out-format
    std::optional<int> bits;            // --bits: 16, 24 or 32
    bool isFloat = false;               // --float
};

// The container for an output named `file`: the one asked for, else the one its extension names, else
// WAV; or why not (a name of a format the tool only reads, or one that disagrees with what was asked).
std::optional<juce::String> containerForName(const juce::File& file, const OutputRequest& asked,
                                             Container& container);

// Why `container` cannot hold the samples asked for, if it cannot (FLAC holds at most 24-bit integers).
std::optional<juce::String> refusedSamples(Container container, const OutputRequest& asked);

// The samples a file in `container` is written with: those asked for, else the input's own (`kept`),
// as close as the container holds them, else 24-bit PCM. Call after refusedSamples.
SampleForm samplesFor(Container container, const OutputRequest& asked, std::optional<SampleForm> kept);

// How to keep a peak above full scale whole, said to someone writing `container`: "write --float".
juce::String keepingPeaks(Container container);

// An audio file read whole for rendering.
struct AudioInput
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::String formatName;            // as the file is stored: "WAV", "RF64", "FLAC", ...
    std::optional<Container> container; // the format it is written back as, when the tool writes it
    std::optional<SampleForm> samples;  // its samples' own form, when they have one (not Vorbis)
    juce::String shortfall;             // when it holds less than its header promises: how much
};

// `file`, whole, into `into`; or why it cannot be rendered, naming the file. The length is what the
// file really holds: a file cut short renders what is there, and `shortfall` then says so.
std::optional<juce::String> readAudioFile(const juce::File& file, AudioInput& into);

// The channels and rate a file states, when it is one the tool reads and the plug-in can be set up for.
std::optional<std::pair<int, double>> audioShape(const juce::File& file);

// Writes `audio` to `file` as `container` with `samples`: integer samples clip at full scale. A WAV
// file whose data outgrow 4 GiB is written as RF64. Why not, if it cannot be written whole.
std::optional<juce::String> writeAudioFile(const juce::File& file, const juce::AudioBuffer<float>& audio,
                                           double rate, Container container, SampleForm samples);

} // namespace hesko::hosting
