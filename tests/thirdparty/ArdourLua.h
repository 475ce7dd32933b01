// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Ardour's headless Lua session tool as the tests run it: one process a script, bounded in time, with
// Ardour's settings and caches in a scratch folder, and what the script found out in a results file.
#pragma once

#include "ChildProgram.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace hesko::test::ardour
{

// Ardour's Lua session tool, found the way a shell finds it; empty when it is not installed.
inline std::string luaTool()
{
    const char* path = std::getenv("PATH");
    for (const char* name : {"ardour7-lua", "ardour8-lua", "ardour9-lua"})
        for (const auto& directory : juce::StringArray::fromTokens(path != nullptr ? path : "", ":", ""))
        {
            if (!juce::File::isAbsolutePath(directory))
                continue;
            const auto candidate = juce::File(directory).getChildFile(name).getFullPathName().toStdString();
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    return {};
}

// The name Ardour files its settings and caches under ("ardour7"), from the tool's name.
inline std::string configName(const std::string& tool)
{
    return juce::File(tool).getFileName().upToLastOccurrenceOf("-lua", false, false).toStdString();
}

inline std::string luaString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// What every script starts with: a results file written a line at a time (Ardour's own output is
// buffered and lost if the process has to be killed), `note` writing one tab-separated line.
inline const char* luaResults = R"lua(
local results = assert(io.open(RESULTS, "w"))
local function note(...)
  results:write(table.concat({...}, "\t"), "\n")
  results:flush()
end
)lua";

// The home an Ardour process of the tests sees, in the scratch folder.
inline juce::File scratchHome(const juce::File& scratch)
{
    return scratch.getChildFile("home");
}

// Ardour 7.3's AVX-512 buffer routines (mix, copy, gain), which it picks whenever the processor has
// AVX-512, align their pointers 8 or 4 samples at a time however few samples are left, and so store up to
// 7 samples past the end of a buffer. An export's buffer per channel is exactly one cycle long: about one
// export in five writes over the next heap block and glibc aborts (free(): invalid next size), whatever
// the plug-in, or with none (fixed in Ardour 8.5). On such a processor Ardour is told the features it
// would find without AVX-512, as Ardour's own flags, so that it plays through its AVX and FMA routines,
// which stay inside their buffers. Empty elsewhere.
inline std::vector<std::string> ardourFpuOverride()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0 || (b & (1u << 16)) == 0) // AVX512F
        return {};
    __get_cpuid(1, &a, &b, &c, &d);
    unsigned flags = 0x1 | 0x2 | 0x4 | 0x8; // flush to zero, denormals are zero, SSE, SSE2
    if (__builtin_cpu_supports("avx"))      // with the system's support, as Ardour checks it
        flags |= 0x10;
    if ((c & (1u << 12)) != 0) // FMA
        flags |= 0x40;
    return {"ARDOUR_FPU_FLAGS=" + std::to_string(flags)};
#else
    return {};
#endif
}

// Only our build's LV2 folder on the path, and Ardour's settings and caches in the scratch folder:
// nothing is installed and the user's Ardour setup is neither read nor written.
inline std::vector<std::string> scratchEnvironment(const juce::File& scratch)
{
    const auto home = scratchHome(scratch);
    home.createDirectory();
    const auto under = [&home](const char* sub)
    { return home.getChildFile(sub).getFullPathName().toStdString(); };
    std::vector<std::string> environment{
        "LV2_PATH=" + juce::File(AMBERSLOPE_LV2_BUNDLE).getParentDirectory().getFullPathName().toStdString(),
        "HOME=" + home.getFullPathName().toStdString(), "XDG_CONFIG_HOME=" + under(".config"),
        "XDG_CACHE_HOME=" + under(".cache"), "XDG_DATA_HOME=" + under(".local/share")};
    for (auto& setting : ardourFpuOverride())
        environment.push_back(std::move(setting));
    return environment;
}

// Runs a program in the scratch environment (and `more` of it) until it exits or `limit` passes (then
// it is stopped); true if it exited by itself.
inline bool runBounded(const std::vector<std::string>& arguments, const juce::File& scratch,
                       const juce::File& logFile, std::chrono::seconds limit,
                       const std::vector<std::string>& more = {})
{
    auto environment = scratchEnvironment(scratch);
    environment.insert(environment.end(), more.begin(), more.end());
    ChildProgram program(arguments, logFile.getFullPathName().toStdString(), environment);
    if (!program.started())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (program.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !program.running();
}

// The last part of a log, for failure messages.
inline std::string logTail(const juce::File& logFile)
{
    const auto log = logFile.loadFileAsString();
    return log.substring(juce::jmax(0, log.length() - 4000)).toStdString();
}

// One Ardour process running one script, bounded in time.
struct LuaRun
{
    bool exited = false;
    juce::StringArray lines; // the results file
    std::string log;         // Ardour's own output, for failure messages
};

// `script` runs after luaResults, with RESULTS naming the results file.
inline LuaRun runLua(const std::string& tool, const juce::File& scratch, const std::string& name,
                     const std::string& script, std::chrono::seconds limit)
{
    const auto scriptFile = scratch.getChildFile(name + ".lua");
    const auto resultsFile = scratch.getChildFile(name + ".results");
    const auto logFile = scratch.getChildFile(name + ".log");
    resultsFile.deleteFile();
    scriptFile.replaceWithText("local RESULTS = " + luaString(resultsFile.getFullPathName().toStdString()) +
                               "\n" + luaResults + script);
    LuaRun run;
    run.exited = runBounded({tool, scriptFile.getFullPathName().toStdString()}, scratch, logFile, limit);
    run.lines = juce::StringArray::fromLines(resultsFile.loadFileAsString().trim());
    run.log = logTail(logFile);
    return run;
}

inline bool reached(const LuaRun& run, const juce::String& step)
{
    for (const auto& line : run.lines)
        if (line.startsWith("STEP\t" + step))
            return true;
    return false;
}

// The fields of the first line the script noted under `key`, the key left off; empty if none.
inline juce::StringArray noted(const LuaRun& run, const juce::String& key)
{
    for (const auto& line : run.lines)
    {
        auto fields = juce::StringArray::fromTokens(line, "\t", "");
        if (fields.size() > 0 && fields[0] == key)
        {
            fields.remove(0);
            return fields;
        }
    }
    return {};
}

inline juce::String failures(const LuaRun& run)
{
    juce::StringArray found;
    for (const auto& line : run.lines)
        if (line.startsWith("FAIL\t"))
            found.add(line.fromFirstOccurrenceOf("\t", false, false));
    return found.joinIntoString("; ");
}

} // namespace hesko::test::ardour
