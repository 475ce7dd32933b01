// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.

#include "WavInput.h"

#include "PlainNumber.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace hesko::hosting
{
namespace
{
// These helpers build little-endian values byte by byte, so they read the same on any host byte
// order and need no alignment; bytes 0x34 0x12 give 0x1234.
std::uint32_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t le32(const std::uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}

std::uint64_t le64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

// Compares exactly four bytes; neither side needs a terminator.
bool isId(const std::uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// Reads exactly `count` bytes at `position`, or nothing.
bool readAt(juce::InputStream& in, std::uint64_t position, std::uint8_t* into, int count)
{
    // False on a failed seek or a short read, such as a chunk header cut off by the file's end.
    return in.setPosition(static_cast<juce::int64>(position)) && in.read(into, count) == count;
}

// The tail an extensible format's sub-format GUID shares with the plain format tags; its first two
// bytes are then the tag itself.
constexpr std::array<std::uint8_t, 14> subFormatTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr std::uint32_t pcmTag = 0x0001;
constexpr std::uint32_t floatTag = 0x0003;
constexpr std::uint32_t extensibleTag = 0xFFFE;
constexpr std::uint32_t unstatedSize = 0xFFFFFFFF;

// The caller has checked for at least 16 bytes and passes a zero-filled 40-byte buffer, so fields
// past the chunk's real size read as zero. For the extensible form, the tag is replaced by the
// sub-format's first two bytes only when the chunk is at least 40 bytes, its extension size is at
// least 22 and the rest matches `subFormatTail`. Otherwise `encoding` is left as it was.
void takeFormat(WavLayout& w, const std::uint8_t* body, std::uint32_t size)
{
    w.hasFormat = true;
    w.formatTag = le16(body);
    w.channels = le16(body + 2);
    w.rate = le32(body + 4);
    w.blockAlign = le16(body + 12);
    w.bitsPerSample = le16(body + 14);
    if (w.formatTag == extensibleTag && size >= 40 && le16(body + 16) >= 22 &&
        std::equal(subFormatTail.begin(), subFormatTail.end(), body + 26))
        w.formatTag = le16(body + 24);
    if (w.formatTag == pcmTag &&
        (w.bitsPerSample == 8 || w.bitsPerSample == 16 || w.bitsPerSample == 24 || w.bitsPerSample == 32))
        w.encoding = WavLayout::Encoding::pcm;
    else if (w.formatTag == floatTag && (w.bitsPerSample == 32 || w.bitsPerSample == 64))
        w.encoding = WavLayout::Encoding::floating;
}

// Floats are taken bit for bit from their little-endian integer, and 64-bit ones are narrowed to
// float. PCM is scaled to about ±1: 16-bit -32768 gives -1.0; 8-bit 0 gives -1.0 and 255 gives
// about 0.992.
float decode(const std::uint8_t* p, WavLayout::Encoding encoding, std::uint32_t bits)
{
    if (encoding == WavLayout::Encoding::floating)
        return bits == 64 ? static_cast<float>(std::bit_cast<double>(le64(p)))
                          : std::bit_cast<float>(le32(p));
    switch (bits)
    {
    case 8: // offset binary: 128 is silence
        return static_cast<float>((static_cast<int>(p[0]) - 128) / 128.0);
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(le16(p)) / 32768.0);
    case 24:
    {
        // 24-bit values are sign-extended by hand: raw 0xFFFFFF is at least 0x800000, so it
        // becomes -1, then -1/8388608.
        const auto raw = static_cast<std::int32_t>(le16(p) | static_cast<std::uint32_t>(p[2]) << 16);
        return static_cast<float>((raw >= 0x800000 ? raw - 0x1000000 : raw) / 8388608.0);
    }
    // Only 32-bit PCM reaches this branch, since takeFormat marks PCM readable at 8, 16, 24 and 32
    // bits only.
    default:
        return static_cast<float>(static_cast<std::int32_t>(le32(p)) / 2147483648.0);
    }
}
} // namespace

// Stereo 24-bit gives 2 * 3 = 6 bytes. Zero for an unreadable encoding, which the frame counts
// below test so they never divide by zero.
std::uint64_t WavLayout::frameBytes() const
{
    return encoding == Encoding::unreadable ? 0 : static_cast<std::uint64_t>(channels) * (bitsPerSample / 8);
}

std::uint64_t WavLayout::framesPromised() const
{
    return frameBytes() == 0 ? 0 : dataBytesStated / frameBytes();
}

std::uint64_t WavLayout::framesHeld() const
{
    return frameBytes() == 0 ? 0 : dataBytesPresent / frameBytes();
}

// Walks the chunks from byte 12 and records the format, the data offset and the stated and present
// data sizes, without reading audio. It stops once both fmt and data are found, or at the file's
// end.
WavLayout examineWav(juce::InputStream& in)
{
    WavLayout w;
    const auto total = in.getTotalLength();
    std::uint8_t header[12];
    // Fewer than 12 bytes, or a failed read, returns the default layout with `isWav` false.
    if (total < 12 || !readAt(in, 0, header, 12))
        return w;
    // RF64 (and its broadcast twin BW64) keeps the sizes that outgrow 32 bits in a ds64 chunk.
    const bool wide = isId(header, "RF64") || isId(header, "BW64");
    if (!(isId(header, "RIFF") || wide) || !isId(header + 8, "WAVE"))
        return w;
    w.isWav = true;

    // Every size is held against the file's real end; the RIFF size itself is not needed for that.
    const auto end = static_cast<std::uint64_t>(total);
    std::optional<std::uint64_t> wideDataBytes;
    std::uint64_t at = 12;
    // A chunk is followed only when its size is below `present`, so `at` never passes `end` and
    // `end - at` cannot wrap.
    while (end - at >= 8 && !(w.hasFormat && w.hasData))
    {
        std::uint8_t chunk[8];
        if (!readAt(in, at, chunk, 8))
            break;
        const std::uint64_t bodyAt = at + 8;
        const std::uint64_t present = end - bodyAt;
        std::uint64_t size = le32(chunk + 4);
        if (isId(chunk, "data") && !w.hasData)
        {
            w.hasData = true;
            w.dataOffset = bodyAt;
            // 0xFFFFFFFF: RF64 keeps the size in its ds64 chunk; in a plain RIFF file the writer never came
            // back to finish the header, so the data runs to the end of the file and promised no length.
            if (size == unstatedSize)
                size = wideDataBytes.value_or(present);
            w.dataBytesStated = size;
            // A cut-off file gives present below stated; readWavFile then reports the shortfall
            // and renders only the frames present.
            w.dataBytesPresent = std::min(size, present);
        }
        else if (isId(chunk, "fmt ") && !w.hasFormat && size >= 16 && size <= present)
        {
            std::uint8_t body[40] = {};
            const auto wanted = static_cast<int>(std::min<std::uint64_t>(size, sizeof body));
            if (!readAt(in, bodyAt, body, wanted))
                break;
            takeFormat(w, body, static_cast<std::uint32_t>(size));
        }
        else if (wide && isId(chunk, "ds64") && size >= 16 && size <= present)
        {
            std::uint8_t body[16];
            if (!readAt(in, bodyAt, body, 16))
                break;
            // The 64-bit value at offset 8 of the ds64 body is kept as the data size, for a data
            // chunk whose own size is unstated.
            wideDataBytes = le64(body + 8);
        }
        if (size >= present)
            break;                       // this chunk reaches the end of the file: nothing follows it
        // A chunk of size 5 at offset 100 puts the next header at 100 + 8 + 5 + 1 = 114.
        at = bodyAt + size + (size & 1); // a chunk of odd size is followed by a pad byte
    }
    return w;
}

// Reads `audio`'s length in frames from `dataOffset` in batches of 8192 and de-interleaves them.
// Each channel's first sample lies `ch * sampleBytes` into the batch, and each next one is a whole
// frame further on. The buffer's channel count must equal the file's. Any short read returns
// false.
bool readWavFrames(juce::InputStream& in, const WavLayout& layout, juce::AudioBuffer<float>& audio)
{
    const auto frameBytes = layout.frameBytes();
    const auto sampleBytes = layout.bitsPerSample / 8;
    const int channels = audio.getNumChannels();
    if (frameBytes == 0 || static_cast<std::uint32_t>(channels) != layout.channels ||
        !in.setPosition(static_cast<juce::int64>(layout.dataOffset)))
        return false;
    constexpr int framesPerRead = 8192;
    std::vector<std::uint8_t> bytes(framesPerRead * frameBytes);
    for (int start = 0; start < audio.getNumSamples(); start += framesPerRead)
    {
        const int frames = std::min(framesPerRead, audio.getNumSamples() - start);
        const auto wanted = static_cast<int>(static_cast<std::uint64_t>(frames) * frameBytes);
        if (in.read(bytes.data(), wanted) != wanted)
            return false;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = audio.getWritePointer(ch, start);
            const std::uint8_t* p = bytes.data() + static_cast<std::size_t>(ch) * sampleBytes;
            for (int i = 0; i < frames; ++i, p += frameBytes)
                out[i] = decode(p, layout.encoding, layout.bitsPerSample);
        }
    }
    return true;
}

// The checks run in order and the first failure returns its message. On success the audio and
// `rate` are set, and `shortfall` is written only when the file holds fewer frames than its header
// promises.
std::optional<juce::String> readWavFile(const juce::File& file, juce::AudioBuffer<float>& audio, double& rate,
                                        juce::String& shortfall)
{
    const auto path = file.getFullPathName();
    if (!file.exists())
        return "no file " + path;
    if (file.isDirectory())
        return path + " is a folder";
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    if (stream == nullptr)
        return "cannot read " + path + " (permission denied)";
    const auto wav = examineWav(*stream);
    if (!wav.isWav)
        return path + " is not a WAV file";
    if (!wav.hasFormat)
        return path + " is not a WAV file: it has no fmt chunk to say how its audio is stored";
    if (wav.encoding == WavLayout::Encoding::unreadable)
        return path + " is stored as format 0x" +
               juce::String::toHexString(static_cast<int>(wav.formatTag)).toUpperCase().paddedLeft('0', 4) +
               " at " + juce::String(wav.bitsPerSample) +
               " bits; render reads 8-, 16-, 24- and 32-bit PCM and 32- and 64-bit float";
    if (wav.channels < 1 || wav.channels > 2)
        return path + " has " + juce::String(wav.channels) + " channels; the plug-in takes mono or stereo";
    if (!wav.blockAgrees())
        return path + " is not a WAV file: its fmt chunk gives " + juce::String(wav.blockAlign) +
               " bytes a frame, where " + juce::String(wav.channels) + " channel(s) of " +
               juce::String(wav.bitsPerSample) + " bits take " + juce::String(wav.frameBytes());
    if (wav.rate < 8000 || wav.rate > 768000)
        return path + " is at " + juce::String(wav.rate) + " Hz; render takes 8000 to 768000 Hz";
    if (!wav.hasData)
        return path + " holds no audio (it has no data chunk)";
    const auto held = wav.framesHeld();
    const auto promised = wav.framesPromised();
    if (held == 0)
        return path + " holds no audio" +
               (promised > 0 ? " (its header promises " + juce::String(promised) +
                                   " frames, but the file ends before the first)"
                             : juce::String());
    // At 48000 Hz the limit is 172800000 frames.
    if (held > 3600ull * wav.rate)
        return path + " is longer than an hour";
    // An hour at the highest rates outgrows what one buffer indexes.
    if (held > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return path + " is too long to render in one piece (" + juce::String(held) + " frames; up to " +
               juce::String(std::numeric_limits<int>::max()) + ")";
    // Both casts fit: channels is 1 or 2, and `held` was just bounded by int's maximum. At 768000
    // Hz an hour is 2764800000 frames, more than int's 2147483647.
    audio.setSize(static_cast<int>(wav.channels), static_cast<int>(held));
    if (!readWavFrames(*stream, wav, audio))
        return "cannot read " + path + " to the end of its audio";
    rate = wav.rate;
    // The rate is set before this message because the message divides by it.
    if (held < promised)
        shortfall = path + " holds " + juce::String(held) + " of the " + juce::String(promised) +
                    " frames its header promises; rendering the " + juce::String(held) + " (" +
                    plainSeconds(static_cast<double>(held) / rate) + " s of " +
                    plainSeconds(static_cast<double>(promised) / rate) + " s)";
    return std::nullopt;
}

} // namespace hesko::hosting
