// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <stdexcept>

namespace hesko::test
{
// Runs `work` on a thread of its own with a stack of `bytes`, as hosts restore and scan on threads with
// a megabyte of stack or less; returns when it is done, calling `meanwhile` (the message loop, when the
// work needs it) until then. A stack overflow there is a crash of the test.
inline void runOnStackOf(std::size_t bytes, const std::function<void()>& work,
                         const std::function<void()>& meanwhile = {})
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    struct Task
    {
        std::function<void()> work;
        std::atomic<bool> done{false};
    } task{work};
    const auto entry = [](void* argument) -> void*
    {
        auto& t = *static_cast<Task*>(argument);
        t.work();
        t.done.store(true);
        return nullptr;
    };
    const int created = pthread_create(&thread, &attributes, entry, &task);
    pthread_attr_destroy(&attributes);
    if (created != 0)
        throw std::runtime_error("cannot start a thread");
    while (meanwhile && !task.done.load())
        meanwhile();
    pthread_join(thread, nullptr);
}

// An XML document with `levels` elements nested one inside the other under a state's root element.
inline std::string nestedDocument(std::size_t levels)
{
    std::string text = "<HeskoParameters stateVersion=\"4\">";
    text.reserve(text.size() + levels * 7 + 20);
    for (std::size_t i = 0; i < levels; ++i)
        text += "<a>";
    for (std::size_t i = 0; i < levels; ++i)
        text += "</a>";
    return text + "</HeskoParameters>";
}
} // namespace hesko::test
