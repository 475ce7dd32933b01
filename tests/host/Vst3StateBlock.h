// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

// Our state block inside what a VST3 host saves of the plug-in, and the same block put back.
namespace hesko::test
{
// The host's saved block and our state block inside it (the component's state, base64 in the host's
// XML, holds the framework's "VC2!" block with the wrapper's own data around it).
struct HostState
{
    std::unique_ptr<juce::XmlElement> xml;
    juce::MemoryBlock component;
    int ourStart = -1, ourSize = 0;
};

inline HostState hostState(juce::AudioPluginInstance& plugin)
{
    HostState state;
    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);
    state.xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    auto* element = state.xml == nullptr ? nullptr : state.xml->getChildByName("IComponent");
    if (element == nullptr || !state.component.fromBase64Encoding(element->getAllSubText()))
        return state;
    const auto* bytes = static_cast<const char*>(state.component.getData());
    for (int i = 0; i + 8 < static_cast<int>(state.component.getSize()); ++i)
        if (std::memcmp(bytes + i, "VC2!", 4) == 0)
        {
            std::int32_t length = 0;
            std::memcpy(&length, bytes + i + 4, 4);
            state.ourStart = i;
            state.ourSize = 8 + length + 1;
            break;
        }
    return state;
}

// Our state block `ours`, restored through the host as a project it saved would be.
inline void restoreThroughTheHost(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& ours)
{
    auto state = hostState(plugin);
    ASSERT_GE(state.ourStart, 0);
    juce::MemoryBlock component;
    component.append(state.component.getData(), static_cast<std::size_t>(state.ourStart));
    component.append(ours.getData(), ours.getSize());
    const auto after = static_cast<std::size_t>(state.ourStart + state.ourSize);
    component.append(static_cast<const char*>(state.component.getData()) + after,
                     state.component.getSize() - after);
    auto* element = state.xml->getChildByName("IComponent");
    element->deleteAllTextElements();
    element->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*state.xml, block);
    plugin.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Our state block as the plug-in saves it through the host.
inline juce::MemoryBlock ourStateOf(juce::AudioPluginInstance& plugin)
{
    const auto state = hostState(plugin);
    EXPECT_GE(state.ourStart, 0);
    return state.ourStart < 0
               ? juce::MemoryBlock()
               : juce::MemoryBlock(static_cast<const char*>(state.component.getData()) + state.ourStart,
                                   static_cast<std::size_t>(state.ourSize));
}

} // namespace hesko::test
