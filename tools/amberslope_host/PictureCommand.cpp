// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// picture: the plug-in's own editor drawn headlessly into a PNG, in process.

#include "CommandLineRefusal.h"
#include "HostCommands.h"
#include "TestSignals.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <iostream>

namespace hesko::hosting
{

int runPicture(const Options& o)
{
    if (const auto why = unwritable(o.output))
        return refuse(*why);
    AmberslopeAudioProcessor processor;
    // As a project that saved it (100 % unless asked): the user's own default neither counts nor changes.
    processor.setEditorZoom(o.zoom);
    if (const auto refused = applySettings(processor, o, [] {}))
        return *refused;
    // With a test signal played through the open panel first, the meters, the drive lamp and the
    // analyser show it, drawn as a display would at 30 frames a second of the signal.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* panel = dynamic_cast<AmberslopeAudioProcessorEditor*>(editor.get());
    if (o.signal.isNotEmpty())
    {
        juce::AudioBuffer<float> input;
        TestSignals::byName(o.signal, o.rate, o.seconds, input);
        processor.setNonRealtime(true);
        processor.setPlayConfigDetails(input.getNumChannels(), input.getNumChannels(), o.rate, o.block);
        processor.prepareToPlay(o.rate, o.block);
        juce::AudioBuffer<float> block(input.getNumChannels(), o.block);
        juce::MidiBuffer midi;
        const int frame = std::max(1, static_cast<int>(o.rate / 30.0));
        for (int start = 0, sinceFrame = 0; start < input.getNumSamples(); start += o.block)
        {
            const int length = std::min(o.block, input.getNumSamples() - start);
            block.setSize(input.getNumChannels(), length, false, false, true);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom(ch, 0, input, ch, start, length);
            processor.processBlock(block, midi);
            if ((sinceFrame += length) >= frame && panel != nullptr)
            {
                sinceFrame = 0;
                panel->refreshMeters();
            }
        }
    }
    if (panel != nullptr)
        panel->refreshMeters();
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    if (!writePng(o.output, image))
        return fail("cannot write " + o.output.getFullPathName());
    std::cout << "Editor picture: " << o.output.getFullPathName() << " (" << image.getWidth() << " x "
              << image.getHeight() << ")\n";
    return 0;
}

} // namespace hesko::hosting
