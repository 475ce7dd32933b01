// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#if defined(_WIN32)
#include <windows.h>
// libsndfile's wide-character open, declared only for Windows and only when asked for.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <shellapi.h>
#endif

#include "SystemNames.h"

namespace hesko::hosting
{
#if defined(_WIN32)
std::vector<std::string> commandLineWords(int, char*[])
{
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return words;
    for (int i = 1; i < count; ++i)
        words.push_back(juce::String(wide[i]).toStdString());
    LocalFree(wide);
    return words;
}

SNDFILE* openSoundFile(const juce::File& file, int mode, SF_INFO& info)
{
    return sf_wchar_open(file.getFullPathName().toWideCharPointer(), mode, &info);
}
#else
std::vector<std::string> commandLineWords(int argc, char* argv[])
{
    return {argv + 1, argv + argc};
}

SNDFILE* openSoundFile(const juce::File& file, int mode, SF_INFO& info)
{
    return sf_open(file.getFullPathName().toRawUTF8(), mode, &info);
}
#endif
} // namespace hesko::hosting
