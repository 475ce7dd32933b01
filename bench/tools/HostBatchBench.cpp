// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The built command-line host run both ways on twelve 1-second files: twelve `render`s, each a process
// that loads the plug-in, against one `batch` of all twelve (its default number of instances), in
// Standard (argument 0) and in High (1), whose render itself costs about four times as much.
#include "JuceCompat.h"
#include "SideBySide.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using hesko::bench::SideBySide;

// `count` input files of `seconds` each (a sweep, pink noise and drums in turn) in `directory`.
std::vector<std::string> writeInputs(const juce::File& directory, int count, double seconds)
{
    directory.createDirectory();
    const char* signals[] = {"sweep", "pink", "drums"};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        juce::AudioBuffer<float> audio;
        hesko::hosting::TestSignals::byName(signals[i % 3], 48000.0, seconds, audio);
        const auto file = directory.getChildFile("take" + juce::String(i + 1) + ".wav");
        std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
        const auto writer = hesko::juce_compat::createWavWriter(stream, 48000.0, audio.getNumChannels(), 24);
        if (writer == nullptr || !writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
            return {};
        names.push_back(file.getFullPathName().toStdString());
    }
    return names;
}

// The tool started with `arguments`, its output thrown away; its process, or 0 when it did not start.
pid_t startTool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), AMBERSLOPE_HOST_TOOL);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? child : 0;
}

// Whether the tool started as `child` ended with status 0.
bool endedWell(pid_t child)
{
    int status = 1;
    return child != 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runTool(std::vector<std::string> arguments)
{
    return endedWell(startTool(std::move(arguments)));
}

void batchAgainstSingleRenders(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int files = 12;
    const auto scratch = juce::File::createTempFile("amberslope-batch-bench");
    scratch.createDirectory();
    const auto names = writeInputs(scratch.getChildFile("in"), files, 1.0);
    if (names.empty())
    {
        state.SkipWithError("cannot write the input files");
        return;
    }
    const std::string plugin = AMBERSLOPE_VST3_BUNDLE;
    const std::vector<std::string> quality{"--set",
                                           state.range(0) != 0 ? "quality=High" : "quality=Standard"};
    const auto single = scratch.getChildFile("single");
    const auto batch = scratch.getChildFile("batch");
    single.createDirectory();

    SideBySide clock(2);
    bool allRan = true;
    for (auto _ : state)
    {
        clock.time(
            0,
            [&]
            {
                for (const auto& name : names)
                {
                    std::vector<std::string> arguments{
                        "render",
                        "--plugin",
                        plugin,
                        "--in",
                        name,
                        "--out",
                        single.getChildFile(juce::File(name).getFileName()).getFullPathName().toStdString()};
                    arguments.insert(arguments.end(), quality.begin(), quality.end());
                    allRan = runTool(arguments) && allRan;
                }
            });
        batch.deleteRecursively();
        clock.time(1,
                   [&]
                   {
                       std::vector<std::string> arguments{"batch", "--plugin", plugin, "--out-dir",
                                                          batch.getFullPathName().toStdString()};
                       arguments.insert(arguments.end(), quality.begin(), quality.end());
                       arguments.insert(arguments.end(), names.begin(), names.end());
                       allRan = runTool(arguments) && allRan;
                   });
    }
    scratch.deleteRecursively();
    if (!allRan)
        state.SkipWithError("a render or the batch failed");
    state.counters["batch_vs_single_renders"] = clock.ratio(1, 0);
    state.counters["single_s_per_file"] = clock.total(0) / (files * static_cast<double>(state.iterations()));
    state.counters["batch_s_per_file"] = clock.total(1) / (files * static_cast<double>(state.iterations()));
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(batchAgainstSingleRenders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Whether renders use every core: one batch of six 10-second files with two instances at once against
// the same with one, side by side, in Standard (0) and High (1). Each instance compiles its own
// circuits on its own thread and shares no lock with the other, so on two cores `jobs2_vs_jobs1` is
// near one half. What two cores give here is measured beside it: two batches of three files each, as
// separate processes started together, share nothing at all (`two_processes_vs_jobs1`).
void batchJobsScaling(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto scratch = juce::File::createTempFile("amberslope-jobs-bench");
    scratch.createDirectory();
    const auto names = writeInputs(scratch.getChildFile("in"), 6, 10.0);
    if (names.empty())
    {
        state.SkipWithError("cannot write the input files");
        return;
    }
    const auto batchOf = [&](std::size_t jobs, const juce::File& out, std::size_t from, std::size_t to)
    {
        out.deleteRecursively();
        std::vector<std::string> arguments{"batch",
                                           "--plugin",
                                           AMBERSLOPE_VST3_BUNDLE,
                                           "--jobs",
                                           std::to_string(jobs),
                                           "--out-dir",
                                           out.getFullPathName().toStdString(),
                                           "--set",
                                           state.range(0) != 0 ? "quality=High" : "quality=Standard"};
        arguments.insert(arguments.end(), names.begin() + static_cast<std::ptrdiff_t>(from),
                         names.begin() + static_cast<std::ptrdiff_t>(to));
        return arguments;
    };
    const auto out = scratch.getChildFile("out");
    const auto otherOut = scratch.getChildFile("other");
    SideBySide clock(3);
    bool allRan = true;
    for (auto _ : state)
    {
        for (std::size_t jobs : {1, 2})
            clock.time(jobs - 1, [&] { allRan = runTool(batchOf(jobs, out, 0, names.size())) && allRan; });
        clock.time(2,
                   [&]
                   {
                       const auto half = names.size() / 2;
                       const auto one = startTool(batchOf(1, out, 0, half));
                       const auto other = startTool(batchOf(1, otherOut, half, names.size()));
                       allRan = endedWell(one) && allRan;
                       allRan = endedWell(other) && allRan;
                   });
    }
    scratch.deleteRecursively();
    if (!allRan)
        state.SkipWithError("a batch failed");
    state.counters["jobs2_vs_jobs1"] = clock.ratio(1, 0);
    state.counters["two_processes_vs_jobs1"] = clock.ratio(2, 0);
    state.counters["jobs1_s"] = clock.total(0) / static_cast<double>(state.iterations());
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(batchJobsScaling)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
