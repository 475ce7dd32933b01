// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "BatchRender.h"
#include "CommandLineRefusal.h"
#include "FileMove.h"

#include "JuceCompat.h"
#include "PlainNumber.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace hesko::hosting
{
namespace
{
using Clock = std::chrono::steady_clock;

// Work the render threads hand to the message thread, done there in the order handed over.
class MessageThreadCalls
{
public:
    // A render thread: `work` done on the message thread, waited for, its result returned.
    template <typename Work> auto call(Work&& work) -> decltype(work())
    {
        std::packaged_task<decltype(work())()> task(std::forward<Work>(work));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

    // Any thread: `work` to be done on the message thread, not waited for.
    void post(std::function<void()> work)
    {
        const std::lock_guard lock(mutex);
        queue.push_back(std::move(work));
    }

    // Message thread: does what is handed over until `finished` (checked before the queue is emptied,
    // so that nothing handed over before it turned true is left), letting JUCE's own messages through
    // whenever there is nothing to do: a hosted plug-in's calls may wait on them.
    template <typename Finished, typename Idle> void serve(Finished&& finished, Idle&& idle)
    {
        for (;;)
        {
            const bool done = finished();
            while (auto next = take())
                next();
            if (done)
                return;
            idle();
            juce_compat::runMessagesFor(1);
        }
    }

private:
    std::function<void()> take()
    {
        const std::lock_guard lock(mutex);
        if (queue.empty())
            return {};
        auto next = std::move(queue.front());
        queue.pop_front();
        return next;
    }

    std::mutex mutex;
    std::deque<std::function<void()>> queue;
};

// One file of the batch and where its render goes.
struct Item
{
    juce::File input;
    juce::File output;
};

// One plug-in instance and the thread that renders through it. The instance is the message thread's
// to set up, prepare and release (while its thread waits), and its thread's to render through.
struct Job
{
    HostedPlugin plugin;
    int channels = 0; // the shape its settings were run in for (0: none yet)
    double rate = 0.0;
    std::optional<int> latency; // as it reported it for that shape
    std::thread thread;
};

juce::String channelsWord(int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String(channels) + " channels";
}

// Writes the render under a name of its own in the output folder, then moves it to its real name, so
// that the real name only ever holds a whole file. Without `overwrite` the move itself refuses to
// replace a file (one made since the run began is kept): `kept` says so. Any thread.
std::optional<juce::String> writeInPlace(const juce::File& target, const juce::AudioBuffer<float>& audio,
                                         double rate, Container container, SampleForm samples, bool overwrite,
                                         bool& kept)
{
    const auto partial = target.getSiblingFile(target.getFileName() + "." +
                                               juce::String(static_cast<int>(getpid())) + ".partial");
    if (const auto unwritten = writeAudioFile(partial, audio, rate, container, samples))
    {
        partial.deleteFile();
        return unwritten;
    }
    const auto move = moveFile(partial, target, overwrite);
    kept = move.keptExisting;
    if (move.moved)
        return std::nullopt;
    partial.deleteFile();
    return kept ? std::nullopt
                : std::optional<juce::String>("cannot write " + target.getFullPathName() + ": " + move.why);
}

// What the run has done, as the message thread keeps it, and the progress line it draws from it on a
// terminal: files done of the total, the file begun last, and how much faster than real time it goes.
class Account
{
public:
    explicit Account(int total) : total(total), onTerminal(isatty(STDERR_FILENO) == 1) {}

    // Message thread, as everything below.
    void begin() { started = Clock::now(); }
    void starting(const juce::File& input)
    {
        current = input.getFileName();
        draw();
    }
    void rendered(const Item& item, double seconds, double peak, Container container, SampleForm samples)
    {
        ++done;
        ++renderedFiles;
        audioSeconds += seconds;
        say(std::cout, "Rendered " + item.output.getFullPathName() + " (" + plainSeconds(seconds) +
                           " s, peak " + juce::String(juce::Decibels::gainToDecibels(peak, -200.0), 2) +
                           " dBFS)");
        if (!samples.isFloat && peak > 1.0)
            say(std::cerr, "amberslope-host: warning: " + item.output.getFullPathName() + " peaks " +
                               juce::String(juce::Decibels::gainToDecibels(peak), 2) +
                               " dB over full scale and clips in the " + juce::String(samples.bits) +
                               "-bit file; " + keepingPeaks(container) +
                               ", or lower --set outputGain by as much");
    }
    void kept(const juce::File& output)
    {
        ++done;
        ++keptFiles;
        say(std::cerr, "amberslope-host: kept " + output.getFullPathName() +
                           " as it is: it exists (--overwrite replaces it)");
    }
    // `why` names the file.
    void failed(const juce::String& why)
    {
        ++done;
        ++failedFiles;
        say(std::cerr, "amberslope-host: not rendered: " + why);
    }
    void warn(const juce::String& what) { say(std::cerr, "amberslope-host: warning: " + what); }

    // Redraws the progress line now and then.
    void tick()
    {
        if (Clock::now() - drawn > std::chrono::milliseconds(100))
            draw();
    }
    void clear()
    {
        if (onTerminal && shown)
            std::cerr << "\r\033[K" << std::flush;
        shown = false;
    }

    // The closing lines, and the exit status: 1 when any file was not rendered.
    int finish(const juce::File& outDir)
    {
        clear();
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        std::cout << "Rendered " << renderedFiles << " of " << total << " file(s) into "
                  << outDir.getFullPathName();
        if (renderedFiles > 0)
            std::cout << " in " << plainNumber(elapsed, 2) << " s (" << juce::String(factor(elapsed), 1)
                      << "x real time)";
        std::cout << "\n" << std::flush;
        if (keptFiles + failedFiles == 0)
            return 0;
        juce::StringArray reasons;
        if (keptFiles > 0)
            reasons.add(juce::String(keptFiles) + " kept as they were");
        if (failedFiles > 0)
            reasons.add(juce::String(failedFiles) + " failed");
        std::cerr << "amberslope-host: " << (keptFiles + failedFiles) << " of " << total
                  << " file(s) not rendered: " << reasons.joinIntoString(", ") << "\n";
        return 1;
    }

private:
    double factor(double elapsed) const { return elapsed > 0.0 ? audioSeconds / elapsed : 0.0; }

    void say(std::ostream& stream, const juce::String& line)
    {
        clear();
        stream << line << "\n" << std::flush;
        draw();
    }

    void draw()
    {
        if (!onTerminal || done >= total)
            return;
        drawn = Clock::now();
        const double elapsed = std::chrono::duration<double>(drawn - started).count();
        std::cerr << "\r\033[K[" << done << "/" << total << "] " << current;
        if (audioSeconds > 0.0)
            std::cerr << "  " << juce::String(factor(elapsed), 1) << "x real time";
        std::cerr << std::flush;
        shown = true;
    }

    const int total;
    const bool onTerminal;
    int done = 0, renderedFiles = 0, keptFiles = 0, failedFiles = 0;
    double audioSeconds = 0.0;
    juce::String current;
    Clock::time_point started = Clock::now(), drawn{};
    bool shown = false;
};

} // namespace

BatchRender::BatchRender(Request r, Load l, Configure c)
    : request(std::move(r)), load(std::move(l)), configure(std::move(c))
{
}

int BatchRender::defaultJobs()
{
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
}

int BatchRender::run()
{
    const auto& outDir = request.outDir;
    if (request.inputs.isEmpty())
        return refuse("batch needs the WAV files to render (or AIFF, FLAC, RF64, W64 or Ogg ones)");
    if (outDir.existsAsFile())
        return refuse("--out-dir: " + outDir.getFullPathName() + " is a file, not a folder");
    if (!outDir.isDirectory() && !outDir.getParentDirectory().isDirectory())
        return refuse("--out-dir: no folder " + outDir.getParentDirectory().getFullPathName() + " to make " +
                      outDir.getFileName() + " in (none is created)");

    // Each output is named as its input (with the extension of the format asked for, if one is): two
    // inputs of one output name would overwrite each other, and an input in the output folder would be
    // overwritten by its own render.
    std::vector<Item> items;
    std::map<juce::String, juce::File> byName;
    for (const auto& input : request.inputs)
    {
        const auto name = request.written.container
                              ? input.getFileNameWithoutExtension() + extensionOf(*request.written.container)
                              : input.getFileName();
        const auto output = outDir.getChildFile(name);
        if (const auto [earlier, isNew] = byName.emplace(name, input); !isNew)
            return refuse(earlier->second == input
                              ? input.getFullPathName() + " is given twice"
                              : earlier->second.getFullPathName() + " and " + input.getFullPathName() +
                                    " would both be written to " + output.getFullPathName() +
                                    ": render them into different folders");
        std::error_code unknown;
        if (input.getFullPathName() == output.getFullPathName() ||
            std::filesystem::equivalent(input.getFullPathName().toStdString(),
                                        output.getFullPathName().toStdString(), unknown))
            return refuse(input.getFullPathName() +
                          " would be written over by its own render: give another --out-dir");
        items.push_back({input, output});
    }

    // The first instance, set up as the first file needs it, hears the settings: a refusal stops the
    // run before anything is rendered or made.
    std::vector<std::unique_ptr<Job>> jobs;
    jobs.push_back(std::make_unique<Job>());
    if (const auto failed = load(jobs[0]->plugin))
        return *failed;
    auto& first = *jobs[0]->plugin.instance;
    auto [channels, rate] = audioShape(items.front().input).value_or(std::pair{2, 48000.0});
    if (!takesChannels(first, channels))
        channels = 2;
    if (const auto refused = configure(first, channels, rate))
        return *refused;
    jobs[0]->channels = channels;
    jobs[0]->rate = rate;
    // Every other instance starts as this one now is: its state holds the settings as they were run in
    // for this shape of file, and the analog noise's seed, which a fresh instance takes from how many
    // came before it in the process (the first is the one a render of one file loads). Running the
    // settings in again would keep the message thread, which every instance needs to be prepared, for
    // tens of milliseconds per instance.
    juce::MemoryBlock configuredState;
    first.getStateInformation(configuredState);

    Account account(static_cast<int>(items.size()));
    std::vector<Item> work;
    for (const auto& item : items)
        if (!request.overwrite && item.output.exists())
            account.kept(item.output);
        else
            work.push_back(item);
    if (!work.empty() && !outDir.isDirectory() && !outDir.createDirectory())
        return refuse("--out-dir: cannot make the folder " + outDir.getFullPathName());
    // A folder that takes no files fails every render: said once, before any is rendered.
    if (!work.empty() && access(outDir.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return refuse("--out-dir: cannot write into " + outDir.getFullPathName() + ": " +
                      juce::String(std::strerror(errno)));

    const auto wanted = request.jobs > 0 ? request.jobs : defaultJobs();
    while (static_cast<int>(jobs.size()) < std::min(wanted, static_cast<int>(work.size())))
    {
        auto job = std::make_unique<Job>();
        if (const auto failed = load(job->plugin))
            return *failed;
        job->plugin.instance->setStateInformation(configuredState.getData(),
                                                  static_cast<int>(configuredState.getSize()));
        job->channels = channels;
        job->rate = rate;
        jobs.push_back(std::move(job));
    }

    MessageThreadCalls calls;
    // The latency each shape of file (channels, rate) was reported with, heard once for the batch:
    // every instance runs the same plug-in with the same settings, and hearing it is a wait on the
    // message thread that the instances would otherwise take in turn. The message thread's alone.
    std::map<std::pair<int, double>, int> latencies;
    std::atomic<std::size_t> next{0};
    std::atomic<int> running{0};
    std::atomic<bool> stopping{false};
    std::optional<int> refusal;
    const auto formatName = first.getPluginDescription().pluginFormatName;

    const auto renderFiles = [&](Job& job)
    {
        auto& plugin = *job.plugin.instance;
        for (std::size_t index = next++; index < work.size() && !stopping; index = next++)
        {
            const auto& item = work[index];
            calls.post([&account, &item] { account.starting(item.input); });
            try
            {
                AudioInput input;
                auto notRendered = readAudioFile(item.input, input);
                const auto container =
                    request.written.container ? request.written.container : input.container;
                if (!notRendered && !container)
                    notRendered = item.input.getFullPathName() + " is " + input.formatName +
                                  ", which batch does not write back: give --out-format wav, flac or aiff";
                if (!notRendered)
                    if (const auto why = refusedSamples(*container, request.written))
                        notRendered = item.input.getFullPathName() + ": " + *why;
                if (notRendered)
                {
                    calls.post([&account, notRendered] { account.failed(*notRendered); });
                    continue;
                }
                if (input.shortfall.isNotEmpty())
                    calls.post([&account, shortfall = input.shortfall] { account.warn(shortfall); });
                const auto samples = samplesFor(*container, request.written, input.samples);
                const auto& audio = input.audio;
                const double fileRate = input.rate;
                const int fileChannels = audio.getNumChannels();
                // As a render of this file alone would be set up; the settings run in again only for a
                // file of other channels or another rate. Preparing starts the plug-in afresh, so that
                // nothing of the file before reaches this one.
                const auto refused = calls.call(
                    [&]() -> std::optional<juce::String>
                    {
                        if (stopping)
                            return juce::String("the run was stopped");
                        if (fileChannels != job.channels || fileRate != job.rate)
                        {
                            if (!takesChannels(plugin, fileChannels))
                                return item.input.getFullPathName() + " is " + channelsWord(fileChannels) +
                                       ", which the " + formatName + " plug-in does not take";
                            account.clear();
                            if (const auto status = configure(plugin, fileChannels, fileRate))
                            {
                                stopping = true;
                                refusal = status;
                                return juce::String("its settings were refused");
                            }
                            job.channels = fileChannels;
                            job.rate = fileRate;
                            job.latency.reset();
                        }
                        const auto shape = std::pair{fileChannels, fileRate};
                        if (const auto heard = latencies.find(shape);
                            !job.latency && heard != latencies.end())
                            job.latency = heard->second;
                        job.latency =
                            prepareForRender(plugin, fileChannels, fileRate, request.block, job.latency);
                        latencies.emplace(shape, *job.latency);
                        return std::nullopt;
                    });
                if (refused)
                {
                    if (!stopping)
                        calls.post([&account, why = *refused] { account.failed(why); });
                    continue;
                }
                const auto result = renderPrepared(plugin, audio, fileRate, request.block, *job.latency);
                calls.call([&plugin] { plugin.releaseResources(); });
                bool kept = false;
                const auto unwritten = writeInPlace(item.output, result.output, fileRate, *container, samples,
                                                    request.overwrite, kept);
                const double seconds = audio.getNumSamples() / fileRate;
                calls.post(
                    [&, unwritten, kept, seconds, peak = result.peak, container = *container, samples]
                    {
                        if (unwritten)
                            account.failed(*unwritten);
                        else if (kept)
                            account.kept(item.output);
                        else
                            account.rendered(item, seconds, peak, container, samples);
                    });
            }
            catch (const std::exception& e)
            {
                calls.post([&account, &item, why = juce::String(e.what())]
                           { account.failed("cannot render " + item.input.getFullPathName() + ": " + why); });
            }
        }
        --running;
    };

    account.begin();
    running = static_cast<int>(jobs.size());
    for (auto& job : jobs)
        if (!work.empty())
            job->thread = std::thread(renderFiles, std::ref(*job));
        else
            --running;
    calls.serve([&running] { return running == 0; }, [&account] { account.tick(); });
    for (auto& job : jobs)
        if (job->thread.joinable())
            job->thread.join();
    if (refusal)
    {
        account.clear();
        return *refusal;
    }
    return account.finish(outDir);
}

} // namespace hesko::hosting
