// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hesko::hosting
{
// A CLAP plug-in as JUCE's hosting hands out VST3 and LV2 plug-ins: an AudioPluginInstance whose calls
// become CLAP's (through ClapHost), so that the host tool renders, describes and sets it as it does the
// others. One thread calls it all, as the host tool does: the main thread, and the audio thread inside
// processBlock. A parameter set between blocks reaches the plug-in at the next block's start (or by a
// flush while it is not active); the plug-in's programs are not listed (CLAP has none: its presets are
// files a preset browser indexes).
class ClapPluginInstance final : public juce::AudioPluginInstance
{
public:
    // The first plug-in of the .clap file at `path`, or null with `error` set.
    static std::unique_ptr<ClapPluginInstance> load(const juce::File& path, juce::String& error);
    ~ClapPluginInstance() override;

    void fillInPluginDescription(juce::PluginDescription& description) const override;
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& data) override;
    void setStateInformation(const void* data, int size) override;

private:
    struct Impl;
    explicit ClapPluginInstance(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};
} // namespace hesko::hosting
