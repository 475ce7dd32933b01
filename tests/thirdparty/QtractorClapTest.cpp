// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The built Amberslope.clap playing in Qtractor: a session written here holds an audio track whose clip
// is a test signal and whose insert is the plug-in, its setting (Quality High among it) given as the
// plug-in state Qtractor keeps in a session. Qtractor runs on JACK's dummy backend with Qt's offscreen
// display, an ALSA sequencer stand-in preloaded (it will not start its engine without one, and a
// container has none), and plays the session at the test's command; what its master bus puts out is
// recorded and found, block by block, in what our processor renders for the same setting.
#include "ChildProgram.h"
#include "plugin/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <jack/jack.h>
#include <jack/transport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
const juce::String recorderName = "amberslope-recorder";

using Stereo = std::vector<std::vector<float>>;

std::vector<float> tones(std::size_t length)
{
    std::vector<float> x(length);
    for (std::size_t n = 0; n < length; ++n)
    {
        double v = 0.0;
        for (const double f : {97.0, 1009.0, 6007.0})
            v += 0.05 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(n) / rate);
        x[n] = static_cast<float>(v);
    }
    return x;
}

// Stereo 32-bit float WAV, the same signal on both channels.
bool writeWav(const juce::File& file, const std::vector<float>& signal)
{
    juce::MemoryOutputStream out;
    const auto frames = static_cast<juce::uint32>(signal.size());
    const juce::uint32 dataBytes = frames * 8;
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(4 + 24 + 12 + 8 + dataBytes));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(3); // IEEE float
    out.writeShort(2);
    out.writeInt(static_cast<int>(rate));
    out.writeInt(static_cast<int>(rate) * 8);
    out.writeShort(8);
    out.writeShort(32);
    out.write("fact", 4);
    out.writeInt(4);
    out.writeInt(static_cast<int>(frames));
    out.write("data", 4);
    out.writeInt(static_cast<int>(dataBytes));
    for (const float v : signal)
    {
        out.writeFloat(v);
        out.writeFloat(v);
    }
    return file.replaceWithData(out.getData(), out.getDataSize());
}

// The processor's saved state for a setting given in plain units.
juce::MemoryBlock stateFor(const std::vector<std::pair<const char*, float>>& setting)
{
    AmberslopeAudioProcessor source;
    for (const auto& [id, plain] : setting)
    {
        auto* parameter = source.parameters.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    juce::MemoryBlock state;
    source.getStateInformation(state);
    return state;
}

// A CLAP state as Qtractor keeps it in a session: Qt's qCompress form (the length, big-endian, then a
// zlib stream) in base64.
juce::String qtractorStateText(const juce::MemoryBlock& state)
{
    juce::MemoryOutputStream compressed;
    const auto size = static_cast<juce::uint32>(state.getSize());
    for (const int shift : {24, 16, 8, 0})
        compressed.writeByte(static_cast<char>((size >> shift) & 0xff));
    {
        juce::GZIPCompressorOutputStream zlib(compressed, 9, 0);
        zlib.write(state.getData(), state.getSize());
    }
    return juce::Base64::toBase64(compressed.getData(), compressed.getDataSize());
}

juce::String sessionText(const juce::File& directory, const juce::File& wav, std::size_t frames,
                         const juce::String& stateText)
{
    juce::String connects;
    for (int channel = 0; channel < 2; ++channel)
        connects << "     <connect index=\"" << channel << "\"><client>" << recorderName
                 << "</client><port>in_" << (channel + 1) << "</port></connect>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE qtractorSession>\n"
           "<session version=\"Qtractor 0.9.31\" name=\"amberslope\">\n"
           " <properties>\n  <directory>" +
           directory.getFullPathName() +
           "</directory>\n  <sample-rate>48000</sample-rate>\n  <tempo>120</tempo>\n"
           "  <ticks-per-beat>960</ticks-per-beat>\n  <beats-per-bar>4</beats-per-bar>\n"
           "  <beat-divisor>2</beat-divisor>\n </properties>\n"
           " <devices>\n  <audio-engine>\n"
           // Duplex: Qtractor follows the JACK transport the test rolls.
           "   <audio-control><transport-mode>duplex</transport-mode><timebase>1</timebase></audio-control>\n"
           "   <audio-bus name=\"Master\" mode=\"duplex\">\n    <channels>2</channels>\n"
           "    <auto-connect>0</auto-connect>\n    <output-connects>\n" +
           connects +
           "    </output-connects>\n   </audio-bus>\n  </audio-engine>\n </devices>\n"
           " <tracks>\n  <track name=\"Tones\" type=\"audio\">\n"
           "   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>\n"
           "   <state><mute>0</mute><solo>0</solo><record>0</record><monitor>0</monitor>"
           "<gain>1</gain><panning>0</panning></state>\n"
           "   <clips>\n    <clip name=\"tones\">\n     <properties><name>tones</name><start>0</start>"
           "<offset>0</offset><length>" +
           juce::String(static_cast<juce::int64>(frames)) +
           "</length><gain>1</gain></properties>\n     <audio-clip><filename>" + wav.getFullPathName() +
           "</filename></audio-clip>\n    </clip>\n   </clips>\n"
           "   <plugins>\n    <plugin type=\"CLAP\">\n     <filename>" AMBERSLOPE_CLAP_FILE "</filename>\n"
           "     <index>0</index>\n     <label>Amberslope</label>\n     <activated>1</activated>\n"
           "     <configs><config key=\"state\">" +
           stateText +
           "</config></configs>\n    </plugin>\n   </plugins>\n  </track>\n </tracks>\n</session>\n";
}

// Our processor's output for the signal in the host's block size, from a state.
Stereo render(const juce::MemoryBlock& state, const std::vector<float>& signal)
{
    AmberslopeAudioProcessor processor;
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    processor.prepareToPlay(rate, block);
    Stereo out(2, std::vector<float>(signal.size()));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (std::size_t at = 0; at + block <= signal.size(); at += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n(signal.begin() + static_cast<long>(at), block, buffer.getWritePointer(ch));
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n(buffer.getReadPointer(ch), block,
                        out[static_cast<std::size_t>(ch)].begin() + static_cast<long>(at));
    }
    processor.releaseResources();
    return out;
}

// A JACK client that records its two inputs while the transport rolls.
struct Recorder
{
    jack_client_t* client = nullptr;
    jack_port_t* in[2]{};
    Stereo recorded;
    std::atomic<std::size_t> length{0};

    ~Recorder()
    {
        if (client != nullptr)
            jack_client_close(client);
    }

    static int process(jack_nframes_t frames, void* self)
    {
        auto& r = *static_cast<Recorder*>(self);
        if (jack_transport_query(r.client, nullptr) != JackTransportRolling)
            return 0;
        const float* ins[2] = {static_cast<const float*>(jack_port_get_buffer(r.in[0], frames)),
                               static_cast<const float*>(jack_port_get_buffer(r.in[1], frames))};
        std::size_t at = r.length.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < frames && at < r.recorded[0].size(); ++i, ++at)
            for (std::size_t ch = 0; ch < 2; ++ch)
                r.recorded[ch][at] = ins[ch][i];
        r.length.store(at, std::memory_order_release);
        return 0;
    }
};

// How the reference's blocks show in the recording: each block is looked for where the last one was
// found, else within a few cycles of it (a cycle the JACK dummy backend drops on a busy machine
// shifts the rest), else anywhere for the first.
struct Found
{
    int matched = 0, missed = 0, shifts = 0;
};

Found follow(const Stereo& recorded, std::size_t recordedLength, const Stereo& reference, std::size_t from,
             std::size_t to)
{
    // Far below the difference between Quality settings, far above rounding.
    constexpr float tolerance = 2.0e-5f;
    const auto sameAt = [&](std::size_t at, long lag)
    {
        const long start = static_cast<long>(at) + lag;
        if (start < 0 || static_cast<std::size_t>(start) + block > recordedLength)
            return false;
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t k = 0; k < block; ++k)
                if (std::abs(recorded[ch][static_cast<std::size_t>(start) + k] - reference[ch][at + k]) >
                    tolerance)
                    return false;
        return true;
    };
    Found found;
    std::optional<long> lag;
    for (std::size_t at = from; at + block <= to; at += block)
    {
        if (lag && sameAt(at, *lag))
        {
            ++found.matched;
            continue;
        }
        const long lowest = lag ? *lag - 8 * block : -static_cast<long>(at);
        const long highest = lag ? *lag + 8 * block : static_cast<long>(recordedLength);
        std::optional<long> now;
        for (long l = lowest; l <= highest && !now; ++l)
            if (sameAt(at, l))
                now = l;
        if (!now)
        {
            ++found.missed;
            continue;
        }
        found.shifts += lag.has_value();
        lag = now;
        ++found.matched;
    }
    return found;
}

// JACK's dummy server under its own name. It takes a second or two to stop, longer than ChildProgram
// waits before killing it, and a server killed keeps its place in JACK's registry of servers, of which
// there are eight: it is asked to stop and waited for here, on every way out of the test.
struct JackServer
{
    JackServer(const std::string& name, const juce::File& log, const juce::File& pidFile)
        : program({"sh", "-c",
                   "echo $$ > \"$0\"; exec jackd --no-realtime -n \"$1\" -d dummy -r 48000 -p \"$2\"",
                   pidFile.getFullPathName().toStdString(), name, std::to_string(block)},
                  log.getFullPathName().toStdString(), {"JACK_NO_AUDIO_RESERVATION=1"}),
          name(name), pidFile(pidFile)
    {
    }

    ~JackServer() { stop(); }

    void stop()
    {
        for (int wait = 0; wait < 100 && pid <= 0 && program.running(); ++wait)
        {
            pid = pidFile.loadFileAsString().trim().getIntValue();
            if (pid <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid > 0 && program.running())
        {
            kill(pid, SIGTERM);
            for (int wait = 0; wait < 1000 && program.running(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        program.stop();
        // What its clients leave behind when killed (a host that would not quit) goes with it.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
            if (entry.path().filename().string().find(name) != std::string::npos)
                std::filesystem::remove(entry.path(), error);
    }

    hesko::test::ChildProgram program;
    std::string name;
    juce::File pidFile;
    pid_t pid = -1;
};

TEST(QtractorClap, PlaysTheSessionsSettingAtHighQualityAsOurProcessorRendersIt)
{
    const juce::File qtractor("/usr/bin/qtractor");
    ASSERT_TRUE(qtractor.existsAsFile()) << "Qtractor is installed by scripts/install-deps.sh";
    const auto out = juce::File(AMBERSLOPE_TEST_OUTPUT_DIR).getChildFile("qtractor-play");
    out.deleteRecursively();
    ASSERT_TRUE(out.getChildFile("home").createDirectory());

    const auto signal = tones(static_cast<std::size_t>(4 * rate));
    const auto wav = out.getChildFile("tones.wav");
    ASSERT_TRUE(writeWav(wav, signal));
    const std::vector<std::pair<const char*, float>> setting{
        {"lowBoost", 6.0f}, {"highBoost", 4.0f}, {"highAtten", 3.0f}, {"outputGain", -3.0f}};
    auto high = setting, standard = setting;
    high.emplace_back("quality", 1.0f);
    standard.emplace_back("quality", 0.0f);
    const auto highState = stateFor(high);
    const auto session = out.getChildFile("amberslope.qtr");
    ASSERT_TRUE(session.replaceWithText(sessionText(out, wav, signal.size(), qtractorStateText(highState))));

    const std::string server = "amberslope-qtractor-" + std::to_string(getpid());
    JackServer jackd(server, out.getChildFile("jackd.log"), out.getChildFile("jackd.pid"));
    ASSERT_TRUE(jackd.program.started());

    Recorder recorder;
    for (int attempt = 0; attempt < 100 && recorder.client == nullptr; ++attempt)
    {
        jack_status_t status{};
        recorder.client = jack_client_open(recorderName.toRawUTF8(),
                                           static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                           &status, server.c_str());
        if (recorder.client == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(recorder.client, nullptr)
        << "no JACK server; see " << out.getChildFile("jackd.log").getFullPathName();
    recorder.recorded.assign(2, std::vector<float>(signal.size() + static_cast<std::size_t>(rate)));
    recorder.in[0] = jack_port_register(recorder.client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    recorder.in[1] = jack_port_register(recorder.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(recorder.client, &Recorder::process, &recorder);
    ASSERT_EQ(jack_activate(recorder.client), 0);

    const auto clapFolder = juce::File(AMBERSLOPE_CLAP_FILE).getParentDirectory().getFullPathName();
    const auto home = out.getChildFile("home").getFullPathName();
    const auto log = out.getChildFile("qtractor.log");
    hesko::test::ChildProgram host(
        {qtractor.getFullPathName().toStdString(), session.getFullPathName().toStdString()},
        log.getFullPathName().toStdString(),
        {"QT_QPA_PLATFORM=offscreen", "HOME=" + home.toStdString(),
         "XDG_CONFIG_HOME=" + home.toStdString() + "/.config", "JACK_DEFAULT_SERVER=" + server,
         "JACK_NO_AUDIO_RESERVATION=1", "CLAP_PATH=" + clapFolder.toStdString(),
         "LD_PRELOAD=" AMBERSLOPE_ALSA_SEQ_STAND_IN});
    ASSERT_TRUE(host.started());

    // The session is open, its plug-in with it, when Qtractor connects its master bus to us as the
    // session says.
    bool connected = false;
    for (int wait = 0; wait < 1200 && !connected && host.running(); ++wait)
    {
        connected = jack_port_connected(recorder.in[0]) > 0 && jack_port_connected(recorder.in[1]) > 0;
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(connected) << "Qtractor never connected its master bus:\n" << log.loadFileAsString();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    jack_transport_locate(recorder.client, 0);
    jack_transport_start(recorder.client);
    const auto wanted = recorder.recorded[0].size();
    for (int wait = 0;
         wait < 3000 && recorder.length.load(std::memory_order_acquire) < wanted && host.running(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    jack_transport_stop(recorder.client);
    jack_deactivate(recorder.client);
    const auto recordedLength = recorder.length.load(std::memory_order_acquire);
    jack_client_close(recorder.client);
    recorder.client = nullptr;
    EXPECT_TRUE(host.running()) << "Qtractor stayed up to the end:\n" << log.loadFileAsString();
    host.stop();
    jackd.stop();
    ASSERT_EQ(recordedLength, wanted) << "the transport rolled through the whole clip";

    // Compared from a second in (past any start-up of either side) to the clip's last blocks.
    const auto from = static_cast<std::size_t>(rate);
    const auto to = signal.size() - 2 * block;
    const int blocks = static_cast<int>((to - from) / block);
    const auto atHigh = follow(recorder.recorded, recordedLength, render(highState, signal), from, to);
    EXPECT_GE(atHigh.matched, blocks - blocks / 20)
        << atHigh.missed << " of " << blocks << " blocks not found, " << atHigh.shifts << " dropped cycles";
    // And the setting played is the High one, not Standard's.
    const auto atStandard =
        follow(recorder.recorded, recordedLength, render(stateFor(standard), signal), from, to);
    EXPECT_LE(atStandard.matched, blocks / 20) << "Standard's blocks found";
}
} // namespace
