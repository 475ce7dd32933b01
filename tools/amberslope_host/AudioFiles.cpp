// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.

#include "AudioFiles.h"

#include "PlainNumber.h"
#include "SystemNames.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace hesko::hosting
{
namespace
{
// The formats the tool reads, by libsndfile's major format, with the extensions that name them and
// the format each is written back as (W64 and Ogg are read only).
struct KnownFormat
{
    int major;
    const char* name;
    const char* aFile; // "a WAV file", "an AIFF file"
    std::array<const char*, 3> extensions;
    std::optional<Container> writtenAs;
};

constexpr KnownFormat knownFormats[] = {
    {SF_FORMAT_WAV, "WAV", "a WAV file", {"wav", "wave", nullptr}, Container::wav},
    {SF_FORMAT_WAVEX, "WAV", "a WAV file", {nullptr, nullptr, nullptr}, Container::wav},
    {SF_FORMAT_RF64, "RF64", "an RF64 file", {"rf64", nullptr, nullptr}, Container::wav},
    {SF_FORMAT_W64, "W64", "a W64 file", {"w64", nullptr, nullptr}, std::nullopt},
    {SF_FORMAT_AIFF, "AIFF", "an AIFF file", {"aif", "aiff", "aifc"}, Container::aiff},
    {SF_FORMAT_FLAC, "FLAC", "a FLAC file", {"flac", nullptr, nullptr}, Container::flac},
    {SF_FORMAT_OGG, "Ogg", "an Ogg file", {"ogg", "oga", "opus"}, std::nullopt},
};

constexpr const char* whatItReads = "WAV, RF64, W64, AIFF, FLAC and Ogg";

const KnownFormat* formatOf(int major)
{
    for (const auto& format : knownFormats)
        if (format.major == major)
            return &format;
    return nullptr;
}

// The format a file's name says it holds, if its extension names one the tool knows.
const KnownFormat* formatNamedBy(const juce::File& file)
{
    const auto extension = file.getFileExtension().trimCharactersAtStart(".").toLowerCase();
    for (const auto& format : knownFormats)
        for (const auto* named : format.extensions)
            if (named != nullptr && extension == named)
                return &format;
    return nullptr;
}

// libsndfile keeps the reason an open failed in one place for the whole process, and a batch opens
// its files from several threads.
std::mutex& openingLock()
{
    static std::mutex lock;
    return lock;
}

class SoundFile
{
public:
    SoundFile(const juce::File& file, int mode, SF_INFO& info)
    {
        const std::lock_guard lock(openingLock());
        handle = openSoundFile(file, mode, info);
        if (handle == nullptr)
        {
            error = sf_error(nullptr);
            reason = sf_strerror(nullptr);
        }
    }
    ~SoundFile() { close(); }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // 0, or libsndfile's error (for a file written, the header it could not complete).
    int close()
    {
        const int closed = handle != nullptr ? sf_close(handle) : 0;
        handle = nullptr;
        return closed;
    }

    SNDFILE* handle = nullptr;
    int error = SF_ERR_NO_ERROR;
    juce::String reason; // libsndfile's own words, when it could not open the file
};

// The width a sample takes in the file, for libsndfile's encodings of fixed width (0 for the others).
int storedBits(int subformat)
{
    switch (subformat)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0;
    }
}

// The form a file's samples are written back in: floats as 32-bit float, the narrowest integers as 16
// bits (the fewest the tool writes), none for an encoding without a width of its own.
std::optional<SampleForm> keptForm(int subformat)
{
    if (subformat == SF_FORMAT_FLOAT || subformat == SF_FORMAT_DOUBLE)
        return SampleForm{32, true};
    const int bits = storedBits(subformat);
    return bits == 0 ? std::nullopt : std::optional<SampleForm>(SampleForm{std::max(16, bits), false});
}

// A chunk libsndfile found in a WAV, RF64 or AIFF header: its stated size, and up to `bytes.size()`
// of its first bytes (zeros where it holds fewer).
template <std::size_t N>
std::optional<std::uint32_t> readChunk(SNDFILE* file, const char* id, std::array<unsigned char, N>& bytes)
{
    SF_CHUNK_INFO wanted{};
    std::memcpy(wanted.id, id, 4);
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* found = sf_get_chunk_iterator(file, &wanted);
    SF_CHUNK_INFO chunk{};
    if (found == nullptr || sf_get_chunk_size(found, &chunk) != SF_ERR_NO_ERROR)
        return std::nullopt;
    const auto stated = chunk.datalen;
    bytes.fill(0);
    chunk.datalen = static_cast<unsigned>(bytes.size()); // libsndfile reads no more than this
    chunk.data = bytes.data();
    if constexpr (N > 0)
        if (sf_get_chunk_data(found, &chunk) != SF_ERR_NO_ERROR)
            return std::nullopt;
    return stated;
}

std::uint64_t littleEndian(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

std::uint64_t bigEndian(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// The frames the header promises, where it promises any. libsndfile measures a WAV, RF64 or AIFF
// file's data against the file's real end and keeps quiet about a header that promised more, so the
// promise is read from the chunk that states it. A FLAC's stream header states its length (0 when its
// writer did not know it); W64 and Ogg state none that libsndfile hands on.
std::optional<std::uint64_t> promisedFrames(SNDFILE* file, const SF_INFO& info)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const auto frameBytes =
        static_cast<std::uint64_t>(storedBits(info.format & SF_FORMAT_SUBMASK) / 8 * info.channels);
    if (major == SF_FORMAT_FLAC)
        return info.frames == SF_COUNT_MAX ? std::nullopt : std::optional<std::uint64_t>(info.frames);
    if (frameBytes == 0)
        return std::nullopt;
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX)
    {
        std::array<unsigned char, 0> none;
        const auto size = readChunk(file, "data", none);
        // 0 or all ones: a writer that never came back to finish the header, whose data run to the end.
        if (!size || *size == 0 || *size == 0xFFFFFFFF)
            return std::nullopt;
        return *size / frameBytes;
    }
    if (major == SF_FORMAT_RF64)
    {
        std::array<unsigned char, 16> ds64; // the RIFF's size, then the data's
        const auto size = readChunk(file, "ds64", ds64);
        if (!size || *size < ds64.size())
            return std::nullopt;
        return littleEndian(ds64.data() + 8, 8) / frameBytes;
    }
    if (major == SF_FORMAT_AIFF)
    {
        std::array<unsigned char, 6> comm; // the channels, then the frames
        const auto size = readChunk(file, "COMM", comm);
        if (!size || *size < comm.size())
            return std::nullopt;
        return bigEndian(comm.data() + 2, 4);
    }
    return std::nullopt;
}

// Why a file of `frames` frames at `rate` is too long to render, if it is; `atLeast` when decoding
// stopped there, short of the stream's end.
std::optional<juce::String> tooLong(const juce::String& path, std::uint64_t frames, int rate,
                                    bool atLeast = false)
{
    if (frames > 3600ull * static_cast<std::uint64_t>(rate))
        return path + " is longer than an hour";
    // An hour at the highest rates outgrows what one buffer indexes.
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (frames > most)
        return path + " is too long to render in one piece (" +
               (atLeast ? "more than " + juce::String(most) + " frames"
                        : juce::String(frames) + " frames; up to " + juce::String(most)) +
               ")";
    return std::nullopt;
}

// Why libsndfile could not open `file` for reading, in a line naming it.
juce::String unreadable(const juce::File& file, const SoundFile& opened)
{
    const auto path = file.getFullPathName();
    if (opened.error != SF_ERR_UNRECOGNISED_FORMAT)
        return path + " cannot be read (libsndfile: " + opened.reason + ")";
    if (const auto* named = formatNamedBy(file))
        return path + " is not " + named->aFile;
    return path + " is not an audio file render reads (" + whatItReads + ")";
}

// Decodes up to `most` frames into `audio`, growing it as the file yields them: a stream's stated length
// is not trusted with memory. Returns the frames decoded.
std::uint64_t decode(SNDFILE* file, int channels, std::uint64_t expected, std::uint64_t most,
                     juce::AudioBuffer<float>& audio)
{
    constexpr sf_count_t framesPerRead = 16384;
    std::vector<float> interleaved(static_cast<std::size_t>(framesPerRead * channels));
    audio.setSize(channels, static_cast<int>(std::clamp<std::uint64_t>(expected, 1, most)));
    std::uint64_t frames = 0;
    while (frames < most)
    {
        const auto wanted = static_cast<sf_count_t>(std::min<std::uint64_t>(framesPerRead, most - frames));
        const auto got = sf_readf_float(file, interleaved.data(), wanted);
        if (got <= 0)
            break;
        const auto needed = frames + static_cast<std::uint64_t>(got);
        if (needed > static_cast<std::uint64_t>(audio.getNumSamples()))
            audio.setSize(channels,
                          static_cast<int>(std::min(
                              most, std::max<std::uint64_t>(
                                        needed, 2ull * static_cast<std::uint64_t>(audio.getNumSamples())))),
                          true, false, true);
        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = audio.getWritePointer(ch, static_cast<int>(frames));
            for (sf_count_t i = 0; i < got; ++i)
                out[i] = interleaved[static_cast<std::size_t>(i * channels + ch)];
        }
        frames = needed;
    }
    return frames;
}
} // namespace

juce::String nameOf(Container container)
{
    constexpr const char* names[] = {"WAV", "FLAC", "AIFF"}; // in Container's order
    return names[static_cast<int>(container)];
}

juce::String extensionOf(Container container)
{
    return "." + nameOf(container).toLowerCase();
}

std::optional<Container> containerCalled(const juce::String& word)
{
    for (const auto container : {Container::wav, Container::flac, Container::aiff})
        if (word == nameOf(container).toLowerCase())
            return container;
    return std::nullopt;
}

juce::String describe(Container container, SampleForm samples)
{
    const auto width = juce::String(samples.bits) + "-bit";
    if (samples.isFloat)
        return nameOf(container) + ", " + width + " float";
    return nameOf(container) + ", " + width + (container == Container::flac ? "" : " PCM");
}

std::optional<juce::String> containerForName(const juce::File& file, const OutputRequest& asked,
                                             Container& container)
{
    const auto* named = formatNamedBy(file);
    if (asked.container && named != nullptr && named->writtenAs != asked.container)
        return file.getFullPathName() + " names " + named->aFile + ", but --out-format " +
               nameOf(*asked.container).toLowerCase() + " writes " + nameOf(*asked.container);
    if (named != nullptr && !named->writtenAs)
        return file.getFullPathName() + " names " + named->aFile +
               ", which the tool does not write: name it .wav, .flac or .aiff";
    container = asked.container.value_or(named != nullptr ? *named->writtenAs : Container::wav);
    return std::nullopt;
}

std::optional<juce::String> refusedSamples(Container container, const OutputRequest& asked)
{
    if (container != Container::flac)
        return std::nullopt;
    if (asked.isFloat)
        return juce::String("a FLAC file holds whole-number samples only: --float writes WAV or AIFF");
    if (asked.bits.value_or(0) > 24)
        return "a FLAC file holds at most 24 bits: --bits " + juce::String(*asked.bits) +
               " writes WAV or AIFF";
    return std::nullopt;
}

SampleForm samplesFor(Container container, const OutputRequest& asked, std::optional<SampleForm> kept)
{
    if (asked.isFloat)
        return {32, true};
    if (asked.bits)
        return {*asked.bits, false};
    const auto form = kept.value_or(SampleForm{});
    // FLAC's widest samples are 24-bit integers.
    if (container == Container::flac && (form.isFloat || form.bits > 24))
        return {};
    return form;
}

juce::String keepingPeaks(Container container)
{
    return container == Container::flac ? "write --float to a WAV or AIFF file" : "write --float";
}

std::optional<juce::String> readAudioFile(const juce::File& file, AudioInput& into)
{
    const auto path = file.getFullPathName();
    if (!file.exists())
        return "no file " + path;
    if (file.isDirectory())
        return path + " is a folder";
    if (std::unique_ptr<juce::InputStream>(file.createInputStream()) == nullptr)
        return "cannot read " + path + " (permission denied)";
    SF_INFO info{};
    SoundFile opened(file, SFM_READ, info);
    if (opened.handle == nullptr)
        return unreadable(file, opened);
    const auto* format = formatOf(info.format & SF_FORMAT_TYPEMASK);
    if (format == nullptr)
    {
        SF_FORMAT_INFO named{};
        named.format = info.format & SF_FORMAT_TYPEMASK;
        sf_command(nullptr, SFC_GET_FORMAT_INFO, &named, sizeof named);
        return path + " is " + juce::String(named.name != nullptr ? named.name : "a format") +
               ", which render does not read (it reads " + whatItReads + ")";
    }
    if (info.channels < 1 || info.channels > 2)
        return path + " has " + juce::String(info.channels) + " channels; the plug-in takes mono or stereo";
    if (info.samplerate < 8000 || info.samplerate > 768000)
        return path + " is at " + juce::String(info.samplerate) + " Hz; render takes 8000 to 768000 Hz";

    // Every length is bounded before any work. A WAV, RF64, W64 or AIFF file's frames, as libsndfile
    // counts them, are those its bytes hold; a FLAC or Ogg stream's are known once decoded, and its
    // stated length only bounds it.
    const bool streamed = format->major == SF_FORMAT_FLAC || format->major == SF_FORMAT_OGG;
    const auto promised = promisedFrames(opened.handle, info);
    const auto counted =
        info.frames == SF_COUNT_MAX ? std::nullopt : std::optional<std::uint64_t>(info.frames);
    const auto noAudio = [&]
    {
        return path + " holds no audio" +
               (promised.value_or(0) > 0 ? " (its header promises " + juce::String(*promised) +
                                               " frames, but the file ends before the first)"
                                         : juce::String());
    };
    if (counted && *counted == 0)
        return noAudio();
    if (counted)
        if (const auto why = tooLong(path, *counted, info.samplerate))
            return why;
    const auto most = std::min<std::uint64_t>(3600ull * static_cast<std::uint64_t>(info.samplerate),
                                              static_cast<std::uint64_t>(std::numeric_limits<int>::max()));
    const auto expected =
        streamed ? std::min<std::uint64_t>(counted.value_or(0), 1u << 20) : counted.value_or(0);
    const auto held = decode(opened.handle, info.channels, expected, most + 1, into.audio);
    if (held == 0)
        return noAudio();
    if (const auto why = tooLong(path, held, info.samplerate, true))
        return why;
    into.audio.setSize(info.channels, static_cast<int>(held), true, false, true);
    into.rate = info.samplerate;
    into.formatName = format->name;
    into.container = format->writtenAs;
    into.samples = keptForm(info.format & SF_FORMAT_SUBMASK);
    into.shortfall.clear();
    if (promised && held < *promised)
        into.shortfall = path + " holds " + juce::String(held) + " of the " + juce::String(*promised) +
                         " frames its header promises; rendering the " + juce::String(held) + " (" +
                         plainSeconds(static_cast<double>(held) / into.rate) + " s of " +
                         plainSeconds(static_cast<double>(*promised) / into.rate) + " s)";
    return std::nullopt;
}

std::optional<std::pair<int, double>> audioShape(const juce::File& file)
{
    SF_INFO info{};
    const SoundFile opened(file, SFM_READ, info);
    if (opened.handle == nullptr || formatOf(info.format & SF_FORMAT_TYPEMASK) == nullptr ||
        info.channels < 1 || info.channels > 2 || info.samplerate < 8000 || info.samplerate > 768000)
        return std::nullopt;
    return std::pair{info.channels, static_cast<double>(info.samplerate)};
}

std::optional<juce::String> writeAudioFile(const juce::File& file, const juce::AudioBuffer<float>& audio,
                                           double rate, Container container, SampleForm samples)
{
    const int channels = audio.getNumChannels();
    const auto dataBytes = static_cast<std::uint64_t>(audio.getNumSamples()) *
                           static_cast<std::uint64_t>(channels) *
                           static_cast<std::uint64_t>(samples.bits / 8);
    SF_INFO info{};
    info.samplerate = juce::roundToInt(rate);
    info.channels = channels;
    info.format = container == Container::flac   ? SF_FORMAT_FLAC
                  : container == Container::aiff ? SF_FORMAT_AIFF
                  : dataBytes >= 0xFFFFFFF0ull   ? SF_FORMAT_RF64
                                                 : SF_FORMAT_WAV;
    info.format |= samples.isFloat      ? SF_FORMAT_FLOAT
                   : samples.bits == 16 ? SF_FORMAT_PCM_16
                   : samples.bits == 32 ? SF_FORMAT_PCM_32
                                        : SF_FORMAT_PCM_24;
    SoundFile written(file, SFM_WRITE, info);
    if (written.handle == nullptr)
        return "cannot write " + file.getFullPathName() + " (libsndfile: " + written.reason + ")";
    // A PEAK chunk carries the time it was written: two renders of one file would differ by it.
    sf_command(written.handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Beyond full scale an integer sample clips, where it would otherwise wrap round to the other side.
    sf_command(written.handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    constexpr int framesPerWrite = 16384;
    std::vector<float> interleaved(static_cast<std::size_t>(framesPerWrite * channels));
    bool whole = true;
    for (int start = 0; start < audio.getNumSamples() && whole; start += framesPerWrite)
    {
        const int frames = std::min(framesPerWrite, audio.getNumSamples() - start);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* in = audio.getReadPointer(ch, start);
            for (int i = 0; i < frames; ++i)
                interleaved[static_cast<std::size_t>(i * channels + ch)] = in[i];
        }
        whole = sf_writef_float(written.handle, interleaved.data(), frames) == frames;
    }
    // A disk that filled up shows in what could be written, or in the header completed last.
    if (written.close() != 0 || !whole)
        return "cannot write " + file.getFullPathName() + " whole (is its disk full?)";
    return std::nullopt;
}

} // namespace hesko::hosting
