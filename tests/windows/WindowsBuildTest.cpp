// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The Windows build (`make windows`, MinGW-w64) under Wine, against the Linux build: the Windows host
// tool renders through the Windows VST3 and CLAP as the Linux tool does through the Linux VST3, refuses
// and recovers as it does, lists the same programs and loads every release's saved states; the
// standalone application opens its window. Skipped only where wine64 cannot start at all; a missing
// Windows build fails.
#include "../thirdparty/ChildProgram.h"
#include "../thirdparty/VirtualDisplay.h"
#include "../tools/ToolProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using hesko::test::runTool;
using hesko::test::ToolRun;

const fs::path windowsBuild = AMBERSLOPE_WINDOWS_BUILD;
const fs::path windowsArtefacts = windowsBuild / "Amberslope_artefacts" / "Release";
const fs::path windowsHost = windowsBuild / "tools" / "amberslope-host.exe";
const fs::path windowsVst3 = windowsArtefacts / "VST3" / "Amberslope.vst3";
const fs::path windowsClap = windowsArtefacts / "CLAP" / "Amberslope.clap";
const fs::path windowsApp = windowsArtefacts / "Standalone" / "Amberslope.exe";

// A Linux path as a Windows program under Wine names it (Wine maps / to drive Z:).
std::string windowsPath(const fs::path& path)
{
    std::string text = "Z:";
    text += fs::absolute(path).string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

struct Audio
{
    int channels = 0;
    std::vector<float> samples; // interleaved
};

Audio readAudio(const fs::path& path)
{
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return audio;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

// How far `candidate` is from `reference`, in dB below the reference's energy (−400 when identical).
double nullDb(const Audio& reference, const Audio& candidate)
{
    if (reference.channels != candidate.channels || reference.samples.size() != candidate.samples.size() ||
        reference.samples.empty())
        return 400.0;
    double error = 0.0, signal = 0.0;
    for (std::size_t i = 0; i < reference.samples.size(); ++i)
    {
        const double d = static_cast<double>(candidate.samples[i]) - reference.samples[i];
        error += d * d;
        signal += static_cast<double>(reference.samples[i]) * reference.samples[i];
    }
    if (signal <= 0.0)
        return 400.0;
    return error > 0.0 ? 10.0 * std::log10(error / signal) : -400.0;
}

class WindowsBuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string(AMBERSLOPE_WINE).empty())
            GTEST_SKIP() << "wine64 is not installed: the Windows build cannot be run here";
        ASSERT_TRUE(fs::exists(windowsHost) && fs::exists(windowsVst3) && fs::exists(windowsClap))
            << "no Windows build in " << windowsBuild << ": run make windows";
        std::string name = "amberslope-windows-";
        name += std::to_string(::getpid());
        scratch = fs::temp_directory_path() / name;
        fs::remove_all(scratch);
        fs::create_directories(scratch / "home");
        if (!wineStarts())
            GTEST_SKIP() << "wine64 cannot start here (" << AMBERSLOPE_WINE << " cmd /c exit failed)";
    }
    void TearDown() override
    {
        if (!scratch.empty())
            fs::remove_all(scratch);
    }

    std::vector<std::string> wineEnvironment(const std::string& display = "") const
    {
        return {"WINEPREFIX=" AMBERSLOPE_WINE_PREFIX, "WINEDEBUG=-all",
                "WINEDLLOVERRIDES=winemenubuilder.exe=d", "DISPLAY=" + display};
    }

    bool wineStarts() const
    {
        return runTool(AMBERSLOPE_WINE, {"cmd", "/c", "exit", "0"}, wineEnvironment()).exitCode == 0;
    }

    ToolRun onWindows(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), windowsHost.string());
        return runTool(AMBERSLOPE_WINE, arguments, wineEnvironment());
    }

    ToolRun onLinux(const std::vector<std::string>& arguments) const
    {
        return runTool(AMBERSLOPE_HOST_TOOL, arguments, {"HOME=" + (scratch / "home").string()});
    }

    fs::path scratch;
};

// The same setting rendered by the Linux tool through the Linux VST3 and by the Windows tool through
// the Windows VST3 and the Windows CLAP, for each signal and Quality: the same samples, to −120 dB.
TEST_F(WindowsBuild, RendersAsTheLinuxBuildThroughItsVst3AndItsClap)
{
    const std::vector<std::string> setting{"--set", "lowFrequency=60", "--set", "lowBoost=6",
                                           "--set", "highBoost=4",     "--set", "highAtten=3",
                                           "--set", "outputGain=-3"};
    for (const char* signal : {"pink", "drums"})
        for (const char* quality : {"standard", "high", "auto"})
        {
            SCOPED_TRACE(std::string(signal) + ", " + quality);
            std::vector<std::string> common{"render", "--signal", signal,  "--seconds",
                                            "2",      "--float",  "--set", std::string("quality=") + quality};
            common.insert(common.end(), setting.begin(), setting.end());

            auto linuxArguments = common;
            const auto linuxOut = scratch / "linux.wav";
            linuxArguments.insert(linuxArguments.end(),
                                  {"--plugin", AMBERSLOPE_VST3_BUNDLE, "--out", linuxOut.string()});
            const auto linux = onLinux(linuxArguments);
            ASSERT_EQ(linux.exitCode, 0) << linux.err;
            const auto reference = readAudio(linuxOut);
            ASSERT_FALSE(reference.samples.empty());

            for (const auto& [format, plugin] :
                 {std::pair{"vst3", windowsVst3}, std::pair{"clap", windowsClap}})
            {
                auto arguments = common;
                const auto out = scratch / (std::string("windows-") + format + ".wav");
                arguments.insert(arguments.end(), {"--format", format, "--plugin", windowsPath(plugin),
                                                   "--out", windowsPath(out)});
                const auto windows = onWindows(arguments);
                ASSERT_EQ(windows.exitCode, 0) << format << ": " << windows.both();
                EXPECT_LE(nullDb(reference, readAudio(out)), -120.0) << format;
            }
        }
}

// What the Linux tool refuses, the Windows tool refuses with the same exit status; what it plays
// through (a truncated file's whole frames, a damaged state that changes nothing, files named in other
// scripts), the Windows tool plays through to the same samples.
TEST_F(WindowsBuild, RefusesAndRecoversAsTheLinuxBuild)
{
    // A WAV cut off in its data, and a state cut off in its XML.
    const auto whole = scratch / "drums.wav";
    ASSERT_EQ(onLinux({"render", "--signal", "drums", "--seconds", "1", "--set", "eqIn=off", "--plugin",
                       AMBERSLOPE_VST3_BUNDLE, "--out", whole.string()})
                  .exitCode,
              0);
    const auto truncated = scratch / "truncated.wav";
    fs::copy_file(whole, truncated);
    fs::resize_file(truncated, fs::file_size(whole) * 2 / 3 + 1);
    const auto damaged = scratch / "damaged.state";
    {
        std::ifstream in(fs::path(AMBERSLOPE_STATE_FIXTURES) / "v7-auto-quality.state", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 400u);
        std::ofstream(damaged, std::ios::binary) << bytes.substr(0, 300);
    }
    // Names in other scripts, as a Windows user's folders have them (Windows hands them over in UTF-16).
    const auto named = scratch / "Mélodie für José — 鼓.wav";
    fs::copy_file(whole, named);
    const auto notAPlugin = scratch / "Amberslope.vst3";
    std::ofstream(notAPlugin) << "not a plug-in";

    const struct
    {
        const char* name;
        std::vector<std::string> arguments; // {} marks a file, given in each system's own path
        std::vector<fs::path> files;
    } cases[] = {
        {"a file named in other scripts", {"--in", {}}, {named}},
        {"a truncated WAV", {"--in", {}}, {truncated}},
        {"a damaged state", {"--signal", "pink", "--state", {}}, {damaged}},
        {"a missing state file", {"--signal", "pink", "--state", {}}, {scratch / "missing.state"}},
        {"an unknown parameter", {"--signal", "pink", "--set", "loudness=11"}, {}},
        {"a value out of range", {"--signal", "pink", "--set", "lowBoost=12"}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto withFiles = [&](bool windows, const fs::path& out, const std::string& plugin)
        {
            std::vector<std::string> arguments{
                "render",   "--seconds", "1",     "--float",
                "--plugin", plugin,      "--out", windows ? windowsPath(out) : out.string()};
            std::size_t file = 0;
            for (const auto& argument : c.arguments)
                arguments.push_back(!argument.empty() ? argument
                                    : windows         ? windowsPath(c.files[file++])
                                                      : c.files[file++].string());
            return arguments;
        };
        const auto linuxOut = scratch / "linux-case-é.wav";
        const auto windowsOut = scratch / "windows-case-ü.wav";
        fs::remove(linuxOut);
        fs::remove(windowsOut);
        const auto linux = onLinux(withFiles(false, linuxOut, AMBERSLOPE_VST3_BUNDLE));
        const auto windows = onWindows(withFiles(true, windowsOut, windowsPath(windowsVst3)));
        EXPECT_EQ(windows.exitCode, linux.exitCode) << "Linux: " << linux.err << "\nWindows: " << windows.err;
        EXPECT_EQ(fs::exists(windowsOut), fs::exists(linuxOut));
        if (linux.exitCode == 0)
        {
            EXPECT_LE(nullDb(readAudio(linuxOut), readAudio(windowsOut)), -120.0);
        }
    }
    // A file that is no plug-in is refused by both, with the same status.
    const auto linux = onLinux({"info", "--plugin", notAPlugin.string()});
    const auto windows = onWindows({"info", "--plugin", windowsPath(notAPlugin)});
    EXPECT_NE(linux.exitCode, 0);
    EXPECT_EQ(windows.exitCode, linux.exitCode) << windows.both();
}

// FLAC in and FLAC out, as on Linux: the Windows tool's libsndfile carries the codecs too.
TEST_F(WindowsBuild, ReadsAndWritesFlacAsTheLinuxBuild)
{
    const auto input = scratch / "drums.flac";
    ASSERT_EQ(onLinux({"render", "--signal", "drums", "--seconds", "1", "--set", "eqIn=off", "--plugin",
                       AMBERSLOPE_VST3_BUNDLE, "--out", input.string()})
                  .exitCode,
              0);
    const std::vector<std::string> setting{"--set", "lowBoost=5", "--set", "highBoost=3"};
    auto linuxArguments = std::vector<std::string>{"render",
                                                   "--in",
                                                   input.string(),
                                                   "--plugin",
                                                   AMBERSLOPE_VST3_BUNDLE,
                                                   "--out",
                                                   (scratch / "linux.flac").string()};
    auto windowsArguments = std::vector<std::string>{"render",
                                                     "--in",
                                                     windowsPath(input),
                                                     "--plugin",
                                                     windowsPath(windowsVst3),
                                                     "--out",
                                                     windowsPath(scratch / "windows.flac")};
    linuxArguments.insert(linuxArguments.end(), setting.begin(), setting.end());
    windowsArguments.insert(windowsArguments.end(), setting.begin(), setting.end());
    const auto linux = onLinux(linuxArguments);
    const auto windows = onWindows(windowsArguments);
    ASSERT_EQ(linux.exitCode, 0) << linux.err;
    ASSERT_EQ(windows.exitCode, 0) << windows.both();
    const auto reference = readAudio(scratch / "linux.flac");
    ASSERT_FALSE(reference.samples.empty());
    EXPECT_LE(nullDb(reference, readAudio(scratch / "windows.flac")), -120.0);
}

// The Windows VST3 lists the factory programs as the Linux one does, and plays each release's saved
// state (the fixtures kept from every state version) and a factory program as the Linux one does.
TEST_F(WindowsBuild, ListsTheProgramsAndLoadsEveryReleasesStatesAsTheLinuxBuild)
{
    const auto programsOf = [](const std::string& info)
    {
        const auto start = info.find("Programs");
        return start == std::string::npos ? std::string() : info.substr(start);
    };
    const auto linuxInfo = onLinux({"info", "--plugin", AMBERSLOPE_VST3_BUNDLE});
    const auto windowsInfo = onWindows({"info", "--plugin", windowsPath(windowsVst3)});
    ASSERT_EQ(linuxInfo.exitCode, 0) << linuxInfo.err;
    ASSERT_EQ(windowsInfo.exitCode, 0) << windowsInfo.err;
    const auto programs = programsOf(linuxInfo.out);
    ASSERT_NE(programs.find("Vocal: air"), std::string::npos) << linuxInfo.out;
    std::string windowsPrograms = programsOf(windowsInfo.out);
    windowsPrograms.erase(std::remove(windowsPrograms.begin(), windowsPrograms.end(), '\r'),
                          windowsPrograms.end());
    EXPECT_EQ(windowsPrograms, programs);

    const auto defaultOut = scratch / "default.wav";
    ASSERT_EQ(onLinux({"render", "--signal", "pink", "--seconds", "1", "--float", "--plugin",
                       AMBERSLOPE_VST3_BUNDLE, "--out", defaultOut.string()})
                  .exitCode,
              0);
    const auto unchanged = readAudio(defaultOut);
    std::vector<std::pair<std::string, std::vector<std::string>>> sources;
    for (const auto& entry : fs::directory_iterator(AMBERSLOPE_STATE_FIXTURES))
        if (entry.path().extension() == ".state")
            sources.push_back({entry.path().filename().string(), {"--state", entry.path().string()}});
    ASSERT_GE(sources.size(), 8u);
    sources.push_back({"the program \"Vocal: air\"", {"--program", "Vocal: air"}});
    for (const auto& [name, source] : sources)
    {
        SCOPED_TRACE(name);
        const auto linuxOut = scratch / "linux-state.wav";
        const auto windowsOut = scratch / "windows-state.wav";
        std::vector<std::string> linuxArguments{
            "render", "--signal",       "pink",     "--seconds",
            "1",      "--float",        "--plugin", AMBERSLOPE_VST3_BUNDLE,
            "--out",  linuxOut.string()};
        std::vector<std::string> windowsArguments{"render",   "--signal",
                                                  "pink",     "--seconds",
                                                  "1",        "--float",
                                                  "--plugin", windowsPath(windowsVst3),
                                                  "--out",    windowsPath(windowsOut)};
        linuxArguments.insert(linuxArguments.end(), source.begin(), source.end());
        windowsArguments.insert(windowsArguments.end(), source.front());
        windowsArguments.push_back(source.front() == "--state" ? windowsPath(source.back()) : source.back());
        const auto linux = onLinux(linuxArguments);
        const auto windows = onWindows(windowsArguments);
        ASSERT_EQ(linux.exitCode, 0) << linux.err;
        ASSERT_EQ(windows.exitCode, 0) << windows.both();
        const auto reference = readAudio(linuxOut);
        // The state was taken: the plug-in no longer plays its defaults.
        EXPECT_GT(nullDb(unchanged, reference), -60.0);
        EXPECT_LE(nullDb(reference, readAudio(windowsOut)), -120.0);
    }
}

// The standalone application under Wine on a virtual X display: its window opens, titled, and draws
// the panel (a picture of it is left in the build folder).
TEST_F(WindowsBuild, StandaloneOpensItsWindow)
{
    ASSERT_TRUE(fs::exists(windowsApp));
    const juce::File logs(scratch.string());
    hesko::test::VirtualDisplay xvfb(650, logs, "1400x900x24");
    ASSERT_TRUE(xvfb.ready()) << "Xvfb did not start";
    const std::vector<std::string> onDisplay{"DISPLAY=" + xvfb.name()};
    // The server answers before Wine starts: a Wine program that finds no display has no monitor.
    for (int attempt = 0; attempt < 100 && runTool("/usr/bin/xdpyinfo", {}, onDisplay).exitCode != 0;
         ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The prefix's Wine session begins again with the display (the tests that share the prefix run one
    // at a time, and the command-line ones started it with none).
    runTool(AMBERSLOPE_WINE_SERVER, {"-k"}, wineEnvironment());
    runTool(AMBERSLOPE_WINE_SERVER, {"-w"}, wineEnvironment());
    hesko::test::ChildProgram app({AMBERSLOPE_WINE, windowsApp.string()},
                                  (scratch / "standalone.log").string(), wineEnvironment(xvfb.name()));
    ASSERT_TRUE(app.started());
    // The window titled Amberslope that is mapped now (Wine may replace the first one it shows as the
    // panel settles), or none.
    const auto shownWindow = [&]
    {
        const auto found =
            runTool("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^Amberslope$"}, onDisplay);
        return found.exitCode == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
    };
    std::string window;
    for (int attempt = 0; attempt < 90 && window.empty() && app.running(); ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        window = shownWindow();
    }
    ASSERT_FALSE(window.empty()) << "no window titled Amberslope within 90 s; the application's log:\n"
                                 << logs.getChildFile("standalone.log").loadFileAsString();
    const auto picture = windowsBuild / "standalone-under-wine.png";
    ToolRun shot;
    for (int attempt = 0; attempt < 10 && shot.exitCode != 0; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::seconds(3)); // the first paint
        window = shownWindow();
        if (!window.empty())
            shot = runTool("/usr/bin/import", {"-window", window, picture.string()}, onDisplay,
                           std::chrono::seconds(20));
    }
    ASSERT_EQ(shot.exitCode, 0) << shot.err;
    const auto colours = runTool("/usr/bin/identify", {"-format", "%k", picture.string()});
    // A drawn panel: knobs, scales and text, not one flat colour.
    EXPECT_GT(std::atoi(colours.out.c_str()), 500) << colours.out;
    EXPECT_TRUE(app.running()) << "the application ended by itself";
}
} // namespace
