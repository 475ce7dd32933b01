// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The command-line host as a user runs it: what it refuses and how it says so, what `info` says,
// where it finds the plug-in, and `render` (aligned like a DAW's bounce, through the named parameters
// and programs in both plug-in formats, honest about clipping, reading what an audio file really holds,
// in each format it reads, and writing the format and samples asked for or else the input's own), and
// `batch`.
#include "JuceCompat.h"
#include "ToolProcess.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace
{
using namespace std::string_literals;
using hesko::test::joined;
using hesko::test::lines;
using hesko::test::ToolRun;

// Every run gets an empty home of its own, so that a plug-in installed for the user running the
// tests is never what the build's tool finds.
class HostTool : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name in the temporary folder, and createDirectory then
    // makes it a folder. A failure here stops the test before any run.
    void SetUp() override
    {
        scratch = juce::File::createTempFile("amberslope-host-test");
        ASSERT_TRUE(scratch.createDirectory().wasOk());
        home = scratch.getChildFile("home");
        ASSERT_TRUE(home.createDirectory().wasOk());
    }
    // Deletes the scratch folder and everything the runs left in it, the fake home included.
    void TearDown() override { scratch.deleteRecursively(); }

    // Runs a host tool with HOME set to the fixture's empty home, unless another folder is given.
    // The default tool is the build's own; a copy placed elsewhere can be passed to see where it
    // looks for the plug-in.
    ToolRun run(const std::vector<std::string>& arguments,
                const juce::File& tool = juce::File(AMBERSLOPE_HOST_TOOL),
                const juce::File& homeFolder = {}) const
    {
        // A default-constructed File means no home folder was given.
        const auto useHome = homeFolder == juce::File() ? home : homeFolder;
        return hesko::test::runTool(tool.getFullPathName().toStdString(), arguments,
                                    {"HOME=" + useHome.getFullPathName().toStdString()});
    }

    // An absolute path inside the scratch folder. Nothing is created, so it can also name outputs
    // that must never appear.
    std::string path(const char* name) const
    {
        return scratch.getChildFile(name).getFullPathName().toStdString();
    }

    juce::File scratch;
    juce::File home;
};

// Writes through JUCE's WAV writer at `bits`, 24 unless given. The file stream appends to an
// existing file, so callers write to new names or delete first. Returns false when no writer can
// be made or the write fails.
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 24)
{
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    const auto writer = hesko::juce_compat::createWavWriter(stream, rate, audio.getNumChannels(), bits);
    return writer != nullptr && writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// A WAV file as JUCE reads it. An empty buffer and a rate of 0 mean it could not be read.
struct Wav
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    bool isFloat = false;
};

// The released input stream is handed to the reader, and the second argument asks that it be
// deleted also when opening fails. The two trues passed to read() fill the left and right channels
// from the file's own.
Wav readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    Wav result;
    if (reader == nullptr)
        return result;
    // lengthInSamples is 64-bit; it is narrowed to int here, which the files these tests write
    // stay well within.
    result.audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.rate = reader->sampleRate;
    result.isFloat = reader->usesFloatingPointData;
    return result;
}

// Differing channel or sample counts give infinity. That way any tolerance check fails, rather
// than comparing only where the buffers overlap.
float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    return largest;
}

// Two 24-bit renders of the same thing agree to the file's resolution.
constexpr float sameRender = 2.0f / 8388608.0f;

// WAV files built byte by byte, for what a writer of WAV files can get wrong or leave unfinished.
std::string littleEndian(std::uint64_t value, int bytes)
{
    std::string text;
    // Writes the lowest byte first: 0x0A0B0C with 3 bytes gives 0C 0B 0A, and any higher bytes are
    // dropped. A negative sample cast to uint64 therefore leaves its two's-complement low bytes:
    // -1 at 24 bits writes FF FF FF.
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    return text;
}

// A chunk whose size field says `body`'s length, or `statedSize` when given (then nothing is padded:
// the body is what the file holds of it).
std::string chunk(const char* id, const std::string& body, std::optional<std::uint32_t> statedSize = {})
{
    // The size field is the body's real length unless statedSize says otherwise. Stating a size
    // the body does not match is how the cut-short and unfinished files below are made.
    const auto size = statedSize.value_or(static_cast<std::uint32_t>(body.size()));
    // RIFF chunks start on even offsets, so an odd body is followed by one zero byte that its size
    // does not count. chunk("junk", "odd") is "junk", 03 00 00 00, "odd", 00. With a stated size
    // nothing is added, and the file holds only what was given.
    return std::string(id, 4) + littleEndian(size, 4) + body +
           (!statedSize && body.size() % 2 == 1 ? "\0"s : ""s);
}

// A RIFF file's size field counts "WAVE" and the chunks, 4 + chunks.size(). Any other form, RF64
// here, gets 0xFFFFFFFF there, and its caller puts the real sizes into a ds64 chunk.
std::string riff(const std::string& chunks, const char* form = "RIFF")
{
    return std::string(form, 4) +
           littleEndian(std::string(form) == "RIFF" ? 4 + chunks.size() : 0xFFFFFFFFu, 4) + "WAVE" + chunks;
}

// The fmt chunk's format tags used below: integer PCM, IEEE float and ADPCM.
constexpr std::uint16_t pcm = 1, ieeeFloat = 3, adpcm = 2;

// A fmt chunk's fields, in the order the braced lists below give them: {tag, channels, rate, bits,
// extensible, blockAlign}. fmtChunk writes only the low 2 bytes of channels, so a count such as
// 65535 still fits.
struct Fmt
{
    std::uint16_t tag = pcm;
    std::uint32_t channels = 2;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 24;
    bool extensible = false;
    std::optional<std::uint16_t> blockAlign = {}; // as the channels and bits make it, unless given
};

std::string fmtChunk(const Fmt& f)
{
    // The frame size in bytes. The default stereo 24-bit gives 2 × 24 / 8 = 6, and a byte rate of
    // 48000 × 6 = 288000.
    const auto block = f.blockAlign.value_or(static_cast<std::uint16_t>(f.channels * f.bits / 8));
    // The 16 bytes every fmt chunk starts with: the tag, channels, rate, bytes per second, block
    // size and bits. When the chunk is extensible, 0xFFFE takes the tag's place and the real tag
    // moves into the sub-format.
    const auto basic = littleEndian(f.extensible ? 0xFFFE : f.tag, 2) + littleEndian(f.channels, 2) +
                       littleEndian(f.rate, 4) + littleEndian(std::uint64_t(f.rate) * block, 4) +
                       littleEndian(block, 2) + littleEndian(f.bits, 2);
    // A plain PCM fmt chunk ends after those 16 bytes. Any other tag gets a 2-byte extension size
    // of 0, 18 bytes in all.
    if (!f.extensible)
        return chunk("fmt ", basic + (f.tag == pcm ? "" : littleEndian(0, 2)));
    // cbSize, valid bits, the speakers, and the sub-format's GUID (the tag, then a fixed tail).
    const std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // The extension size, 22, counts what follows it: 2 bytes of valid bits, 4 of the speaker mask
    // and 16 for the sub-format, whose first 2 bytes are the tag. The chunk body comes to 16 + 2 +
    // 22 = 40 bytes.
    return chunk("fmt ", basic + littleEndian(22, 2) + littleEndian(f.bits, 2) +
                             littleEndian(f.channels == 1 ? 0x4 : 0x3, 4) + littleEndian(f.tag, 2) +
                             guidTail);
}

// The sample a test file holds at frame `i` of channel `ch`: more detail than a float keeps.
double testSample(int ch, int i)
{
    // The channel number scales the sine's step, so no two channels hold the same signal; callers
    // add a variant to ch to get yet other signals. The 0.6 keeps the peak below full scale. Near
    // 0.6 a float's spacing is 2^-24, about 6e-8, so the 1e-9 term survives only in a 64-bit float
    // file.
    return 0.6 * std::sin(0.0421 * (ch + 1) * i) + 1e-9 * ((i * 7919) % 13);
}

// `frames` frames of the test signal as the file stores them, and as floats, as they should be read.
struct Encoded
{
    std::string bytes;
    juce::AudioBuffer<float> audio;
};

// Loops over frames and, inside each, over channels, so `bytes` is interleaved as a WAV data chunk
// holds it. Any tag other than float is written as integer PCM.
Encoded encode(std::uint16_t tag, int bits, int channels, int frames)
{
    Encoded e;
    e.audio.setSize(channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const double x = testSample(ch, i);
            // A 64-bit float keeps x exactly; a reader is expected to give x rounded to a float.
            if (tag == ieeeFloat && bits == 64)
            {
                e.bytes += littleEndian(std::bit_cast<std::uint64_t>(x), 8);
                e.audio.setSample(ch, i, static_cast<float>(x));
            }
            else if (tag == ieeeFloat)
            {
                e.bytes += littleEndian(std::bit_cast<std::uint32_t>(static_cast<float>(x)), 4);
                e.audio.setSample(ch, i, static_cast<float>(x));
            }
            else if (bits == 8)
            {
                // 8-bit WAV samples are unsigned, with 128 meaning zero. x = 0.6 gives q = 77, the
                // byte 205 and a reading of 77 / 128 = 0.6015625. With |x| close to 0.6 at most, q
                // stays within -77..77, so the byte never wraps.
                const auto q = static_cast<int>(std::lround(x * 128.0));
                e.bytes += static_cast<char>(q + 128);
                e.audio.setSample(ch, i, static_cast<float>(q / 128.0));
            }
            else
            {
                // Full scale is 2^(bits - 1): 32768 at 16 bits, 8388608 at 24 and 2^31 at 32. The
                // sample is stored as the low bits / 8 bytes of q and read back as q / full.
                const double full = std::ldexp(1.0, bits - 1);
                const auto q = static_cast<std::int64_t>(std::llround(x * full));
                e.bytes += littleEndian(static_cast<std::uint64_t>(q), bits / 8);
                e.audio.setSample(ch, i, static_cast<float>(static_cast<double>(q) / full));
            }
        }
    return e;
}

// The test signal at `bits` of resolution (0: as floats), so that a file of that width holds it exactly.
juce::AudioBuffer<float> testAudio(int channels, int frames, int bits, int variant = 0)
{
    juce::AudioBuffer<float> audio(channels, frames);
    // std::max keeps the exponent at 0 or above when bits is 0; full goes unused in that case.
    const double full = std::ldexp(1.0, std::max(bits, 1) - 1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const double x = testSample(ch + variant, i);
            // Rounding to a multiple of 1 / full puts each sample on the integer grid of a
            // `bits`-wide file, which then stores it without loss. Since a sample depends only on
            // its channel and index, the first n frames of a longer buffer equal testAudio of n
            // frames.
            audio.setSample(ch, i, static_cast<float>(bits == 0 ? x : std::round(x * full) / full));
        }
    return audio;
}

// Files in the formats JUCE here does not write (FLAC, AIFF, W64, Ogg, CAF), made with libsndfile:
// whole-number samples as the integers they are, so that the file holds exactly what `audio` does.
bool encodeWith(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int format)
{
    // A zero-initialised SF_INFO. For writing, libsndfile needs the rate, the channel count and
    // the format.
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = audio.getNumChannels();
    info.format = format;
    SNDFILE* written = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // libsndfile refuses combinations of major format and subformat it cannot write, and the
    // caller then sees false.
    if (written == nullptr)
        return false;
    const int channels = audio.getNumChannels();
    const auto subformat = format & SF_FORMAT_SUBMASK;
    // Integer subformats go through sf_writef_int. PCM_U8 is not in the list, so an 8-bit unsigned
    // WAV is written from floats and converted by libsndfile.
    const bool whole = subformat == SF_FORMAT_PCM_S8 || subformat == SF_FORMAT_PCM_16 ||
                       subformat == SF_FORMAT_PCM_24 || subformat == SF_FORMAT_PCM_32;
    std::vector<float> floats;
    std::vector<int> ints;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const double x = audio.getSample(ch, i);
            floats.push_back(static_cast<float>(x));
            // libsndfile's int interface takes samples scaled to the full 32-bit range and keeps
            // the top bits for narrower formats, so a value already on a 24-bit grid lands
            // exactly. 1.0 would scale to 2^31, one past INT_MAX, hence the clamp.
            ints.push_back(
                static_cast<int>(std::clamp<double>(std::round(x * 2147483648.0), INT_MIN, INT_MAX)));
        }
    const auto frames = whole ? sf_writef_int(written, ints.data(), audio.getNumSamples())
                              : sf_writef_float(written, floats.data(), audio.getNumSamples());
    // True only when every frame was written and the file closed without error.
    return sf_close(written) == 0 && frames == audio.getNumSamples();
}

// A file as libsndfile reads it: its audio, rate and format (libsndfile's; 0 when it cannot be read).
struct Decoded
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    int format = 0;
};

Decoded decodeWith(const juce::File& file)
{
    SF_INFO info{};
    Decoded decoded;
    SNDFILE* read = sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (read == nullptr)
        return decoded;
    // Room for every frame the header states, interleaved.
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    // A file cut short yields fewer frames than its header states, and the buffer below takes only
    // the frames read.
    const auto frames = static_cast<int>(sf_readf_float(read, interleaved.data(), info.frames));
    sf_close(read);
    decoded.audio.setSize(info.channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            decoded.audio.setSample(ch, i, interleaved[static_cast<std::size_t>(i * info.channels + ch)]);
    decoded.rate = info.samplerate;
    // The format keeps libsndfile's major format and subformat together, as in SF_FORMAT_FLAC |
    // SF_FORMAT_PCM_24, so the tests compare both in one equality.
    decoded.format = info.format;
    return decoded;
}

// Makes a test input file; false when it cannot.
using Maker = std::function<bool(const juce::File&)>;

// A file of exactly these bytes, extended (sparse) by `more` zero bytes.
Maker holding(std::string bytes, std::uint64_t more = 0)
{
    // Captures the bytes by value, so the Maker outlives this call and can be run again for a
    // fresh file.
    return [bytes, more](const juce::File& file)
    {
        // replaceWithData makes these bytes the whole file, whatever it held before.
        if (!file.replaceWithData(bytes.data(), bytes.size()))
            return false;
        // resize_file pads with zero bytes, which the filesystem may keep as a hole. It throws
        // rather than returning false when it cannot.
        if (more > 0)
            std::filesystem::resize_file(file.getFullPathName().toStdString(), bytes.size() + more);
        return true;
    };
}

// `audio` in one of libsndfile's formats, cut to its first `keptBytes` bytes when given.
Maker encoded(juce::AudioBuffer<float> audio, double rate, int format,
              std::optional<std::size_t> keptBytes = {})
{
    // Captures the audio buffer by value, so the Maker can run after this returns.
    return [audio, rate, format, keptBytes](const juce::File& file)
    {
        if (!encodeWith(file, audio, rate, format))
            return false;
        // Cuts the finished file to its first keptBytes bytes. The case of a FLAC file cut off
        // after its header keeps 100.
        if (keptBytes)
            std::filesystem::resize_file(file.getFullPathName().toStdString(), *keptBytes);
        return true;
    };
}

TEST_F(HostTool, RefusesWhatItCannotCarryOutInOneLineAndAHint)
{
    // A text file named .wav, which no reader takes as audio.
    const auto notWav = scratch.getChildFile("notes.wav");
    ASSERT_TRUE(notWav.replaceWithText("not audio"));
    const auto surround = scratch.getChildFile("surround.wav");
    juce::AudioBuffer<float> six(6, 480);
    six.clear();
    // Silent six-channel audio: valid WAV, but more channels than the plug-in takes.
    ASSERT_TRUE(writeWav(surround, six, 48000.0));
    const auto wav = scratch.getChildFile("in.wav");
    juce::AudioBuffer<float> stereo(2, 480);
    stereo.clear();
    ASSERT_TRUE(writeWav(wav, stereo, 48000.0));
    const auto monoWav = scratch.getChildFile("mono.wav");
    juce::AudioBuffer<float> mono(1, 480);
    mono.clear();
    ASSERT_TRUE(writeWav(monoWav, mono, 48000.0));
    // Never created. Cases aim outputs into it to show that no folder is made for them.
    const auto missingFolder = scratch.getChildFile("no-such-folder");
    const auto out = path("out.wav");
    // A render that would succeed on its own, so each case's refusal comes from what the case
    // adds.
    const std::vector<std::string> sweep{"render", "--signal", "sweep", "--seconds", "0.1", "--out", out};
    // The base comes first and the case's extras after it, so an "--out" among the extras is a
    // repeat of the one in the base.
    const auto withSweep = [&sweep](std::vector<std::string> more)
    {
        more.insert(more.begin(), sweep.begin(), sweep.end());
        return more;
    };
    const std::string help = "see amberslope-host --help";

    // An empty hint leaves the second line unchecked, though there must still be exactly two
    // lines. The host's --set takes one setting per option, unlike the curve tool's, so in
    // "lowBoost=5,lowAtten=3" the whole "5,lowAtten=3" is lowBoost's value.
    const struct
    {
        std::vector<std::string> arguments;
        std::string says;
        std::string hint;
    } cases[] = {
        // The command line itself.
        {{}, "no command given", help},
        {{"frobnicate"}, "unknown command frobnicate", help},
        {{"--out", out}, "a command comes first", help},
        {withSweep({"--bogus", "1"}), "unknown option --bogus", help},
        {withSweep({"stray"}), "unexpected \"stray\"", help},
        {withSweep({"--block"}), "--block needs a value", help},
        {withSweep({"--out", out}), "--out is given twice", help},
        {withSweep({"--zoom", "150"}), "--zoom is not an option of render (it is for picture)", help},
        {{"picture", "--out", path("p.png"), "--plugin", "x.vst3"},
         "--plugin is not an option of picture",
         help},
        {{"info", "--out", out}, "--out is not an option of info", help},
        {{"render", "--signal", "sweep"}, "render needs --out", help},
        {{"render", "--out", out}, "render needs --in FILE.wav or --signal", help},
        {{"render", "--in", wav.getFullPathName().toStdString(), "--signal", "sweep", "--out", out},
         "--in and --signal exclude each other",
         help},
        {{"render", "--in", wav.getFullPathName().toStdString(), "--seconds", "2", "--out", out},
         "--seconds is for --signal",
         help},
        {{"render", "--in", wav.getFullPathName().toStdString(), "--rate", "44100", "--out", out},
         "--rate is for --signal",
         help},
        {{"response", "--out", path("r"), "--curve", "lowBoost=5"},
         "a curve is 'LABEL|ID=VALUE,ID=VALUE'",
         help},
        {{"response", "--out", path("r"), "--family", "nope"}, "--family takes all, ", help},
        {{"response", "--out", path("r"), "--family", "all", "--title", "T"}, "--title is for --curve", help},
        // Values out of range or malformed.
        {withSweep({"--block", "0"}), "--block takes a whole number from 1 to 65536, not \"0\"", help},
        {withSweep({"--block", "1.5"}), "--block takes", help},
        {withSweep({"--block", "70000"}), "--block takes", help},
        {withSweep({"--rate", "-48000"}), "--rate takes", help},
        {withSweep({"--rate", "48k"}), "--rate takes", help},
        {withSweep({"--rate", "1e9"}), "--rate takes", help},
        {{"render", "--signal", "sweep", "--out", out, "--seconds", "nan"}, "--seconds takes", help},
        {{"render", "--signal", "sweep", "--out", out, "--seconds", "0"}, "--seconds takes", help},
        {withSweep({"--format", "vst2"}), "--format takes vst3, lv2 or clap, not \"vst2\"", help},
        {{"render", "--signal", "noise", "--out", out}, "--signal takes sweep, pink or drums", help},
        {{"picture", "--out", path("p.png"), "--zoom", "110"}, "--zoom takes 75, 100, 125, 150 or 200", help},
        {withSweep({"--out-format", "mp3"}), "--out-format takes wav, flac or aiff, not \"mp3\"", help},
        {withSweep({"--bits", "20"}), "--bits takes 16, 24 or 32, not \"20\"", help},
        // What the output's format and samples can be.
        {withSweep({"--float", "--bits", "16"}), "--float and --bits exclude each other", help},
        {{"picture", "--out", path("p.png"), "--bits", "16"},
         "--bits is not an option of picture (it is for render, batch)",
         help},
        {{"render", "--signal", "sweep", "--out", path("out.flac"), "--float"},
         "a FLAC file holds whole-number samples only: --float writes WAV or AIFF",
         help},
        {{"render", "--signal", "sweep", "--out", path("out"), "--out-format", "flac", "--bits", "32"},
         "a FLAC file holds at most 24 bits: --bits 32 writes WAV or AIFF",
         help},
        {{"render", "--signal", "sweep", "--out", path("out.ogg")},
         "--out: " + path("out.ogg") +
             " names an Ogg file, which the tool does not write: name it .wav, .flac or .aiff",
         help},
        {withSweep({"--out-format", "flac"}), "names a WAV file, but --out-format flac writes FLAC", help},
        // What --set takes: the parameter's own range and positions, nothing held or rounded.
        {withSweep({"--set", "outputGain=40"}), "outputGain takes a number from -12 to 12 (dB), not \"40\"",
         "see amberslope-host info for the parameters"},
        {withSweep({"--set", "inputGain=-30 dB"}), "inputGain takes a number from -24 to 12 (dB)", ""},
        {withSweep({"--set", "lowBoost=11"}), "lowBoost takes a number from 0 to 10, not \"11\"", ""},
        {withSweep({"--set", "highBandwidth=-0.5"}), "highBandwidth takes a number from 0 to 10", ""},
        {withSweep({"--set", "lowBoost=5junk"}), "lowBoost takes", ""},
        {withSweep({"--set", "lowFrequency=50"}), "lowFrequency takes 20, 30, 60 or 100 (Hz), not \"50\"",
         ""},
        {withSweep({"--set", "highBoostFrequency=9"}),
         "highBoostFrequency takes 3, 4, 5, 8, 10, 12 or 16 (kHz)", ""},
        {withSweep({"--set", "highAttenFrequency=7k"}), "highAttenFrequency takes 5, 10 or 20 (kHz)", ""},
        {withSweep({"--set", "eqIn=maybe"}), "eqIn takes on or off", ""},
        {withSweep({"--set", "quality=Ultra"}), "quality takes Standard, High or Auto", ""},
        {withSweep({"--set", "nosuch=1"}), "unknown parameter nosuch (IDs: lowFrequency, ", ""},
        {withSweep({"--set", "lowBoost"}), "--set takes ID=VALUE, not \"lowBoost\"", ""},
        {withSweep({"--set", "lowBoost=5,lowAtten=3"}), "lowBoost takes", "give each setting its own --set"},
        {withSweep({"--format", "lv2", "--set", "lowBoost=11"}), "lowBoost takes a number from 0 to 10", ""},
        {{"picture", "--out", path("p.png"), "--set", "outputGain=13"}, "outputGain takes", ""},
        {{"response", "--out", path("r"), "--curve", "A|lowBoost=5junk"}, "A: lowBoost takes", ""},
        // Programs, by the names info lists.
        {withSweep({"--program", "No such program"}), "no program \"No such program\"",
         "see amberslope-host info for the programs' names"},
        {{"picture", "--out", path("p.png"), "--program", "nope"}, "no program \"nope\"", ""},
        // Files: missing, unreadable as audio, and outputs that cannot be written where asked.
        {{"render", "--in", path("missing.wav"), "--out", out}, "--in: no file ", help},
        {{"render", "--in", scratch.getFullPathName().toStdString(), "--out", out}, "is a folder", help},
        {{"render", "--in", notWav.getFullPathName().toStdString(), "--out", out}, "is not a WAV file", help},
        {{"render", "--in", surround.getFullPathName().toStdString(), "--out", out},
         "has 6 channels; the plug-in takes mono or stereo",
         help},
        // The LV2 bundle's ports are a stereo pair.
        {{"render", "--in", monoWav.getFullPathName().toStdString(), "--format", "lv2", "--out", out},
         "is mono, which the LV2 plug-in does not take",
         help},
        {{"render", "--signal", "sweep", "--out",
          missingFolder.getChildFile("y.wav").getFullPathName().toStdString()},
         "no folder " + missingFolder.getFullPathName().toStdString() + " (none is created)",
         help},
        {{"render", "--signal", "sweep", "--out", scratch.getFullPathName().toStdString()},
         "is a folder",
         help},
        {{"picture", "--out", missingFolder.getChildFile("p.png").getFullPathName().toStdString()},
         "no folder ",
         help},
        {{"response", "--out", missingFolder.getChildFile("a/b").getFullPathName().toStdString(), "--family",
          "all"},
         "--out: no folder ",
         help},
        {withSweep({"--plugin", path("nowhere.vst3")}), "--plugin: no plug-in at ", help},
        {withSweep({"--plugin", notWav.getFullPathName().toStdString()}), "cannot load the VST3 plug-in ",
         help},
        {withSweep({"--format", "clap", "--plugin", notWav.getFullPathName().toStdString()}),
         "cannot load the CLAP plug-in ", help},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(joined(c.arguments));
        const auto refused = run(c.arguments);
        // A non-zero killedBy means the tool died by a signal.
        EXPECT_EQ(refused.killedBy, 0) << "crashed";
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
        // No refusal may leave the output behind. Deleting it right after keeps one failing case
        // from failing every later one; the missing folder is handled the same way.
        EXPECT_FALSE(juce::File(out).exists()) << "nothing rendered";
        EXPECT_FALSE(missingFolder.exists()) << "no folder made that was not asked for";
        juce::File(out).deleteFile();
        missingFolder.deleteRecursively();
        const auto said = lines(refused.err);
        // EXPECT and continue rather than ASSERT, so one case that prints a usage dump still lets
        // the rest run.
        EXPECT_EQ(said.size(), 2u) << "one line and a hint, not a usage dump:\n" << refused.err;
        if (said.size() != 2)
            continue;
        EXPECT_EQ(said[0].rfind("amberslope-host: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        if (!c.hint.empty())
        {
            EXPECT_EQ(said[1], c.hint);
        }
    }
}

TEST_F(HostTool, HelpAndVersionGoToStandardOutputWithExitStatusZero)
{
    // Top-level --help, its short form and a command's own --help must each print the full usage
    // to standard output.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"render", "--help"}})
    {
        SCOPED_TRACE(joined(arguments));
        const auto help = run(arguments);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("usage:\n", 0), 0u) << help.out;
        // The usage must reach as far as the --float option.
        EXPECT_NE(help.out.find("--float"), std::string::npos);
    }
    const auto version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("amberslope-host ") + AMBERSLOPE_VERSION + "\n");
}

// What cannot be rendered of a file handed to --in is refused in one line and a hint, as the tool's
// other refusals are, and nothing is written: a header whose promise the rest of the file does not keep,
// a file that is no audio or none the tool reads, a rate or channel count the plug-in does not take, a
// length past what one render holds. Where libsndfile refuses the file, its own words follow.
TEST_F(HostTool, RefusesAudioFilesItCannotRender)
{
    // PCM, 2 channels, 48000 Hz, 24 bits: 6-byte frames.
    const Fmt stereo24{};
    // 144000 frames, 3 s at 48000 Hz, of 6 bytes each: a stated data size of 864000.
    const auto promised3s = 144000u * 6u;
    // Longer than an hour, and (at 768 kHz) more frames than one buffer indexes: the sizes are real,
    // the files sparse.
    const auto sparse = [](std::uint32_t rate, std::uint32_t bytes) {
        // Mono 8-bit frames are 1 byte each, so `bytes` is also the frame count. The data chunk
        // states that size with an empty body, and holding() then extends the file by as many zero
        // bytes. An hour and a frame at 8000 Hz is 28800001 bytes. 2.2e9 frames at 768000 Hz last
        // about 2865 s, under an hour, so only the frame limit refuses them.
        return holding(riff(fmtChunk({pcm, 1, rate, 8}) + chunk("data", "", bytes)), bytes);
    };
    // A fmt chunk from `f` followed by a data chunk of `bytes` zero bytes, sized truthfully.
    const auto withData = [](const Fmt& f, std::size_t bytes)
    { return holding(riff(fmtChunk(f) + chunk("data", std::string(bytes, '\0')))); };
    // Where libsndfile refuses a file, its own words come after this text, so those cases match
    // only the start and the closing parenthesis.
    const std::string libsndfile = "cannot be read (libsndfile: ";
    // `says` is what follows the file's path. A 5-byte body is less than one 6-byte frame, so it
    // counts as no audio, just as an empty one does.
    const struct
    {
        const char* name;
        const char* fileName;
        Maker make;
        std::string says; // after the file's path; a line ending in libsndfile's words past `libsndfile`
    } cases[] = {
        {"a header promising 3 s and nothing after it", "crafted.wav",
         holding(riff(fmtChunk(stereo24) + chunk("data", "", promised3s))),
         "holds no audio (its header promises 144000 frames, but the file ends before the first)"},
        {"a header promising 3 s and less than a frame after it", "crafted.wav",
         holding(riff(fmtChunk(stereo24) + chunk("data", "\x01\x02\x03\x04\x05", promised3s))),
         "holds no audio (its header promises 144000 frames, but the file ends before the first)"},
        {"zero frames: an empty data chunk", "crafted.wav",
         holding(riff(fmtChunk(stereo24) + chunk("data", ""))), "holds no audio"},
        {"a FLAC file cut off after its header", "cut.flac",
         encoded(testAudio(2, 4800, 24), 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 100),
         "holds no audio (its header promises 4800 frames, but the file ends before the first)"},
        {"no data chunk", "crafted.wav", holding(riff(fmtChunk(stereo24) + chunk("LIST", "INFO"))),
         libsndfile},
        {"a chunk before the data whose size runs past the end", "crafted.wav",
         holding(riff(fmtChunk(stereo24) + chunk("junk", "abc", 0xFFFFFFFF) +
                      chunk("data", std::string(6, '\0')))),
         libsndfile},
        {"no fmt chunk", "crafted.wav", holding(riff(chunk("data", std::string(600, '\0')))), libsndfile},
        {"a fmt chunk cut off by the end of the file", "crafted.wav",
         holding(riff(chunk("data", std::string(600, '\0')) + fmtChunk(stereo24).substr(0, 14))), libsndfile},
        {"a fmt chunk shorter than its basic fields", "crafted.wav",
         holding(
             riff(chunk("fmt ", fmtChunk(stereo24).substr(8, 12)) + chunk("data", std::string(600, '\0')))),
         libsndfile},
        {"the fmt chunk after the data", "crafted.wav",
         holding(riff(chunk("data", std::string(600, '\0')) + fmtChunk(stereo24))), libsndfile},
        {"RIFF, but not WAVE", "crafted.wav", holding("RIFF"s + littleEndian(4, 4) + "AVI "),
         "is not a WAV file"},
        {"a text file named .wav", "notes.wav", holding("not audio"), "is not a WAV file"},
        {"a text file named .flac", "notes.flac", holding("not audio"), "is not a FLAC file"},
        {"a text file named .aiff", "notes.aiff", holding("not audio"), "is not an AIFF file"},
        {"a text file", "notes.txt", holding("not audio"),
         "is not an audio file render reads (WAV, RF64, W64, AIFF, FLAC and Ogg)"},
        {"a format libsndfile reads and the tool does not", "take.caf",
         encoded(testAudio(2, 480, 16), 48000, SF_FORMAT_CAF | SF_FORMAT_PCM_16),
         "is CAF (Apple Core Audio File), which render does not read (it reads WAV, RF64, W64, AIFF, FLAC "
         "and "
         "Ogg)"},
        {"ADPCM without its block layout", "crafted.wav", withData({adpcm, 1, 48000, 4, false, 256}, 512),
         libsndfile},
        {"64-bit PCM", "crafted.wav", withData({pcm, 1, 48000, 64}, 800), libsndfile},
        {"MPEG audio, in an extensible fmt chunk", "crafted.wav", withData({0x0055, 2, 48000, 16, true}, 800),
         libsndfile},
        {"1 MHz", "crafted.wav", withData({pcm, 2, 1000000, 16}, 800),
         "is at 1000000 Hz; render takes 8000 to 768000 Hz"},
        {"the largest rate a header can state", "crafted.wav", withData({pcm, 2, 0xFFFFFFFF, 16}, 800),
         libsndfile},
        {"0 Hz", "crafted.wav", withData({ieeeFloat, 2, 0, 64}, 800), libsndfile},
        {"3 channels", "crafted.wav", withData({pcm, 3, 48000, 16}, 600),
         "has 3 channels; the plug-in takes mono or stereo"},
        {"65535 channels", "crafted.wav", withData({pcm, 65535, 48000, 16, false, 0}, 800), libsndfile},
        {"no channels", "crafted.wav", withData({ieeeFloat, 0, 48000, 64}, 800), libsndfile},
        {"an hour and a frame", "crafted.wav", sparse(8000, 3600 * 8000 + 1), "is longer than an hour"},
        {"2.2 billion frames at 768 kHz", "crafted.wav", sparse(768000, 2200000000u),
         "is too long to render in one piece (2200000000 frames; up to 2147483647)"},
    };
    const auto out = scratch.getChildFile("out.wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto in = scratch.getChildFile(c.fileName);
        // Several cases reuse the name crafted.wav. Deleting it first leaves no trace of an
        // earlier case's file.
        in.deleteFile();
        ASSERT_TRUE(c.make(in));
        const auto refused = run({"render", "--in", in.getFullPathName().toStdString(), "--out",
                                  out.getFullPathName().toStdString()});
        EXPECT_EQ(refused.killedBy, 0) << "crashed";
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
        // Nothing rendered for a refused input. Deleting the output anyway keeps one failure from
        // spreading to the next case.
        EXPECT_FALSE(out.exists()) << "nothing rendered";
        out.deleteFile();
        const auto said = lines(refused.err);
        EXPECT_EQ(said.size(), 2u) << "one line and a hint:\n" << refused.err;
        if (said.size() != 2)
            continue;
        // The whole first line: the tool's prefix, "--in: ", the input's path, a space and the
        // case's text.
        const auto expected = "amberslope-host: --in: " + in.getFullPathName().toStdString() + " " + c.says;
        if (c.says == libsndfile)
        {
            // libsndfile's wording is not pinned, only that it follows the expected start and that
            // the line ends with ")".
            EXPECT_TRUE(said[0].starts_with(expected) && said[0].ends_with(")")) << said[0];
        }
        else
        {
            EXPECT_EQ(said[0], expected);
        }
        EXPECT_EQ(said[1], "see amberslope-host --help");
    }
}

// What a file holds renders as it is, whatever way and in whichever format it is stored: each renders
// as the same audio written by JUCE as 32-bit float does (within float rounding, as the plug-in takes
// floats). A file cut short renders the frames it holds and says so, against what its header promised;
// the length and the rate are printed as a person writes them.
TEST_F(HostTool, RendersWhatAnAudioFileHoldsAndSaysWhenItEndsEarly)
{
    // Encodes `frames` of the test signal for fmt `f` and lets `wrap` lay out the RIFF around the
    // fmt chunk and the samples. It pairs the resulting Maker with the floats a reader should get.
    const auto wav =
        [](Fmt f, int frames, const std::function<std::string(const std::string&, const std::string&)>& wrap)
    {
        auto encodedAudio = encode(f.tag, f.bits, static_cast<int>(f.channels), frames);
        return std::pair{holding(wrap(fmtChunk(f), encodedAudio.bytes)), std::move(encodedAudio.audio)};
    };
    // The simplest layout: a fmt chunk, then a data chunk sized truthfully.
    const auto plain = [](const std::string& fmt, const std::string& data)
    { return riff(fmt + chunk("data", data)); };
    // RF64 keeps its sizes in a ds64 chunk: the RIFF size, the data's size, the frames, no table.
    const auto rf64 = [](std::size_t dataHeld, std::size_t dataStated)
    {
        return [dataHeld, dataStated](const std::string& fmt, const std::string& data)
        {
            // The RIFF size as ds64 states it: 4 for "WAVE", 8 + 28 for the ds64 chunk (three
            // 8-byte fields and a 4-byte table count), the fmt chunk, the data chunk's 8-byte
            // header and the stated data size.
            const auto riffBytes = 4 + (8 + 28) + fmt.size() + 8 + dataStated;
            // The frame count divides by 6, the frame size of the stereo 24-bit audio both RF64
            // cases use: 28800 / 6 = 4800 frames, 0.1 s at 48000 Hz.
            const auto ds64 = chunk("ds64", littleEndian(riffBytes, 8) + littleEndian(dataStated, 8) +
                                                littleEndian(dataStated / 6, 8) + littleEndian(0, 4));
            // The data chunk states 0xFFFFFFFF and holds dataHeld bytes. 18000 of 28800 bytes
            // leaves 3000 of 4800 frames, 0.0625 s, which the expected summary shows as 0.062 s.
            return riff(ds64 + fmt + chunk("data", data.substr(0, dataHeld), 0xFFFFFFFF), "RF64");
        };
    };
    // libsndfile's formats, and where each is cut: the AIFF two bytes into its 3001st frame (its
    // header is what the file holds beyond its frames), the FLAC halfway through its stream.
    const auto other = [](juce::AudioBuffer<float> audio, int format) {
        // A file libsndfile writes in `format`, paired with the audio it holds.
        return std::pair{encoded(audio, 48000, format), audio};
    };
    const auto aiffCut = [&](const juce::File& file)
    {
        const auto audio = testAudio(2, 4800, 24);
        if (!encodeWith(file, audio, 48000, SF_FORMAT_AIFF | SF_FORMAT_PCM_24))
            return false;
        // The samples take 4800 × 6 bytes; everything else in the file counts as header.
        const auto header = static_cast<std::uintmax_t>(file.getSize()) - 4800 * 6;
        // Keeps 3000 frames and 2 bytes of the next, 18002 bytes of samples. testAudio(2, 3000,
        // 24) is then exactly what the file holds in whole frames.
        std::filesystem::resize_file(file.getFullPathName().toStdString(), header + 3000 * 6 + 2);
        return true;
    };
    const auto flacCut = [&](const juce::File& file)
    {
        // Variant 1, a full second of 48000 frames. Halving the file's size cuts the stream at a
        // frame count not known beforehand, so the case's pattern captures it and checks that it
        // is repeated.
        if (!encodeWith(file, testAudio(2, 48000, 24, 1), 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24))
            return false;
        std::filesystem::resize_file(file.getFullPathName().toStdString(),
                                     static_cast<std::uintmax_t>(file.getSize() / 2));
        return true;
    };
    // Vorbis is lossy: what the file holds is what it decodes to.
    const auto vorbis = [&]
    {
        // Encoded once, before the cases run, and copied into place by the case's Maker.
        const auto made = scratch.getChildFile("made.ogg");
        encodeWith(made, testAudio(2, 22050, 0, 2), 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        // The expected audio is libsndfile's own decoding of the file, since Vorbis does not give
        // back what was encoded.
        return std::pair{Maker([made](const juce::File& file) { return made.copyFileTo(file); }),
                         decodeWith(made).audio};
    };
    // Typed as Fmt::channels is, for the braced Fmt lists below.
    const std::uint32_t mono = 1, stereo = 2;
    // A mono 24-bit data chunk stating 432000 bytes, which is 144000 frames or 3 s. It holds the
    // given frames plus 2 stray bytes: with 4986 frames that is 0.104 s and part of the 4987th
    // frame.
    const auto header3s = [](const std::string& fmt, const std::string& data)
    { return riff(fmt + chunk("data", data + "\x7f\x01", 144000 * 3)); };
    // The warning is a regular expression. An empty one means standard error must stay empty and
    // the whole file must render.
    const struct
    {
        const char* name;
        const char* fileName;
        std::pair<Maker, juce::AudioBuffer<float>> file; // how it is made, and the audio it holds
        double rate;
        std::string rendered; // the start of the summary's first line
        std::string warning;  // what standard error says after the file's path: a regular expression
    } cases[] = {
        {"64-bit float WAV, mono", "in.wav", wav({ieeeFloat, mono, 48000, 64}, 4800, plain), 48000,
         "Rendered 0.1 s at 48000 Hz, 1 channel(s)", ""},
        {"64-bit float WAV, stereo", "in.wav", wav({ieeeFloat, stereo, 44100, 64}, 22050, plain), 44100,
         "Rendered 0.5 s at 44100 Hz, 2 channel(s)", ""},
        {"64-bit float WAV, extensible", "in.wav", wav({ieeeFloat, stereo, 96000, 64, true}, 4800, plain),
         96000, "Rendered 0.05 s at 96000 Hz, 2 channel(s)", ""},
        {"32-bit float WAV, extensible", "in.wav", wav({ieeeFloat, mono, 48000, 32, true}, 4800, plain),
         48000, "Rendered 0.1 s at 48000 Hz", ""},
        {"24-bit WAV, extensible", "in.wav", wav({pcm, stereo, 48000, 24, true}, 4800, plain), 48000,
         "Rendered 0.1 s", ""},
        {"8-bit WAV", "in.wav", wav({pcm, mono, 8000, 8}, 800, plain), 8000, "Rendered 0.1 s at 8000 Hz", ""},
        {"32-bit PCM WAV", "in.wav", wav({pcm, stereo, 48000, 32}, 4800, plain), 48000, "Rendered 0.1 s", ""},
        {"a fmt chunk whose block size its channels and bits do not make", "in.wav",
         wav({pcm, stereo, 48000, 16, false, 5}, 4800, plain), 48000, "Rendered 0.1 s", ""},
        {"24-bit WAV, cut short two bytes into its 4987th frame", "in.wav",
         wav({pcm, mono, 48000, 24}, 4986, header3s), 48000, "Rendered 0.104 s at 48000 Hz, 1 channel(s)",
         " holds 4986 of the 144000 frames its header promises; rendering the 4986 \\(0\\.104 s of 3 s\\)"},
        {"16-bit WAV, odd-sized chunks around the data", "in.wav",
         wav({pcm, stereo, 48000, 16}, 4800,
             [](const std::string& fmt, const std::string& data)
             { return riff(chunk("junk", "odd") + fmt + chunk("data", data) + chunk("LIST", "INFO!")); }),
         48000, "Rendered 0.1 s", ""},
        {"16-bit WAV, the data's size left at 0xFFFFFFFF by a writer that never finished", "in.wav",
         wav({pcm, stereo, 48000, 16}, 4800,
             [](const std::string& fmt, const std::string& data)
             { return riff(fmt + chunk("data", data, 0xFFFFFFFF)); }),
         48000, "Rendered 0.1 s", ""},
        {"16-bit WAV, its sizes left at 0 by a writer that never finished", "in.wav",
         wav({pcm, stereo, 48000, 16}, 4800,
             [](const std::string& fmt, const std::string& data)
             { return "RIFF"s + littleEndian(8, 4) + "WAVE" + fmt + chunk("data", data, 0); }),
         48000, "Rendered 0.1 s", ""},
        {"RF64, its sizes in the ds64 chunk", "in.rf64",
         wav({pcm, stereo, 48000, 24}, 4800, rf64(28800, 28800)), 48000, "Rendered 0.1 s", ""},
        {"RF64, cut short", "in.rf64", wav({pcm, stereo, 48000, 24}, 3000, rf64(18000, 28800)), 48000,
         "Rendered 0.062 s",
         " holds 3000 of the 4800 frames its header promises; rendering the 3000 \\(0\\.062 s of 0\\.1 s\\)"},
        {"16-bit FLAC, mono", "in.flac", other(testAudio(1, 4800, 16), SF_FORMAT_FLAC | SF_FORMAT_PCM_16),
         48000, "Rendered 0.1 s at 48000 Hz, 1 channel(s)", ""},
        {"24-bit FLAC, stereo", "in.flac", other(testAudio(2, 4800, 24), SF_FORMAT_FLAC | SF_FORMAT_PCM_24),
         48000, "Rendered 0.1 s at 48000 Hz, 2 channel(s)", ""},
        {"24-bit FLAC, cut off halfway",
         "in.flac",
         {flacCut, testAudio(2, 48000, 24, 1)},
         48000,
         "Rendered 0.",
         " holds ([0-9]+) of the 48000 frames its header promises; rendering the \\1 \\(0\\.[0-9]+ s of 1 "
         "s\\)"},
        {"24-bit AIFF", "in.aiff", other(testAudio(2, 4800, 24), SF_FORMAT_AIFF | SF_FORMAT_PCM_24), 48000,
         "Rendered 0.1 s", ""},
        {"32-bit float AIFF", "in.aiff", other(testAudio(1, 4800, 0), SF_FORMAT_AIFF | SF_FORMAT_FLOAT),
         48000, "Rendered 0.1 s", ""},
        {"24-bit AIFF, cut short two bytes into its 3001st frame",
         "in.aiff",
         {aiffCut, testAudio(2, 3000, 24)},
         48000,
         "Rendered 0.062 s",
         " holds 3000 of the 4800 frames its header promises; rendering the 3000 \\(0\\.062 s of 0\\.1 s\\)"},
        {"24-bit W64", "in.w64", other(testAudio(2, 4800, 24), SF_FORMAT_W64 | SF_FORMAT_PCM_24), 48000,
         "Rendered 0.1 s", ""},
        {"Ogg Vorbis", "in.ogg", vorbis(), 44100, "Rendered 0.5 s at 44100 Hz, 2 channel(s)", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto crafted = scratch.getChildFile(c.fileName);
        const auto reference = scratch.getChildFile("reference.wav");
        crafted.deleteFile();
        ASSERT_TRUE(c.file.first(crafted));
        // Every render asks for --float, so the output carries the plug-in's floats unquantised
        // and the comparison below can be tight.
        const auto render = [&](const juce::File& in, const char* out) {
            return run({"render", "--in", in.getFullPathName().toStdString(), "--out", path(out), "--float"});
        };
        const auto rendering = render(crafted, "rendered.wav");
        EXPECT_EQ(rendering.exitCode, 0) << rendering.err;
        if (rendering.exitCode != 0)
            continue;
        EXPECT_EQ(rendering.out.rfind(c.rendered, 0), 0u) << rendering.out;
        if (c.warning.empty())
        {
            EXPECT_EQ(rendering.err, "");
        }
        else
        {
            // Metacharacters in the path, such as '.', are escaped before it goes into the
            // pattern: "$&" puts the match itself after a backslash. regex_match requires the
            // warning to be the whole of standard error.
            EXPECT_TRUE(std::regex_match(
                rendering.err, std::regex("amberslope-host: warning: --in: " +
                                          std::regex_replace(crafted.getFullPathName().toStdString(),
                                                             std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                          c.warning + "\n")))
                << rendering.err;
        }
        const auto rendered = readWav(scratch.getChildFile("rendered.wav"));
        EXPECT_EQ(rendered.rate, c.rate);
        // A file cut short renders the frames it holds: the first of those it was made with.
        const int held = rendered.audio.getNumSamples();
        ASSERT_GT(held, 0);
        // A render never yields more frames than the file was made with, and exactly that many
        // when no warning is expected.
        ASSERT_LE(held, c.file.second.getNumSamples());
        if (c.warning.empty())
        {
            EXPECT_EQ(held, c.file.second.getNumSamples());
        }
        // The first `held` frames of the audio the file was made with, which is what the render of
        // a cut file should match.
        juce::AudioBuffer<float> heldAudio(c.file.second.getNumChannels(), held);
        for (int ch = 0; ch < heldAudio.getNumChannels(); ++ch)
            heldAudio.copyFrom(ch, 0, c.file.second, ch, 0, held);
        reference.deleteFile(); // a file stream appends
        // The held audio, written by JUCE at 32 bits and rendered the same way, gives the render
        // that each stored form must equal to 1e-6.
        ASSERT_TRUE(writeWav(reference, heldAudio, c.rate, 32));
        const auto expected = render(reference, "expected.wav");
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        EXPECT_LE(largestDifference(rendered.audio, readWav(scratch.getChildFile("expected.wav")).audio),
                  1e-6f);
    }
}

// What render writes: the format the output's name or --out-format asks for, with the samples --bits
// or --float ask for, or else the input's own (as near as the format comes: FLAC holds at most 24-bit
// integers, the tool writes no integers narrower than 16 bits, nor floats wider than 32), and 24-bit
// integers for what has no width of its own. Each holds the render to its own resolution.
TEST_F(HostTool, WritesTheFormatAndSamplesAskedForOrElseTheInputsOwn)
{
    // Writes 0.1 s of stereo test signal at 48000 Hz in a libsndfile format and returns the "--in"
    // arguments that name it. bits 0 leaves the samples as floats.
    const auto inputOf = [this](const char* name, int bits, int format)
    {
        const auto file = scratch.getChildFile(name);
        EXPECT_TRUE(encodeWith(file, testAudio(2, 4800, bits), 48000, format));
        return std::vector<std::string>{"--in", file.getFullPathName().toStdString()};
    };
    const auto wav16 = inputOf("in16.wav", 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto wav24 = inputOf("in24.wav", 24, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    // Samples on the 8-bit grid; PCM_U8 goes through encodeWith's float path.
    const auto wav8 = inputOf("in8.wav", 8, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    const auto wavFloat = inputOf("infloat.wav", 0, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto wavDouble = inputOf("indouble.wav", 0, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    const auto flac16 = inputOf("in16.flac", 16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const auto aiff24 = inputOf("in24.aiff", 24, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    const auto ogg = inputOf("in.ogg", 0, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    // A generated signal has no sample format of its own, so its output falls back to 24-bit
    // integers.
    const std::vector<std::string> signal{"--signal", "pink", "--seconds", "0.1"};
    const auto with = [](std::vector<std::string> source, std::vector<std::string> more)
    {
        source.insert(source.end(), more.begin(), more.end());
        return source;
    };
    // `format` is read back from the output by libsndfile, and `described` is the text the summary
    // prints in parentheses. An 8-bit input, for example, gives a 16-bit WAV, and a 64-bit float
    // input gives 32-bit float.
    const struct
    {
        const char* name;
        std::vector<std::string> source; // the input and any options besides --out
        const char* out;
        int format; // libsndfile's, as the output reads
        std::string described;
    } cases[] = {
        {"16-bit WAV to WAV", wav16, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV, 16-bit PCM"},
        {"24-bit WAV to FLAC", wav24, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC, 24-bit"},
        {"float WAV to FLAC", wavFloat, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC, 24-bit"},
        {"float WAV to AIFF", wavFloat, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "AIFF, 32-bit float"},
        {"8-bit WAV to WAV", wav8, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV, 16-bit PCM"},
        {"64-bit float WAV to WAV", wavDouble, "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         "WAV, 32-bit float"},
        {"16-bit FLAC to WAV at --bits 24", with(flac16, {"--bits", "24"}), "out.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_24, "WAV, 24-bit PCM"},
        {"AIFF to FLAC at --bits 16", with(aiff24, {"--bits", "16"}), "out.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC, 16-bit"},
        {"a name of no format, --out-format aiff", with(wav24, {"--out-format", "aiff"}), "out",
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "AIFF, 24-bit PCM"},
        {"a name of no format", wav16, "out.take", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV, 16-bit PCM"},
        {"--out-format flac and a FLAC name", with(wav16, {"--out-format", "flac"}), "out.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC, 16-bit"},
        {"16-bit WAV to --float", with(wav16, {"--float"}), "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         "WAV, 32-bit float"},
        {"--bits 32 to AIFF", with(aiff24, {"--bits", "32"}), "out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_32,
         "AIFF, 32-bit PCM"},
        {"Ogg Vorbis to WAV", ogg, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "WAV, 24-bit PCM"},
        {"a signal to WAV", signal, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "WAV, 24-bit PCM"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto out = scratch.getChildFile(c.out);
        // "render --out PATH", followed by the case's input and options.
        const auto rendered = run(with({"render", "--out", out.getFullPathName().toStdString()}, c.source));
        ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
        // The summary's Output line, with its fixed padding, names the path and the format chosen.
        EXPECT_NE(rendered.out.find("Output:        " + out.getFullPathName().toStdString() + " (" +
                                    c.described + ")\n"),
                  std::string::npos)
            << rendered.out;
        const auto written = decodeWith(out);
        // Printed in hex on failure, where the major format and subformat can be read apart.
        EXPECT_EQ(written.format, c.format) << std::hex << written.format;
        // The same render as 32-bit float, from the same input and settings.
        std::vector<std::string> asFloat{"render", "--out", path("float.wav"), "--float"};
        for (std::size_t i = 0; i < c.source.size(); ++i)
            if (c.source[i] == "--bits" || c.source[i] == "--out-format")
                ++i;
            else if (c.source[i] != "--float")
                asFloat.push_back(c.source[i]);
        ASSERT_EQ(run(asFloat).exitCode, 0);
        // Integer subformats give their width; any float output gives 0.
        const int bits = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16   ? 16
                         : (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 24
                         : (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_32 ? 32
                                                                              : 0;
        // Two steps of the file's own resolution, or of a float's.
        const float resolution = bits == 0 ? 0.0f : std::max(std::ldexp(2.0f, 1 - bits), 1e-6f);
        EXPECT_LE(largestDifference(written.audio, decodeWith(scratch.getChildFile("float.wav")).audio),
                  resolution);
        // Several cases write out.wav. Deleting it keeps a later case from reading this one's
        // output.
        out.deleteFile();
    }
}

// A FLAC mix renders into a FLAC file as its WAV twin renders into a WAV file.
TEST_F(HostTool, RendersFlacToFlacAsTheWavRouteDoes)
{
    // 0.5 s of stereo on the 24-bit grid, so the WAV and FLAC files hold identical integers.
    const auto audio = testAudio(2, 24000, 24);
    const auto mixWav = scratch.getChildFile("mix.wav");
    const auto mixFlac = scratch.getChildFile("mix.flac");
    // The same whole numbers in both.
    ASSERT_TRUE(encodeWith(mixWav, audio, 48000.0, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    ASSERT_TRUE(encodeWith(mixFlac, audio, 48000.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    // Settings that clearly change the audio, which the last check relies on.
    const std::vector<std::string> settings{"--set", "lowFrequency=60", "--set", "lowBoost=4",
                                            "--set", "highBoost=3",     "--set", "outputGain=-3"};
    const auto render = [&](const juce::File& in, const char* out)
    {
        std::vector<std::string> arguments{"render", "--in", in.getFullPathName().toStdString(), "--out",
                                           path(out)};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        return run(arguments);
    };
    const auto viaFlac = render(mixFlac, "mix-eq.flac");
    ASSERT_EQ(viaFlac.exitCode, 0) << viaFlac.err;
    // A FLAC input rendered into FLAC prints nothing on standard error.
    EXPECT_EQ(viaFlac.err, "");
    const auto viaWav = render(mixWav, "mix-eq.wav");
    ASSERT_EQ(viaWav.exitCode, 0) << viaWav.err;
    const auto flac = decodeWith(scratch.getChildFile("mix-eq.flac"));
    EXPECT_EQ(flac.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ(flac.rate, 48000.0);
    const auto fromWav = readWav(scratch.getChildFile("mix-eq.wav")).audio;
    EXPECT_EQ(flac.audio.getNumSamples(), audio.getNumSamples());
    // decodeWith and readWav both give floats, so the two renders must agree to two 24-bit steps.
    EXPECT_LE(largestDifference(flac.audio, fromWav), sameRender);
    // The WAV route differs from its input by more than 0.01, so the agreement above is between
    // two renders through the EQ, not two copies of the input.
    EXPECT_GT(largestDifference(fromWav, audio), 0.01f) << "the settings are heard";
}

// Our parameters by ID and name, and the programs, as the processor itself has them.
struct Reference
{
    std::vector<std::pair<juce::String, juce::String>> parameters;
    juce::StringArray programs;
};

Reference reference()
{
    // Builds the processor inside this process. Only parameters that are
    // AudioProcessorParameterWithID are listed, with names asked for at up to 64 characters.
    AmberslopeAudioProcessor processor;
    Reference r;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            r.parameters.emplace_back(withId->getParameterID(), withId->getName(64));
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        r.programs.add(processor.getProgramName(i));
    return r;
}

// Each parameter's line names the ID --set takes for it, in either format (an LV2 host lists the
// parameters in an order of its own), and the programs --program takes are listed.
TEST_F(HostTool, InfoShowsTheVersionTheIdsSetTakesAndTheProgramNamesInBothFormats)
{
    const auto expected = reference();
    // The dynamic_cast found an ID for as many parameters as parameter_ids::all lists.
    ASSERT_EQ(expected.parameters.size(), hesko::parameter_ids::all.size());
    // At least two programs, since the tests below use programs[1].
    ASSERT_GT(expected.programs.size(), 1);
    for (const char* format : {"vst3", "lv2"})
    {
        SCOPED_TRACE(format);
        const auto info = run({"info", "--format", format});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("Version:   " AMBERSLOPE_VERSION "\n"), std::string::npos)
            << "in either format";
        for (const auto& [id, name] : expected.parameters)
            EXPECT_TRUE(std::regex_search(info.out, std::regex("\n +[0-9]+\\. " + id.toStdString() + " +" +
                                                               name.toStdString() + " +range ")))
                << id << " beside " << name << " in\n"
                << info.out;
        for (const auto& program : expected.programs)
            EXPECT_NE(info.out.find(". " + program.toStdString() + "\n"), std::string::npos) << program;
    }
}

TEST_F(HostTool, InfoReportsTheLayoutsAsThePluginAnswersThem)
{
    // info without --format.
    const auto vst3 = run({"info"});
    ASSERT_EQ(vst3.exitCode, 0) << vst3.err;
    EXPECT_NE(vst3.out.find("Layouts:   mono yes, stereo yes, mono->stereo no, 5.1 no\n"), std::string::npos)
        << vst3.out;
    // The LV2 bundle has one fixed stereo port pair.
    const auto lv2 = run({"info", "--format", "lv2"});
    ASSERT_EQ(lv2.exitCode, 0) << lv2.err;
    EXPECT_NE(lv2.out.find("Format:    LV2 (https://hesko.audio/plugins/amberslope)"), std::string::npos)
        << lv2.out;
    // The check starts at the stereo entry, leaving the LV2's answer for mono open.
    EXPECT_NE(lv2.out.find("stereo yes, mono->stereo no, 5.1 no\n"), std::string::npos) << lv2.out;
}

// --set and --program reach the parameters they name in either format: a program renders as its
// settings given one by one, differently from the flat setting, and VST3 and LV2 render alike.
TEST_F(HostTool, SettingsAndProgramsRenderAlikeInBothFormats)
{
    const auto expected = reference();
    // The second program, by the name --program takes.
    const auto programName = expected.programs[1];
    // The program's settings, read from the processor with the program selected, as --set takes them.
    std::vector<std::string> programAsSettings;
    {
        // A processor of its own, with program 1 selected. Each parameter's value is read back as
        // text, the form --set takes, and the processor is gone before any render starts.
        AmberslopeAudioProcessor processor;
        processor.setCurrentProgram(1);
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            {
                programAsSettings.push_back("--set");
                programAsSettings.push_back(
                    (withId->getParameterID() + "=" + withId->getCurrentValueAsText()).toStdString());
            }
    }
    const std::vector<std::string> boosted{"--set", "lowFrequency=100", "--set", "lowBoost=8",
                                           "--set", "highAtten=6",      "--set", "outputGain=-6"};
    // Each entry's arguments are added to the same 0.5 s of pink signal. "high" and "auto" change
    // Quality, and with it the latency.
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
    } renders[] = {
        {"flat", {}},
        {"boosted", boosted},
        {"program", {"--program", programName.toStdString()}},
        {"program as settings", programAsSettings},
        {"program adjusted", {"--program", programName.toStdString(), "--set", "outputGain=-6"}},
        // A longer latency, which the LV2 learns only at its first run: its render lines up all the same.
        {"high", {"--set", "quality=high", "--set", "highBoost=6"}},
        {"auto", {"--set", "quality=auto", "--set", "highBoost=6"}},
    };
    // Keyed by format and name, e.g. "lv2 program adjusted".
    std::map<std::string, juce::AudioBuffer<float>> rendered;
    for (const char* format : {"vst3", "lv2"})
        for (const auto& r : renders)
        {
            SCOPED_TRACE(std::string(format) + " " + r.name);
            const auto out = scratch.getChildFile(juce::String(format) + " " + r.name + ".wav");
            std::vector<std::string> arguments{"render",    "--signal", "pink",
                                               "--seconds", "0.5",      "--format",
                                               format,      "--out",    out.getFullPathName().toStdString()};
            arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
            const auto rendering = run(arguments);
            ASSERT_EQ(rendering.exitCode, 0) << rendering.err;
            rendered[std::string(format) + " " + r.name] = readWav(out).audio;
        }
    for (const char* format : {"vst3", "lv2"})
    {
        SCOPED_TRACE(format);
        const auto of = [&](const char* name) { return rendered[std::string(format) + " " + name]; };
        EXPECT_GT(largestDifference(of("flat"), of("boosted")), 0.01f);
        EXPECT_GT(largestDifference(of("flat"), of("program")), 0.01f) << "the program is heard";
        // A program and its own settings typed out must agree to two steps of a 24-bit file.
        EXPECT_LE(largestDifference(of("program"), of("program as settings")), sameRender);
        EXPECT_GT(largestDifference(of("program"), of("program adjusted")), 0.01f) << "--set adjusts it";
    }
    // JUCE's LV2 host re-creates the plug-in from its saved state when it prepares it, and the plug-in
    // then settles into that state over the first few hundred milliseconds; past that, a parameter
    // reached in one format and missed in the other would still differ by far more than this.
    for (const auto& r : renders)
    {
        auto& vst3 = rendered[std::string("vst3 ") + r.name];
        auto& lv2 = rendered[std::string("lv2 ") + r.name];
        ASSERT_EQ(vst3.getNumSamples(), lv2.getNumSamples());
        const int half = vst3.getNumSamples() / 2;
        // These buffers point into each render's own data from `half` onward and copy nothing;
        // they take two channels from each render.
        const juce::AudioBuffer<float> vst3Late(vst3.getArrayOfWritePointers(), 2, half, half);
        const juce::AudioBuffer<float> lv2Late(lv2.getArrayOfWritePointers(), 2, half, half);
        // Over the second half the two formats must agree to 1e-4.
        EXPECT_LE(largestDifference(vst3Late, lv2Late), 1e-4f) << r.name;
    }
}

// The CLAP through the tool's own CLAP hosting: info names it and lists the IDs --set takes, and it
// renders as the VST3 does (to −120 dB: the same processor) in every Quality, stereo and mono, with
// settings given by --set, a switch by its label.
TEST_F(HostTool, RendersThroughTheClapAsThroughTheVst3)
{
    const auto info = run({"info", "--format", "clap"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Format:    CLAP"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Version:   " AMBERSLOPE_VERSION "\n"), std::string::npos) << info.out;
    // Each parameter's ID and name from the processor must appear on a numbered line of the CLAP's
    // info, as they do for the other formats.
    for (const auto& [id, name] : reference().parameters)
        EXPECT_TRUE(std::regex_search(info.out, std::regex("\n +[0-9]+\\. " + id.toStdString() + " +" +
                                                           name.toStdString() + " +range ")))
            << id << " in\n"
            << info.out;

    const auto mono = scratch.getChildFile("clap-mono.wav");
    {
        // 4800 samples of a mono sine peaking at 0.4, 0.1 s at 48000 Hz, for the mono path.
        juce::AudioBuffer<float> tone(1, 4800);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample(0, i, 0.4f * std::sin(0.05f * static_cast<float>(i)));
        ASSERT_TRUE(writeWav(mono, tone, 48000.0));
    }
    const std::vector<std::string> setting{"--set", "lowFrequency=60", "--set", "lowBoost=6",
                                           "--set", "highBoost=4",     "--set", "highAtten=3",
                                           "--set", "outputGain=-3"};
    const struct
    {
        const char* name;
        std::vector<std::string> source;
        const char* quality;
    } cases[] = {
        {"pink, Standard", {"--signal", "pink", "--seconds", "1"}, "standard"},
        {"pink, High", {"--signal", "pink", "--seconds", "1"}, "high"},
        {"drums, Auto", {"--signal", "drums", "--seconds", "1"}, "auto"},
        {"mono file, Standard", {"--in", mono.getFullPathName().toStdString()}, "standard"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::map<std::string, juce::AudioBuffer<float>> rendered;
        for (const char* format : {"vst3", "clap"})
        {
            const auto out = scratch.getChildFile(juce::String("clap-case-") + format + ".wav");
            // --float keeps both renders unquantised, so the bound below measures how far the
            // formats differ and not a file's resolution.
            std::vector<std::string> arguments{"render", "--format",
                                               format,   "--float",
                                               "--out",  out.getFullPathName().toStdString(),
                                               "--set",  std::string("quality=") + c.quality};
            arguments.insert(arguments.end(), c.source.begin(), c.source.end());
            arguments.insert(arguments.end(), setting.begin(), setting.end());
            const auto rendering = run(arguments);
            ASSERT_EQ(rendering.exitCode, 0) << rendering.err;
            rendered[format] = readWav(out).audio;
        }
        const auto& vst3 = rendered["vst3"];
        const auto& clap = rendered["clap"];
        ASSERT_EQ(vst3.getNumChannels(), clap.getNumChannels());
        ASSERT_EQ(vst3.getNumSamples(), clap.getNumSamples());
        // Sums the squared difference and the squared VST3 signal over all channels and samples,
        // in double.
        double error = 0.0, signal = 0.0;
        for (int ch = 0; ch < vst3.getNumChannels(); ++ch)
            for (int i = 0; i < vst3.getNumSamples(); ++i)
            {
                const double d = static_cast<double>(clap.getSample(ch, i)) - vst3.getSample(ch, i);
                error += d * d;
                signal += static_cast<double>(vst3.getSample(ch, i)) * vst3.getSample(ch, i);
            }
        // A silent render would leave the ratio below with nothing to divide by.
        ASSERT_GT(signal, 0.0);
        // Error energy over signal energy, in dB, must be below -120, a ratio of 1e-12. An exact
        // match has no finite logarithm and is counted as -400.
        EXPECT_LT(error > 0.0 ? 10.0 * std::log10(error / signal) : -400.0, -120.0);
    }
    // A CLAP lists no programs: --program says so rather than render something else.
    const auto program =
        run({"render", "--format", "clap", "--signal", "pink", "--seconds", "0.1", "--out",
             scratch.getChildFile("clap-program.wav").getFullPathName().toStdString(), "--program", "1"});
    // Only the failure is checked, not its message.
    EXPECT_NE(program.exitCode, 0);
}

// --state starts from a saved state block as a host hands it over (JUCE's VST3 host inside its session
// XML, the CLAP as the block itself): a release's state plays alike through both and unlike the
// defaults; a damaged state changes nothing; a file that is no readable state is refused, and so is a
// state for the LV2.
TEST_F(HostTool, StartsFromASavedStateInBothFormats)
{
    // Renders 1 s of pink signal as floats through the given format, with `extra` appended, and
    // reads the result back. A non-zero exit is reported, but the file is still read.
    const auto renderWith = [&](const std::vector<std::string>& extra, const char* format, const char* name)
    {
        std::vector<std::string> arguments{"render",  "--signal", "pink", "--seconds", "1",
                                           "--float", "--format", format, "--out",     path(name)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto rendering = run(arguments);
        EXPECT_EQ(rendering.exitCode, 0) << rendering.err;
        return readWav(scratch.getChildFile(name)).audio;
    };
    // A saved state file from the fixtures folder the build names.
    const auto fixture = juce::File(AMBERSLOPE_STATE_FIXTURES).getChildFile("v4-stereo-modes.state");
    const std::vector<std::string> state{"--state", fixture.getFullPathName().toStdString()};
    const auto defaults = renderWith({}, "vst3", "defaults.wav");
    const auto vst3 = renderWith(state, "vst3", "state-vst3.wav");
    const auto clap = renderWith(state, "clap", "state-clap.wav");
    // The same state through VST3 and CLAP renders alike to 1e-6, and far from the defaults.
    EXPECT_LE(largestDifference(vst3, clap), 1e-6f);
    EXPECT_GT(largestDifference(vst3, defaults), 1e-2f);

    juce::MemoryBlock bytes;
    ASSERT_TRUE(fixture.loadFileAsData(bytes));
    const auto damaged = scratch.getChildFile("damaged.state");
    // Only the first third of the state's bytes.
    ASSERT_TRUE(damaged.replaceWithData(bytes.getData(), bytes.getSize() / 3));
    // A truncated state is taken without error and renders as the defaults do, to 1e-6, in both
    // formats.
    for (const char* format : {"vst3", "clap"})
        EXPECT_LE(largestDifference(
                      renderWith({"--state", damaged.getFullPathName().toStdString()}, format, "damaged.wav"),
                      defaults),
                  1e-6f)
            << format;

    const auto huge = scratch.getChildFile("huge.state");
    // 2 << 20 is 2097152 zero bytes, 2 MiB. It is refused below, like a file that does not exist.
    ASSERT_TRUE(huge.replaceWithData(juce::MemoryBlock(2 << 20, true).getData(), 2 << 20));
    // JUCE's LV2 host takes a state as Turtle, not as the block: refused rather than ignored.
    const auto lv2 = run({"render", "--format", "lv2", "--signal", "pink", "--seconds", "1", "--out",
                          path("lv2.wav"), "--state", fixture.getFullPathName().toStdString()});
    EXPECT_EQ(lv2.exitCode, 2) << lv2.err;
    EXPECT_NE(lv2.err.find("--state"), std::string::npos) << lv2.err;
    // Both must be refused with status 2 and a message naming --state; the wording is not pinned.
    for (const auto& file : {huge.getFullPathName().toStdString(), path("missing.state")})
    {
        const auto refused =
            run({"render", "--signal", "pink", "--seconds", "1", "--out", path("x.wav"), "--state", file});
        EXPECT_EQ(refused.exitCode, 2) << file;
        EXPECT_NE(refused.err.find("--state"), std::string::npos) << refused.err;
    }
}

// A render that goes over full scale says so, by how much, and what to do; the remedy it names works
// (from the trim the render had, a program's included), and a float file keeps the peak whole.
TEST_F(HostTool, RenderWarnsOfClippingAndAFloatFileKeepsThePeak)
{
    const auto program = reference().programs[1].toStdString();
    // Three routes to a clipping render: a boost alone, the same boost on top of a program, and
    // the boost with a -2 dB trim already set.
    const struct
    {
        const char* name;
        std::vector<std::string> setting;
    } cases[] = {
        {"boosted", {"--set", "lowFrequency=100", "--set", "lowBoost=10"}},
        {"a program boosted", {"--program", program, "--set", "lowFrequency=100", "--set", "lowBoost=10"}},
        {"boosted and trimmed",
         {"--set", "lowFrequency=100", "--set", "lowBoost=10", "--set", "outputGain=-2"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A 1 s sweep with the case's settings, then `more`.
        const auto render = [&](const char* file, std::vector<std::string> more)
        {
            std::vector<std::string> arguments{"render", "--signal", "sweep",   "--seconds",
                                               "1",      "--out",    path(file)};
            arguments.insert(arguments.end(), c.setting.begin(), c.setting.end());
            arguments.insert(arguments.end(), more.begin(), more.end());
            return run(arguments);
        };
        const auto clipped = render("clipped.wav", {});
        ASSERT_EQ(clipped.exitCode, 0) << clipped.err;
        std::smatch warning;
        // The warning must be the whole of standard error. Group 1 is how far over full scale the
        // peak goes; group 2 is the outputGain the tool suggests, which must be negative.
        ASSERT_TRUE(
            std::regex_search(clipped.err, warning,
                              std::regex("^amberslope-host: warning: the render peaks ([0-9.]+) dB over "
                                         "full scale and [0-9]+ samples .* --set outputGain=(-[0-9.]+) "
                                         "or write --float\n$")))
            << clipped.err;
        const double overDb = std::stod(warning[1]);
        // More than 1 dB over, so the case really clips.
        EXPECT_GT(overDb, 1.0);

        // The suggested value goes in as one more --set after the case's own settings; in the
        // trimmed case it follows outputGain=-2. The rerun must then print nothing on standard
        // error.
        const auto lowered = render("lowered.wav", {"--set", "outputGain=" + warning[2].str()});
        ASSERT_EQ(lowered.exitCode, 0) << lowered.err;
        EXPECT_EQ(lowered.err, "") << "the remedy it named is enough";
        const auto loweredFile = readWav(scratch.getChildFile("lowered.wav"));
        // The peak of the lowered render stays below 1.0, full scale.
        EXPECT_LT(loweredFile.audio.getMagnitude(0, loweredFile.audio.getNumSamples()), 1.0f);

        const auto floating = render("float.wav", {"--float"});
        ASSERT_EQ(floating.exitCode, 0) << floating.err;
        EXPECT_EQ(floating.err, "");
        // The float file keeps samples above 1.0, while the default output is integer. Its peak in
        // dB must match the warning's figure to 0.01 dB.
        const auto kept = readWav(scratch.getChildFile("float.wav"));
        EXPECT_TRUE(kept.isFloat);
        EXPECT_FALSE(readWav(scratch.getChildFile("clipped.wav")).isFloat);
        const auto keptPeakDb = juce::Decibels::gainToDecibels(
            static_cast<double>(kept.audio.getMagnitude(0, kept.audio.getNumSamples())));
        EXPECT_NEAR(keptPeakDb, overDb, 0.01) << "the float file holds the peak the warning names";
    }
}

// Without --plugin, the tool takes the first of: BIN/../lib/vst3 (lv2) beside itself, the user's own
// folder, and only for the tool in its build tree, the build's plug-in.
TEST_F(HostTool, FindsThePluginWhereItIsInstalled)
{
    const auto built = juce::File(AMBERSLOPE_HOST_TOOL);
    const auto prefix = scratch.getChildFile("prefix");
    // An installed layout: the tool copied to PREFIX/bin, with bundles to be linked under
    // PREFIX/lib.
    const auto installedTool = prefix.getChildFile("bin/amberslope-host");
    ASSERT_TRUE(installedTool.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(built.copyFileTo(installedTool));
    ASSERT_TRUE(installedTool.setExecutePermission(true));
    const juce::File bundles[] = {juce::File(AMBERSLOPE_VST3_BUNDLE), juce::File(AMBERSLOPE_LV2_BUNDLE)};
    const auto besideTool = [&](bool lv2)
    { return prefix.getChildFile(lv2 ? "lib/lv2/Amberslope.lv2" : "lib/vst3/Amberslope.vst3"); };
    // The user's own plug-in folders under the fixture's HOME.
    const auto inHome = [&](bool lv2)
    { return home.getChildFile(lv2 ? ".lv2/Amberslope.lv2" : ".vst3/Amberslope.vst3"); };

    enum class Found
    {
        besideTool,
        inHome,
        buildTree,
        given,
        none,
    };
    // Each case gives: whether the installed copy or the build's tool runs, whether a bundle is
    // linked beside the tool or into HOME, LV2 rather than VST3, whether --plugin is given, and
    // where the tool should report finding the plug-in.
    const struct
    {
        bool installedCopy, placedBeside, placedInHome, lv2, givePlugin;
        Found expected;
    } cases[] = {
        {true, true, true, false, false, Found::besideTool},
        {true, false, true, false, false, Found::inHome},
        {true, false, false, false, false, Found::none}, // never the build tree it was copied from
        {true, true, true, false, true, Found::given},
        {true, true, true, true, false, Found::besideTool},
        {true, false, true, true, false, Found::inHome},
        {true, false, false, true, false, Found::none},
        {false, false, true, false, false, Found::inHome},
        {false, false, false, false, false, Found::buildTree},
        {false, false, false, true, false, Found::buildTree},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String("installed copy ") + (c.installedCopy ? "yes" : "no") + ", beside " +
                     (c.placedBeside ? "yes" : "no") + ", home " + (c.placedInHome ? "yes" : "no") + ", " +
                     (c.lv2 ? "lv2" : "vst3") + (c.givePlugin ? ", --plugin" : ""));
        // Clears both formats' places in every case, so a link left from an earlier case cannot be
        // what is found.
        for (const bool lv2 : {false, true})
        {
            besideTool(lv2).deleteRecursively();
            inHome(lv2).deleteRecursively();
            besideTool(lv2).getParentDirectory().createDirectory();
            inHome(lv2).getParentDirectory().createDirectory();
        }
        const auto& bundle = bundles[c.lv2 ? 1 : 0];
        if (c.placedBeside)
        {
            // Symbolic links to the build's bundle. createSymbolicLink is called on the target, is
            // given the link to make, and replaces one already there.
            ASSERT_TRUE(bundle.createSymbolicLink(besideTool(c.lv2), true));
        }
        if (c.placedInHome)
        {
            ASSERT_TRUE(bundle.createSymbolicLink(inHome(c.lv2), true));
        }
        // A third link under "given", made in every case but passed to the tool only when
        // givePlugin is set.
        const auto given = scratch.getChildFile(c.lv2 ? "given/Amberslope.lv2" : "given/Amberslope.vst3");
        given.getParentDirectory().createDirectory();
        given.deleteFile();
        ASSERT_TRUE(bundle.createSymbolicLink(given, true));

        std::vector<std::string> arguments{"render",          "--signal", "sweep",
                                           "--seconds",       "0.05",     "--out",
                                           path("found.wav"), "--format", c.lv2 ? "lv2" : "vst3"};
        if (c.givePlugin)
            arguments.insert(arguments.end(), {"--plugin", given.getFullPathName().toStdString()});
        const auto rendering = run(arguments, c.installedCopy ? installedTool : built);
        if (c.expected == Found::none)
        {
            // Exit status 1, not the 2 of a refused command line.
            EXPECT_EQ(rendering.exitCode, 1);
            EXPECT_NE(rendering.err.find("amberslope-host: no Amberslope "), std::string::npos)
                << rendering.err;
            // The message must list the place beside the tool among the places it looked.
            EXPECT_NE(rendering.err.find(besideTool(c.lv2).getFullPathName().toStdString()),
                      std::string::npos)
                << "says where it looked: " << rendering.err;
            // Every case expecting none runs the installed copy, and the build's bundle path must
            // not appear in its message.
            EXPECT_EQ(rendering.err.find(bundle.getFullPathName().toStdString()), std::string::npos)
                << "an installed tool does not look in the build tree: " << rendering.err;
            continue;
        }
        ASSERT_EQ(rendering.exitCode, 0) << rendering.err;
        // buildTree means the build's bundle itself, by its own path.
        const auto expectedBundle = c.expected == Found::besideTool ? besideTool(c.lv2)
                                    : c.expected == Found::inHome   ? inHome(c.lv2)
                                    : c.expected == Found::given    ? given
                                                                    : bundle;
        // The summary names the path it loaded from, which here is the link's own path, not where
        // the link points.
        EXPECT_NE(
            rendering.out.find("Plug-in:       " + expectedBundle.getFullPathName().toStdString() + "\n"),
            std::string::npos)
            << rendering.out;
    }
}

// Clicks at the start, in the middle and at the very last sample, through the EQ switched out: the
// rendered file has the input's length, every click where it was (the latency taken off) and the
// last one whole; VST3 and LV2 render the same.
TEST_F(HostTool, RenderIsAlignedLikeABounceInBothFormats)
{
    // 9600 frames, 0.2 s at 48000 Hz.
    constexpr int length = 9600;
    // Clicks on the first sample, in the middle and on the last. 4801 is a multiple of neither
    // block size tried below.
    const int clicks[] = {0, 4801, length - 1};
    juce::AudioBuffer<float> input(2, length);
    input.clear();
    for (const int at : clicks)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample(ch, at, 0.5f);
    const auto in = scratch.getChildFile("clicks.wav");
    ASSERT_TRUE(writeWav(in, input, 48000.0));

    std::map<std::string, juce::AudioBuffer<float>> rendered;
    for (const char* format : {"vst3", "lv2"})
    {
        SCOPED_TRACE(format);
        const auto out = scratch.getChildFile("bounce.wav");
        // Neither 256 nor 1000 divides 9600 (37.5 and 9.6 blocks), so each run ends in a short
        // block, and that is where the last click is.
        for (const char* block : {"256", "1000"})
        {
            const auto rendering = run({"render", "--in", in.getFullPathName().toStdString(), "--out",
                                        out.getFullPathName().toStdString(), "--format", format, "--block",
                                        block, "--set", "eqIn=off"});
            ASSERT_EQ(rendering.exitCode, 0) << rendering.err;
            // The latency the tool reports must be 6 samples for every format and block size.
            EXPECT_NE(rendering.out.find("Latency:       6 samples"), std::string::npos) << rendering.out;
            const auto [audio, rate, isFloat] = readWav(out);
            // Exactly 9600 samples: no latency left in front, and the last click not cut off.
            ASSERT_EQ(audio.getNumSamples(), length)
                << "the input's length: no latency in front, nothing lost";
            EXPECT_EQ(rate, 48000.0);
            for (const int at : clicks)
            {
                // Each click's energy peaks where it was played (the over-samplers' filters spread it
                // a little either side).
                int loudest = std::max(0, at - 20);
                for (int i = std::max(0, at - 20); i < std::min(length, at + 21); ++i)
                    if (std::abs(audio.getSample(0, i)) > std::abs(audio.getSample(0, loudest)))
                        loudest = i;
                // The loudest sample must lie within one sample of the click and reach above 0.1
                // of its 0.5.
                EXPECT_LE(std::abs(loudest - at), 1) << "click at " << at;
                EXPECT_GT(std::abs(audio.getSample(0, loudest)), 0.1f) << "click at " << at;
            }
            rendered[std::string(format) + " " + block] = audio;
        }
    }
    // Two formats times two block sizes.
    ASSERT_EQ(rendered.size(), 4u);
    // The same plug-in in either format and at any block size, to the file's resolution.
    EXPECT_LE(largestDifference(rendered["vst3 256"], rendered["lv2 256"]), sameRender);
    EXPECT_LE(largestDifference(rendered["vst3 256"], rendered["vst3 1000"]), sameRender);
    EXPECT_LE(largestDifference(rendered["lv2 256"], rendered["lv2 1000"]), sameRender);
}

// batch: many files into one folder, each as a render of it alone.
class HostBatch : public HostTool
{
protected:
    // A WAV file of `seconds` of the test signal, a little different for each `variant`.
    juce::File input(const char* name, int channels, double rate, double seconds = 0.4, int variant = 0) const
    {
        // rate × seconds frames, e.g. 48000 × 0.4 = 19200. The samples are not rounded to any
        // grid; writeWav stores them at 24 bits.
        juce::AudioBuffer<float> audio(channels, static_cast<int>(rate * seconds));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample(ch, i, static_cast<float>(testSample(ch + variant, i)));
        const auto file = scratch.getChildFile(name);
        // Makes the parent folder for names such as "elsewhere/other.wav".
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(writeWav(file, audio, rate));
        return file;
    }

    // What `render --in` writes for `in` with `options` into a file named `out`, as bytes.
    juce::MemoryBlock singleRender(const juce::File& in, const std::vector<std::string>& options,
                                   const char* outName = "single.wav") const
    {
        // The output's extension, e.g. ".flac", decides the format render writes. The file is
        // loaded and then deleted, so the same name serves the next call; a failed render gives
        // back an empty block.
        const auto out = scratch.getChildFile(outName);
        std::vector<std::string> arguments{"render", "--in", in.getFullPathName().toStdString(), "--out",
                                           out.getFullPathName().toStdString()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto rendered = run(arguments);
        EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
        juce::MemoryBlock bytes;
        out.loadFileAsData(bytes);
        out.deleteFile();
        return bytes;
    }

    ToolRun batch(const juce::File& outDir, const std::vector<juce::File>& inputs,
                  const std::vector<std::string>& options = {}) const
    {
        // Options come after --out-dir, and the input files last, in the order given.
        std::vector<std::string> arguments{"batch", "--out-dir", outDir.getFullPathName().toStdString()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        for (const auto& in : inputs)
            arguments.push_back(in.getFullPathName().toStdString());
        return run(arguments);
    }

    static juce::MemoryBlock bytesOf(const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        return bytes;
    }

    // The names in a folder, sorted: what a run left there, temporary files included.
    static std::vector<std::string> namesIn(const juce::File& folder)
    {
        std::vector<std::string> names;
        // Not recursive. Files and folders alike are listed by name only and sorted, so
        // comparisons do not depend on the listing order.
        for (const auto& entry :
             juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
            names.push_back(entry.getFile().getFileName().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Files of both channel counts and two rates, in an order that makes one instance change between
// them, with the analog noise on (seeded per instance) and Auto Gain following the level: every output
// is byte for byte what a render of that file alone writes, from one instance or three, in either
// format, and nothing else is left in the folder.
TEST_F(HostBatch, RendersEachFileByteForByteAsARenderOfItAlone)
{
    const auto program = reference().programs[2].toStdString();
    // With the analog noise on, a file's bytes can equal its render alone only if its noise does
    // not depend on what the same instance rendered before it.
    const std::vector<std::string> settings{"--program", program,          "--set", "lowBoost=3",
                                            "--set",     "analogNoise=on", "--set", "autoGain=on",
                                            "--set",     "highAtten=4"};
    // Inputs of 1 and 2 channels at 48000 and 44100 Hz, from 0.2 to 0.5 s long, each with its own
    // variant; one name contains a space.
    const auto stereo = input("stereo.wav", 2, 48000.0);
    const auto mono = input("mono.wav", 1, 48000.0, 0.3, 1);
    const auto slower = input("slower.wav", 2, 44100.0, 0.5, 2);
    const auto again = input("again.wav", 2, 48000.0, 0.4, 3);
    const auto monoAgain = input("mono again.wav", 1, 48000.0, 0.2, 4);
    // The orders put a 44100 Hz file between 48000 Hz ones and mono files between stereo ones, so
    // an instance rendering several of them must change its rate or channel count from one file to
    // the next.
    const struct
    {
        const char* name;
        std::vector<std::string> options;
        std::vector<juce::File> inputs;
    } cases[] = {
        {"one instance", {"--jobs", "1"}, {stereo, mono, slower, again, monoAgain}},
        {"three instances", {"--jobs", "3"}, {mono, stereo, slower, again, monoAgain}},
        {"the default instances, blocks of 100, float",
         {"--block", "100", "--float"},
         {slower, again, stereo}},
        {"LV2, two instances", {"--format", "lv2", "--jobs", "2"}, {stereo, slower, again}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto options = settings;
        options.insert(options.end(), c.options.begin(), c.options.end());
        const auto outDir = scratch.getChildFile("out");
        outDir.deleteRecursively();
        const auto rendered = batch(outDir, c.inputs, options);
        ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
        // Standard error here is a pipe, not a terminal, so no progress line may appear on it.
        EXPECT_EQ(rendered.err, "") << "no progress line where standard error is no terminal";
        EXPECT_NE(rendered.out.find("Rendered " + std::to_string(c.inputs.size()) + " of " +
                                    std::to_string(c.inputs.size()) + " file(s) into " +
                                    outDir.getFullPathName().toStdString()),
                  std::string::npos)
            << rendered.out;
        std::vector<std::string> expectedNames;
        for (const auto& in : c.inputs)
            expectedNames.push_back(in.getFileName().toStdString());
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(namesIn(outDir), expectedNames) << "each output named as its input, nothing else";
        // The single renders take every option but --jobs and its value; --block, --float and
        // --format are kept.
        auto singleOptions = settings;
        for (std::size_t i = 0; i < c.options.size(); ++i)
            if (c.options[i] == "--jobs")
                ++i;
            else
                singleOptions.push_back(c.options[i]);
        for (const auto& in : c.inputs)
        {
            SCOPED_TRACE(in.getFileName());
            const auto expected = singleRender(in, singleOptions);
            // More than 1000 bytes: a real file, not the empty block a failed render gives.
            ASSERT_GT(expected.getSize(), 1000u);
            // MemoryBlock's == compares size and bytes.
            EXPECT_TRUE(bytesOf(outDir.getChildFile(in.getFileName())) == expected);
        }
    }
}

// An output already there is kept as it is, said so by name, and the run ends non-zero; the others
// are rendered. With --overwrite it is replaced by the render.
TEST_F(HostBatch, KeepsExistingOutputsUnlessTold)
{
    const auto first = input("first.wav", 2, 48000.0);
    const auto second = input("second.wav", 2, 48000.0, 0.3, 1);
    const auto outDir = scratch.getChildFile("out");
    ASSERT_TRUE(outDir.createDirectory().wasOk());
    const auto existing = outDir.getChildFile("first.wav");
    // An output of the same name already in the folder, holding text.
    ASSERT_TRUE(existing.replaceWithText("an earlier mix"));

    // Without --overwrite, one output is kept and the other rendered, and the exit status is 1.
    const auto keeping = batch(outDir, {first, second});
    EXPECT_EQ(keeping.exitCode, 1);
    EXPECT_NE(keeping.err.find("amberslope-host: kept " + existing.getFullPathName().toStdString() +
                               " as it is: it exists (--overwrite replaces it)\n"),
              std::string::npos)
        << keeping.err;
    EXPECT_NE(keeping.err.find("1 of 2 file(s) not rendered: 1 kept as they were"), std::string::npos)
        << keeping.err;
    EXPECT_EQ(existing.loadFileAsString(), "an earlier mix");
    EXPECT_TRUE(bytesOf(outDir.getChildFile("second.wav")) == singleRender(second, {}));
    EXPECT_EQ(namesIn(outDir), (std::vector<std::string>{"first.wav", "second.wav"}));

    // With --overwrite both files render, the exit status is 0 with nothing on standard error, and
    // the text file is replaced by the render.
    const auto overwriting = batch(outDir, {first, second}, {"--overwrite"});
    EXPECT_EQ(overwriting.exitCode, 0) << overwriting.err;
    EXPECT_EQ(overwriting.err, "");
    EXPECT_TRUE(bytesOf(existing) == singleRender(first, {}));
    EXPECT_EQ(namesIn(outDir), (std::vector<std::string>{"first.wav", "second.wav"}));
}

// FLAC, AIFF, W64 and Ogg files go through a batch as WAV files do: each output in its input's format
// and with its samples, or all in the format --out-format names (and named with its extension), each
// byte for byte what `render` writes for that file into a file of that name.
TEST_F(HostBatch, RendersEachFileInItsOwnFormatOrTheOneAskedFor)
{
    // 9600 stereo frames, 0.2 s at 48000 Hz, in the given libsndfile format.
    const auto make = [this](const char* name, int bits, int format, int variant)
    {
        const auto file = scratch.getChildFile(name);
        EXPECT_TRUE(encodeWith(file, testAudio(2, 9600, bits, variant), 48000, format));
        return file;
    };
    // Five inputs named a to e in order, each with its own variant, so the outputs listed in input
    // order are also sorted, as namesIn returns them.
    const auto flac = make("a.flac", 16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0);
    const auto aiff = make("b.aiff", 24, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1);
    const auto floats = make("c.wav", 0, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2);
    const auto ogg = make("d.ogg", 0, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 3);
    const auto w64 = make("e.w64", 24, SF_FORMAT_W64 | SF_FORMAT_PCM_24, 4);
    // A 16-bit FLAC stays 16-bit as FLAC, but float and Vorbis inputs become 24-bit there. The
    // first case leaves out the Ogg and W64 inputs.
    const struct
    {
        const char* name;
        std::vector<std::string> options;
        std::vector<juce::File> inputs;
        std::vector<std::pair<std::string, int>>
            outputs; // each output's name and format, in the inputs' order
    } cases[] = {
        {"each in its own",
         {},
         {flac, aiff, floats},
         {{"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
          {"b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
          {"c.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT}}},
        {"all as FLAC",
         {"--out-format", "flac", "--jobs", "2"},
         {flac, aiff, floats, ogg, w64},
         {{"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
          {"b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
          {"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
          {"d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
          {"e.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}}},
        {"all as 16-bit AIFF",
         {"--out-format", "aiff", "--bits", "16"},
         {flac, floats, ogg},
         {{"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
          {"c.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
          {"d.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto outDir = scratch.getChildFile("out");
        outDir.deleteRecursively();
        const auto rendered = batch(outDir, c.inputs, c.options);
        ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
        std::vector<std::string> expectedNames;
        for (const auto& output : c.outputs)
            expectedNames.push_back(output.first);
        EXPECT_EQ(namesIn(outDir), expectedNames);
        // --jobs and the value after it are erased together.
        auto singleOptions = c.options;
        const auto jobs = std::find(singleOptions.begin(), singleOptions.end(), "--jobs");
        if (jobs != singleOptions.end())
            singleOptions.erase(jobs, jobs + 2);
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
        {
            const auto& [name, format] = c.outputs[i];
            SCOPED_TRACE(name);
            const auto output = outDir.getChildFile(name);
            EXPECT_EQ(decodeWith(output).format, format) << std::hex << decodeWith(output).format;
            // The single render gets the same extension, so it is written in the same format.
            const auto single = "single" + output.getFileExtension().toStdString();
            EXPECT_TRUE(bytesOf(output) == singleRender(c.inputs[i], singleOptions, single.c_str()));
        }
    }
}

// Inputs that cannot be rendered are named with the reason, the good ones around them are rendered,
// and the run ends non-zero; nothing is written for a failed one.
TEST_F(HostBatch, NamesEachFailingInputAndRendersTheRest)
{
    const auto good = input("good.wav", 2, 48000.0);
    const auto alsoGood = input("also good.wav", 2, 48000.0, 0.3, 1);
    const auto notWav = scratch.getChildFile("notes.wav");
    ASSERT_TRUE(notWav.replaceWithText("not audio"));
    const auto surround = input("surround.wav", 6, 48000.0, 0.05);
    const auto unreadable = input("locked.wav", 2, 48000.0, 0.05);
    // Read-only and then mode 0, so opening fails for an ordinary user. The next line checks
    // whether it can still be opened.
    ASSERT_TRUE(unreadable.setReadOnly(true));
    chmod(unreadable.getFullPathName().toRawUTF8(), 0);
    const bool canStillRead = unreadable.createInputStream() != nullptr; // as root
    const auto mono = input("mono.wav", 1, 48000.0, 0.05);
    const auto ogg = scratch.getChildFile("take.ogg");
    // Without --out-format, the Ogg input is refused, since batch would have to write it back as
    // Ogg.
    ASSERT_TRUE(encodeWith(ogg, testAudio(2, 4800, 0), 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    const auto flac = scratch.getChildFile("take.flac");
    ASSERT_TRUE(encodeWith(flac, testAudio(2, 4800, 24), 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    const struct
    {
        const char* name;
        std::vector<std::string> options;
        std::vector<juce::File> inputs;
        // Each failing input, with the text that must follow "not rendered: ".
        std::vector<std::pair<juce::File, std::string>> failing; // each with what it is said to be
    } cases[] = {
        {"VST3",
         {},
         {notWav, good, scratch.getChildFile("missing.wav"), surround, alsoGood, unreadable, ogg},
         {{notWav, notWav.getFullPathName().toStdString() + " is not a WAV file"},
          {ogg, ogg.getFullPathName().toStdString() +
                    " is Ogg, which batch does not write back: give --out-format wav, flac or aiff"},
          {scratch.getChildFile("missing.wav"),
           "no file " + scratch.getChildFile("missing.wav").getFullPathName().toStdString()},
          {surround,
           surround.getFullPathName().toStdString() + " has 6 channels; the plug-in takes mono or stereo"},
          {unreadable,
           "cannot read " + unreadable.getFullPathName().toStdString() + " (permission denied)"}}},
        // The LV2 bundle's ports are a stereo pair.
        {"LV2",
         {"--format", "lv2"},
         {good, mono, alsoGood},
         {{mono, mono.getFullPathName().toStdString() + " is mono, which the LV2 plug-in does not take"}}},
        // The FLAC would be written back as FLAC, which holds no floats.
        {"float",
         {"--float"},
         {good, flac, alsoGood},
         {{flac, flac.getFullPathName().toStdString() +
                     ": a FLAC file holds whole-number samples only: --float writes WAV or AIFF"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto outDir = scratch.getChildFile("out");
        outDir.deleteRecursively();
        const auto rendered = batch(outDir, c.inputs, c.options);
        EXPECT_EQ(rendered.killedBy, 0);
        // Exit status 1 when some inputs fail, not the 2 of a refused command line.
        EXPECT_EQ(rendered.exitCode, 1) << rendered.err;
        std::size_t failing = 0;
        for (const auto& [file, says] : c.failing)
        {
            // When the locked file can still be read it renders, so it is neither counted nor
            // looked for.
            if (file == unreadable && canStillRead)
                continue;
            ++failing;
            EXPECT_NE(rendered.err.find("amberslope-host: not rendered: " + says + "\n"), std::string::npos)
                << rendered.err;
        }
        // The failure count begins the summary fragment "N of".
        EXPECT_NE(rendered.err.find(std::to_string(failing) + " of "), std::string::npos) << rendered.err;
        // Each good input must be, byte for byte, its render alone with the same options.
        for (const auto& in : {good, alsoGood})
            EXPECT_TRUE(bytesOf(outDir.getChildFile(in.getFileName())) == singleRender(in, c.options))
                << in.getFileName();
        std::vector<std::string> expectedNames{"also good.wav", "good.wav"};
        // When the locked file was readable, its output is expected in the VST3 case too.
        if (canStillRead && c.name == std::string("VST3"))
            expectedNames.push_back("locked.wav");
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(namesIn(outDir), expectedNames) << "nothing for a failed input, no temporary file";
    }
}

// What cannot be carried out is refused before anything is rendered: one line and a hint, nothing
// written, no folder made, and an earlier output left as it was.
TEST_F(HostBatch, RefusesWhatItCannotCarryOutBeforeRenderingAnything)
{
    const auto in = input("take.wav", 2, 48000.0, 0.05);
    // A different name in another folder, which collides with nothing.
    const auto other = input("elsewhere/other.wav", 2, 48000.0, 0.05);
    // Same name as take.wav, so both would be written to the same output.
    const auto sameName = input("elsewhere/take.wav", 2, 48000.0, 0.05, 1);
    // take.flac collides with take.wav only once --out-format aiff names both take.aiff.
    const auto flacTake = scratch.getChildFile("elsewhere/take.flac");
    ASSERT_TRUE(encodeWith(flacTake, testAudio(2, 2400, 24), 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    const auto outDir = scratch.getChildFile("out");
    ASSERT_TRUE(outDir.createDirectory().wasOk());
    // An earlier output that no refused run may touch.
    const auto earlier = outDir.getChildFile("take.wav");
    ASSERT_TRUE(earlier.replaceWithText("an earlier mix"));
    // A WAV inside the output folder, which its own render would overwrite.
    const auto inOutDir = outDir.getChildFile("inside.wav");
    ASSERT_TRUE(writeWav(inOutDir, juce::AudioBuffer<float>(2, 100), 48000.0));
    // Not there, so "new/deeper" has no parent to be made in.
    const auto newDir = scratch.getChildFile("new");
    const auto dir = outDir.getFullPathName().toStdString();
    const auto take = in.getFullPathName().toStdString();
    const std::string help = "see amberslope-host --help";
    // With "--jobs" followed directly by a path, the path is taken as the value of --jobs. The
    // case that combines newDir with lowBoost=11 checks that the bad setting is refused before the
    // missing folder would be made.
    const struct
    {
        std::vector<std::string> arguments;
        std::string says;
        std::string hint;
    } cases[] = {
        {{"batch", take}, "batch needs --out-dir DIR", help},
        {{"batch", "--out-dir", dir}, "batch needs the WAV files to render", help},
        {{"batch", "--out-dir", dir, "--jobs", "0", take},
         "--jobs takes a whole number from 1 to 32, not \"0\"",
         help},
        {{"batch", "--out-dir", dir, "--jobs", "2.5", take}, "--jobs takes a whole number", help},
        {{"batch", "--out-dir", dir, "--jobs", "33", take}, "--jobs takes a whole number", help},
        {{"batch", "--out-dir", dir, "--jobs", "many", take}, "--jobs takes a whole number", help},
        {{"batch", "--out-dir", dir, "--jobs", take}, "--jobs takes a whole number", help},
        {{"batch", "--out-dir", dir, "--set", "lowBoost", take},
         "--set takes ID=VALUE, not \"lowBoost\"",
         ""},
        {{"batch", "--out-dir", dir, "--overwrite", "--set", "lowBoost=11", take},
         "lowBoost takes a number from 0 to 10, not \"11\"",
         "see amberslope-host info for the parameters"},
        {{"batch", "--out-dir", dir, "--overwrite", "--set", "nosuch=1", take},
         "unknown parameter nosuch",
         ""},
        {{"batch", "--out-dir", dir, "--overwrite", "--program", "No such program", take},
         "no program \"No such program\"",
         "see amberslope-host info for the programs' names"},
        {{"batch", "--out-dir", dir, "--rate", "44100", take}, "--rate is not an option of batch", help},
        {{"batch", "--out-dir", dir, "--out", path("x.wav"), take}, "--out is not an option of batch", help},
        {{"batch", "--out-dir", dir, "--overwrite", take, other.getFullPathName().toStdString(),
          sameName.getFullPathName().toStdString()},
         take + " and " + sameName.getFullPathName().toStdString() + " would both be written to " +
             earlier.getFullPathName().toStdString(),
         help},
        {{"batch", "--out-dir", dir, "--overwrite", take, take}, take + " is given twice", help},
        {{"batch", "--out-dir", dir, "--overwrite", "--out-format", "aiff", take,
          flacTake.getFullPathName().toStdString()},
         take + " and " + flacTake.getFullPathName().toStdString() + " would both be written to " +
             outDir.getChildFile("take.aiff").getFullPathName().toStdString(),
         help},
        {{"batch", "--out-dir", dir, "--out-format", "flac", "--float", take},
         "a FLAC file holds whole-number samples only: --float writes WAV or AIFF",
         help},
        {{"batch", "--out-dir", dir, "--out-format", "ogg", take},
         "--out-format takes wav, flac or aiff",
         help},
        {{"batch", "--out-dir", dir, "--overwrite", take, inOutDir.getFullPathName().toStdString()},
         inOutDir.getFullPathName().toStdString() + " would be written over by its own render",
         help},
        {{"batch", "--out-dir", take, other.getFullPathName().toStdString()},
         "is a file, not a folder",
         help},
        {{"batch", "--out-dir", newDir.getChildFile("deeper").getFullPathName().toStdString(), take},
         "--out-dir: no folder " + newDir.getFullPathName().toStdString() + " to make deeper in",
         help},
        {{"batch", "--out-dir", newDir.getFullPathName().toStdString(), "--overwrite", "--set", "lowBoost=11",
          take},
         "lowBoost takes",
         ""},
        {{"batch", "--out-dir", dir, "--plugin", path("nowhere.vst3"), take},
         "--plugin: no plug-in at ",
         help},
    };
    // The output folder's listing before any case runs.
    const auto before = namesIn(outDir);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(joined(c.arguments));
        const auto refused = run(c.arguments);
        EXPECT_EQ(refused.killedBy, 0) << "crashed";
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(namesIn(outDir), before) << "nothing written";
        EXPECT_EQ(earlier.loadFileAsString(), "an earlier mix");
        // A refused run makes no folder. Deleting it anyway keeps one failure from spreading to
        // the cases after it.
        EXPECT_FALSE(newDir.exists()) << "no folder made for a refused run";
        newDir.deleteRecursively();
        const auto said = lines(refused.err);
        // ASSERT stops the whole test at the first case without exactly two lines.
        ASSERT_EQ(said.size(), 2u) << refused.err;
        EXPECT_EQ(said[0].rfind("amberslope-host: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        if (!c.hint.empty())
        {
            EXPECT_EQ(said[1], c.hint);
        }
    }
}

// A missing --out-dir is made (its parent must exist), and a file whose name starts with "-" is
// taken after "--".
TEST_F(HostBatch, MakesTheOutputFolderAndTakesAnyFileNameAfterDoubleDash)
{
    // The file's own name starts with "-". It goes after "--", where no argument is read as an
    // option.
    const auto dashed = input("-dashed.wav", 2, 48000.0, 0.05);
    // Not created beforehand; its parent, the scratch folder, exists.
    const auto outDir = scratch.getChildFile("made");
    const auto rendered = run({"batch", "--out-dir", outDir.getFullPathName().toStdString(), "--",
                               dashed.getFullPathName().toStdString()});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    EXPECT_EQ(namesIn(outDir), std::vector<std::string>{"-dashed.wav"});
    EXPECT_TRUE(bytesOf(outDir.getChildFile("-dashed.wav")) == singleRender(dashed, {}));
}

// A run killed while it writes leaves nothing but whole renders under the outputs' names: each is
// written under a name of its own and renamed when complete. The run is killed the moment the first
// output's name appears.
TEST_F(HostBatch, AKilledRunLeavesNoHalfFileUnderAnOutputsName)
{
    std::vector<juce::File> inputs;
    // Four 12 s stereo files at 96000 Hz, 1152000 frames each, long enough that the run is still
    // writing when it is killed.
    for (int i = 0; i < 4; ++i)
        inputs.push_back(input(("long " + std::to_string(i) + ".wav").c_str(), 2, 96000.0, 12.0, i));
    const auto outDir = scratch.getChildFile("out");
    ASSERT_TRUE(outDir.createDirectory().wasOk());
    // Run directly rather than through runTool, so that this process holds the child's id and can
    // kill it.
    std::vector<std::string> arguments{AMBERSLOPE_HOST_TOOL,
                                       "batch",
                                       "--jobs",
                                       "2",
                                       "--float",
                                       "--out-dir",
                                       outDir.getFullPathName().toStdString()};
    for (const auto& in : inputs)
        arguments.push_back(in.getFullPathName().toStdString());
    std::vector<char*> argv;
    // argv points into `arguments`, which outlives the exec.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // putenv keeps the pointer it is given rather than a copy, so the string is built before fork
    // and stays alive in the child until execv.
    const auto homeVariable = "HOME=" + home.getFullPathName().toStdString();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Both output streams go to /dev/null, and HOME points at the empty home as run() sets it.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        putenv(const_cast<char*>(homeVariable.c_str()));
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit leaves with 127 without running this process's exit
        // handlers in the child.
        _exit(127);
    }
    // An output's name is one of the inputs' file names.
    const auto isOutput = [&](const std::string& name)
    {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&](const juce::File& in) { return in.getFileName().toStdString() == name; });
    };
    bool appeared = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Polls the folder without pause until an output's name appears, the child ends on its own
    // (waitpid with WNOHANG returns non-zero), or 120 s pass.
    while (!appeared && std::chrono::steady_clock::now() < deadline && waitpid(child, &status, WNOHANG) == 0)
        for (const auto& name : namesIn(outDir))
            appeared = appeared || isOutput(name);
    // SIGKILL gives the tool no chance to tidy up. The blocking waitpid then reaps the child.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ASSERT_TRUE(appeared) << "an output appeared before the run ended";
    // Every output present must equal a float render of the input of that name, rendered alone.
    for (const auto& name : namesIn(outDir))
    {
        if (!isOutput(name))
            continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(bytesOf(outDir.getChildFile(name)) ==
                    singleRender(scratch.getChildFile(name), {"--float"}))
            << "whole, as a render of it alone";
    }
    // Whatever is left beside them is no output's name, and nothing that reads as one.
    for (const auto& name : namesIn(outDir))
    {
        if (!isOutput(name))
        {
            // Anything else left beside the outputs must end in ".partial".
            EXPECT_TRUE(juce::String(name).endsWith(".partial")) << name;
        }
    }
}

// On a terminal, standard error carries one progress line, redrawn in place (files done of the total,
// the file begun last, the real-time factor) and cleared at the end; standard output is as without it.
TEST_F(HostBatch, DrawsAProgressLineOnlyOnATerminal)
{
    std::vector<juce::File> inputs;
    // Three 1 s stereo inputs at 48000 Hz, named "take 0.wav" to "take 2.wav".
    for (int i = 0; i < 3; ++i)
        inputs.push_back(input(("take " + std::to_string(i) + ".wav").c_str(), 2, 48000.0, 1.0, i));
    const auto outDir = scratch.getChildFile("out");
    // With --jobs 1, the first drawing names "take 0.wav", the first input given.
    std::vector<std::string> arguments{
        AMBERSLOPE_HOST_TOOL, "batch", "--jobs", "1", "--out-dir", outDir.getFullPathName().toStdString()};
    for (const auto& in : inputs)
        arguments.push_back(in.getFullPathName().toStdString());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto homeVariable = "HOME=" + home.getFullPathName().toStdString();

    int terminal = -1, terminalEnd = -1;
    // openpty gives both ends of a terminal. The child's standard error gets one end, and this
    // process reads the other.
    ASSERT_EQ(openpty(&terminal, &terminalEnd, nullptr, nullptr, nullptr), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // Standard error is the terminal's end, so the tool sees a terminal there; standard output
        // goes to /dev/null.
        dup2(terminalEnd, STDERR_FILENO);
        close(terminal);
        putenv(const_cast<char*>(homeVariable.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Closing the parent's copy of the child's end lets reading stop, with 0 or an error, once the
    // child exits.
    close(terminalEnd);
    std::string shown;
    char buffer[4096];
    // Reads everything the child draws until the terminal closes.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(got));
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
    for (const auto& in : inputs)
        EXPECT_TRUE(outDir.getChildFile(in.getFileName()).existsAsFile());
    // Each drawing starts at the line's beginning and clears what was there.
    EXPECT_NE(shown.find("\r\033[K[0/3] take 0.wav"), std::string::npos) << shown;
    // After the first file: a count of 1, any of the three names, two spaces, then the real-time
    // factor.
    EXPECT_TRUE(
        std::regex_search(shown, std::regex("\r\033\\[K\\[1/3\\] take [0-2]\\.wav  [0-9.]+x real time")))
        << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "drawn in place, never a new line: " << shown;
    EXPECT_GE(shown.size(), 4u);
    // The last 4 bytes are '\r', ESC, '[' and 'K', which clear the line with nothing drawn after
    // them.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << "cleared at the end";
}
} // namespace
