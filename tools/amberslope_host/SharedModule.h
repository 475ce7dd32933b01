// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <string>

namespace hesko::hosting
{
// A plug-in's binary loaded into the process, as a host loads it: a shared object on Linux, a DLL on
// Windows (the one place that knows which). It stays loaded to the end of the process: a plug-in's
// JUCE may leave objects behind that its code still runs at exit.
class SharedModule
{
public:
    // `path` in UTF-8.
    explicit SharedModule(const std::string& path);
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;

    bool loaded() const noexcept { return handle != nullptr; }
    // Why it did not load, as the system says it.
    const std::string& error() const noexcept { return failure; }
    // The exported symbol `name`, or null.
    void* symbol(const char* name) const;

private:
    void* handle = nullptr;
    std::string failure;
};
} // namespace hesko::hosting
