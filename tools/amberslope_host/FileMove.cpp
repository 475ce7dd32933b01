// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "FileMove.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace hesko::hosting
{
#if JUCE_WINDOWS
FileMove moveFile(const juce::File& from, const juce::File& to, bool replace)
{
    FileMove result;
    const auto source = from.getFullPathName();
    const auto target = to.getFullPathName();
    result.moved = MoveFileExW(source.toWideCharPointer(), target.toWideCharPointer(),
                               replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
    if (result.moved)
        return result;
    const auto error = GetLastError();
    // A kept target counts only without `replace` and only for the two "already exists" errors;
    // any other failure gets the system's reason instead.
    result.keptExisting = !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS);
    if (!result.keptExisting)
    {
        wchar_t* text = nullptr;
        // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text and store its address in
        // `text`, which LocalFree releases afterwards; if no text comes back, the reason falls
        // back to "error" and the number.
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        result.why = text != nullptr ? juce::String(text).trim() : "error " + juce::String(error);
        LocalFree(text);
    }
    return result;
}
#else
FileMove moveFile(const juce::File& from, const juce::File& to, bool replace)
{
    FileMove result;
    const auto source = from.getFullPathName().toStdString();
    const auto target = to.getFullPathName().toStdString();
    int moved = -1;
    if (replace)
        moved = std::rename(source.c_str(), target.c_str());
    else
    {
        // Without `replace`, renameat2 with RENAME_NOREPLACE makes the move itself fail with
        // EEXIST when `to` exists.
        moved = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        // A file system that cannot refuse in the move itself: checked just before it.
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS))
        {
            // Preset so that an existing `to` reads as kept; if the fallback rename runs and
            // fails, it sets errno itself.
            errno = EEXIST;
            moved = to.exists() ? -1 : std::rename(source.c_str(), target.c_str());
        }
        result.keptExisting = moved != 0 && errno == EEXIST;
    }
    result.moved = moved == 0;
    // The reason comes from errno as the last call left it.
    if (!result.moved && !result.keptExisting)
        result.why = std::strerror(errno);
    return result;
}
#endif
} // namespace hesko::hosting
