// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "SharedModule.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hesko::hosting
{
#if defined(_WIN32)
// The UTF-8 path is converted in two calls: the first, with -1 for a terminated source, returns
// the length including the terminator, and the second fills the string. If conversion fails, a
// one-character empty string is kept so that LoadLibraryW still gets a valid string and fails with
// a system message.
SharedModule::SharedModule(const std::string& path)
{
    // The path as Windows takes it: UTF-16.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    handle = LoadLibraryW(wide.c_str());
    if (handle == nullptr)
    {
        char* text = nullptr;
        const auto code = GetLastError();
        // The system allocates the text; when it cannot, the numeric code is reported instead.
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
        failure = "LoadLibrary: " + (text != nullptr ? std::string(text) : "error " + std::to_string(code));
        LocalFree(text);
        // System messages end in a line break, which is stripped so the text fits inside a longer
        // message.
        while (!failure.empty() && (failure.back() == '\n' || failure.back() == '\r'))
            failure.pop_back();
    }
}

void* SharedModule::symbol(const char* name) const
{
    return handle != nullptr ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name))
                             : nullptr;
}
#else
SharedModule::SharedModule(const std::string& path)
{
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call; RTLD_LOCAL keeps the plug-in's symbols out of the process's global lookup.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* text = dlerror();
        failure = std::string("dlopen: ") + (text != nullptr ? text : "unknown error");
    }
}

void* SharedModule::symbol(const char* name) const
{
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}
#endif
} // namespace hesko::hosting
