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

// The tool with `arguments`, its output thrown away; whether it ended with status 0.
bool runTool(std::vector<std::string> arguments)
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
    int status = 1;
    return started && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void batchAgainstSingleRenders(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int files = 12;
    const auto scratch = juce::File::createTempFile("amberslope-batch-bench");
    scratch.createDirectory();
    const auto inputs = scratch.getChildFile("in");
    inputs.createDirectory();
    const char* signals[] = {"sweep", "pink", "drums"};
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i)
    {
        juce::AudioBuffer<float> audio;
        hesko::hosting::TestSignals::byName(signals[i % 3], 48000.0, 1.0, audio);
        const auto file = inputs.getChildFile("take" + juce::String(i + 1) + ".wav");
        std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
        const auto writer = hesko::juce_compat::createWavWriter(stream, 48000.0, audio.getNumChannels(), 24);
        if (writer == nullptr || !writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        {
            state.SkipWithError("cannot write the input files");
            return;
        }
        names.push_back(file.getFullPathName().toStdString());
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
} // namespace
