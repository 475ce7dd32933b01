// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "lv2/Lv2Processing.h"

#include "JuceCompat.h"
#include "plugin/OwnedTimer.h"
#include "plugin/PluginProcessor.h"
#include "state/ParameterIds.h"
#include "state/ParameterMapping.h"
#include "ui/ResponseModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

// The plug-in's processor, as every format makes it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace hesko::lv2
{
namespace
{
// The relay's turn: each host value reaches the listeners within this, and the panel follows on its own
// timer anyway.
constexpr int relayMilliseconds = 20;

// The instance relaying host values on this thread: its listener hears those moves too, and they are
// not the plug-in's own to report back to the host.
thread_local const void* relaying = nullptr;

#if JUCE_LINUX || JUCE_BSD
// JUCE's message thread while no panel is open: a thread of the plug-in's own, shared by its instances
// (JUCE has one message thread per process), running JUCE's messages and timers. It sleeps until one
// comes; stopping it posts one.
class PluginMessageThread
{
public:
    PluginMessageThread() { start(); }
    ~PluginMessageThread() { stop(); }
    PluginMessageThread(const PluginMessageThread&) = delete;
    PluginMessageThread& operator=(const PluginMessageThread&) = delete;

    void start()
    {
        if (thread.joinable())
            return;
        stopping.store(false);
        std::promise<void> started;
        auto ready = started.get_future();
        thread = std::thread(
            [this, &started]
            {
                juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
                started.set_value();
                while (!stopping.load(std::memory_order_acquire))
                    juce_compat::waitForMessage();
            });
        ready.wait();
    }

    void stop()
    {
        if (!thread.joinable())
            return;
        stopping.store(true, std::memory_order_release);
        juce::MessageManager::callAsync([] {}); // wakes the thread to see it
        thread.join();
    }

private:
    std::thread thread;
    std::atomic<bool> stopping{false};
};

// While any panel is open, the host's UI thread is JUCE's message thread, driven by the host's idle
// calls: the plug-in's own thread rests, so that the panel's windows live on the thread the host
// handles them on.
class PanelMessageLoop
{
public:
    PanelMessageLoop()
    {
        ownThread->stop();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    ~PanelMessageLoop() { ownThread->start(); }

    void runWaiting()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        // A message that posts another must not hold the host's thread.
        for (int i = 0; i < 1024 && juce_compat::dispatchWaitingMessage(); ++i)
        {
        }
    }

private:
    juce::SharedResourcePointer<PluginMessageThread> ownThread;
};
#endif

class JuceLv2Processing final : public Lv2Processing, private juce::AudioProcessorListener
{
public:
    JuceLv2Processing(std::unique_ptr<AmberslopeAudioProcessor> made, HeldValues& heldIn, double rate,
                      std::uint32_t maxBlock)
        : processor(std::move(made)), held(heldIn)
    {
        const auto& all = processor->getParameters();
        for (std::size_t p = 0; p < parameterPortCount; ++p)
            for (int index = 0; index < all.size(); ++index)
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(all[index]);
                    ranged != nullptr && ranged->paramID == parameter_ids::all[p] &&
                    static_cast<std::size_t>(index) < hostOrder.size())
                {
                    parameters[p] = ranged;
                    hostOrder[static_cast<std::size_t>(index)] = p;
                }
        processor->enableAllBuses();
        processor->setRateAndBufferSizeDetails(rate, static_cast<int>(maxBlock));
        processor->prepareToPlay(rate, static_cast<int>(maxBlock));
        const int channels =
            std::max(processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        scratch.setSize(channels, static_cast<int>(maxBlock));
        processor->addListener(this);
        relay.start(relayMilliseconds);
    }

    ~JuceLv2Processing() override
    {
        relay.stop();
        processor->removeListener(this);
        processor->releaseResources();
    }

    bool complete() const
    {
        return std::find(parameters.begin(), parameters.end(), nullptr) == parameters.end();
    }

    AmberslopeAudioProcessor& getProcessor() noexcept { return *processor; }

    void takeFromHost(std::size_t parameter, float value) noexcept override
    {
        static_assert(parameterPortCount <= 64, "a bit per parameter");
        if (parameter >= parameterPortCount)
            return;
        auto* target = parameters[parameter];
        const float normalised = target->convertTo0to1(value);
        if (target->getValue() == normalised)
            return;
        target->setValue(normalised);
        toRelay.fetch_or(std::uint64_t{1} << parameter, std::memory_order_release);
    }

    void setPlaying(bool enabledIn, bool offline) noexcept override
    {
        enabled = enabledIn;
        if (offline != processor->isNonRealtime())
            processor->setNonRealtime(offline);
    }

    void process(const float* const* inputs, float* const* outputs, std::uint32_t frames) noexcept override
    {
        const int n = static_cast<int>(
            std::min<std::uint32_t>(frames, static_cast<std::uint32_t>(scratch.getNumSamples())));
        const int ins = processor->getTotalNumInputChannels();
        for (int ch = 0; ch < scratch.getNumChannels(); ++ch)
        {
            if (ch < ins && inputs[ch] != nullptr)
                scratch.copyFrom(ch, 0, inputs[ch], n);
            else
                scratch.clear(ch, 0, n);
        }
        // A view of the first n frames: the channels' pointers, held in the buffer itself.
        juce::AudioBuffer<float> block(scratch.getArrayOfWritePointers(), scratch.getNumChannels(), n);
        if (enabled)
            processor->processBlock(block, noMidi);
        else
            processor->processBlockBypassed(block, noMidi);
        for (int ch = 0; ch < processor->getTotalNumOutputChannels(); ++ch)
            if (outputs[ch] != nullptr)
                std::copy_n(block.getReadPointer(ch), n, outputs[ch]);
    }

    std::uint32_t latency() const noexcept override
    {
        return static_cast<std::uint32_t>(std::max(0, processor->getLatencySamples()));
    }

    bool takeStateChanged() noexcept override
    {
        return stateChanged.exchange(false, std::memory_order_acq_rel);
    }

    bool takeResponseMoved() noexcept override
    {
        // The parameters' values themselves (atomics): any move, the host's, the panel's or a state's.
        std::uint64_t sum = 0;
        for (auto* parameter : parameters)
        {
            const float value = parameter->getValue();
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            sum = sum * 1099511628211ull + bits;
        }
        const bool moved = sum != lastResponseStamp;
        lastResponseStamp = sum;
        return moved;
    }

    void relayHostValues() override
    {
        // A save waits for a relay under way on another thread: it must see every value relayed.
        const std::lock_guard relayingNow(relayLock);
        auto pending = toRelay.exchange(0, std::memory_order_acq_rel);
        if (pending == 0)
            return;
        const auto* previous = relaying;
        relaying = this;
        for (std::size_t p = 0; pending != 0; ++p, pending >>= 1)
            if ((pending & 1) != 0)
                parameters[p]->sendValueChangedMessageToListeners(parameters[p]->getValue());
        relaying = previous;
    }

    std::string saveState() override
    {
        relayHostValues(); // the state's tree holds what the host set
        juce::MemoryBlock block;
        processor->getStateInformation(block);
        // JUCE's own base-64 form ("size.text"), as every session saved so far holds it.
        return block.toBase64Encoding().toStdString();
    }

    bool restoreState(std::string_view text) override
    {
        // What the host set is in the parameters' tree first, or the restore could take a value it holds
        // for one the tree has not heard of and leave the host's in place.
        relayHostValues();
        juce::MemoryBlock block;
        if (!block.fromBase64Encoding(juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))))
            return false;
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        return true;
    }

    bool selectProgram(int program) override
    {
        if (program < 0 || program >= processor->getNumPrograms())
            return false;
        relayHostValues();
        processor->setCurrentProgram(program);
        return true;
    }

    void drawResponse(std::uint32_t* pixels, int width, int height, int stride) override;

private:
    // The plug-in's own moves (its panel, a program, a restored state), on the thread that made them.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalised) override
    {
        if (relaying == this || index < 0 || static_cast<std::size_t>(index) >= hostOrder.size())
            return;
        const auto p = hostOrder[static_cast<std::size_t>(index)];
        if (p < parameterPortCount)
            held.reportedByPlugin(p, parameters[p]->convertFrom0to1(normalised));
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            stateChanged.store(true, std::memory_order_release);
    }

    std::unique_ptr<AmberslopeAudioProcessor> processor;
    HeldValues& held;
    std::array<juce::RangedAudioParameter*, parameterPortCount> parameters{};
    std::array<std::size_t, parameterPortCount> hostOrder = []
    {
        std::array<std::size_t, parameterPortCount> none{};
        none.fill(parameterPortCount);
        return none;
    }();
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer noMidi;
    bool enabled = true;                 // audio thread
    std::uint64_t lastResponseStamp = 0; // audio thread
    std::atomic<std::uint64_t> toRelay{0};
    std::mutex relayLock; // never taken on the audio thread
    std::atomic<bool> stateChanged{false};
    OwnedTimer relay{[this] { relayHostValues(); }};

    // The host's drawing thread: the small picture's response, compiled when the setting changed; made
    // at the first picture, so that an instance no host draws carries none.
    std::mutex drawing;
    std::unique_ptr<ResponseModel> response;
};

// The small picture: the level from 20 Hz to 20 kHz on ±20 dB, a line at 0 dB and at each decade, the
// first setting's curve in the panel's amber and the second's, where it is heard and differs, in blue.
void JuceLv2Processing::drawResponse(std::uint32_t* pixels, int width, int height, int stride)
{
    const std::lock_guard one(drawing);
    if (response == nullptr)
        response =
            std::make_unique<ResponseModel>([this] { return processor->requestedEqualizer(); },
                                            [this]() -> std::optional<dsp::ProgramEqParameters>
                                            {
                                                const auto setting =
                                                    mapParameters(processor->getCurrentSetting());
                                                if (setting.stereoMode == control_profile::StereoMode::stereo)
                                                    return std::nullopt;
                                                return setting.secondEqualizer;
                                            });
    response->refresh();
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff1d1a16));
        const auto w = static_cast<float>(width), h = static_cast<float>(height);
        constexpr double lowest = 20.0, highest = 20000.0, rangeDb = 20.0;
        const auto xOf = [&](double hz)
        { return static_cast<float>(std::log(hz / lowest) / std::log(highest / lowest)) * (w - 1.0f); };
        const auto yOf = [&](double db)
        {
            const double clamped = std::clamp(db, -rangeDb, rangeDb);
            return static_cast<float>((0.5 - clamped / (2.0 * rangeDb)) * (h - 1.0));
        };
        g.setColour(juce::Colour(0x33ffffff));
        for (const double decade : {100.0, 1000.0, 10000.0})
            g.drawVerticalLine(static_cast<int>(xOf(decade)), 0.0f, h);
        g.setColour(juce::Colour(0x55ffffff));
        g.drawHorizontalLine(static_cast<int>(yOf(0.0)), 0.0f, w);
        if (response->hasResponse()) // else nothing compiled yet: the grid alone
        {
            const std::size_t curves = response->showsSecond() ? 2 : 1;
            for (std::size_t c = curves; c-- > 0;)
            {
                juce::Path curve;
                for (int x = 0; x < width; ++x)
                {
                    const double hz = lowest * std::pow(highest / lowest, x / std::max(1.0, w - 1.0));
                    const auto y = yOf(response->levelDb(c, hz));
                    if (x == 0)
                        curve.startNewSubPath(0.0f, y);
                    else
                        curve.lineTo(static_cast<float>(x), y);
                }
                g.setColour(c == 0 ? juce::Colour(0xffe8a33d) : juce::Colour(0xff7fb6e0));
                g.strokePath(curve, juce::PathStrokeType(std::max(1.0f, h / 40.0f)));
            }
        }
    }
    const juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
        std::memcpy(reinterpret_cast<std::uint8_t*>(pixels) + static_cast<std::size_t>(y) * stride,
                    bitmap.getLinePointer(y), static_cast<std::size_t>(width) * 4u);
}

// The processor and what it needs around it: JUCE, and its message thread.
class Lv2Instance final : public Lv2Processing
{
public:
    Lv2Instance(double rate, std::uint32_t maxBlock, HeldValues& held)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
        std::unique_ptr<juce::AudioProcessor> made(createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        auto* ours = dynamic_cast<AmberslopeAudioProcessor*>(made.get());
        if (ours == nullptr)
            return;
        made.release();
        playing = std::make_unique<JuceLv2Processing>(std::unique_ptr<AmberslopeAudioProcessor>(ours), held,
                                                      rate, maxBlock);
        if (!playing->complete())
            playing.reset();
    }

    bool made() const noexcept { return playing != nullptr; }
    AmberslopeAudioProcessor& getProcessor() noexcept { return playing->getProcessor(); }

    void takeFromHost(std::size_t parameter, float value) noexcept override
    {
        playing->takeFromHost(parameter, value);
    }
    void setPlaying(bool enabled, bool offline) noexcept override { playing->setPlaying(enabled, offline); }
    void process(const float* const* inputs, float* const* outputs, std::uint32_t frames) noexcept override
    {
        playing->process(inputs, outputs, frames);
    }
    std::uint32_t latency() const noexcept override { return playing->latency(); }
    bool takeStateChanged() noexcept override { return playing->takeStateChanged(); }
    bool takeResponseMoved() noexcept override { return playing->takeResponseMoved(); }
    void relayHostValues() override { playing->relayHostValues(); }
    std::string saveState() override { return playing->saveState(); }
    bool restoreState(std::string_view text) override { return playing->restoreState(text); }
    bool selectProgram(int program) override { return playing->selectProgram(program); }
    void drawResponse(std::uint32_t* pixels, int width, int height, int stride) override
    {
        playing->drawResponse(pixels, width, height, stride);
    }

private:
    juce::ScopedJuceInitialiser_GUI library;
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<PluginMessageThread> messageThread;
#endif
    std::unique_ptr<JuceLv2Processing> playing; // ends before JUCE's thread and JUCE itself
};

// The panel in the host's window: JUCE's editor inside a component of ours that the host's window
// parents, sized to it.
class PanelWindow final : public juce::Component, private juce::ComponentListener
{
public:
    PanelWindow(AmberslopeAudioProcessor& processorIn, void* parent, std::optional<float> scaleIn,
                std::function<void(int, int)> resizeIn)
        : processor(processorIn), hostScale(scaleIn), askResize(std::move(resizeIn))
    {
        editor.reset(processor.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        setOpaque(true);
        addAndMakeVisible(*editor);
        editor->setScaleFactor(hostScale.value_or(1.0f));
        fitEditor();
        editor->addComponentListener(this);
        setVisible(false);
        addToDesktop(0, parent);
        setVisible(true);
        tellHostSize();
    }

    ~PanelWindow() override
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener(this);
            processor.editorBeingDeleted(editor.get());
            editor.reset();
        }
        removeFromDesktop();
    }

    bool opened() const noexcept { return editor != nullptr && getPeer() != nullptr; }

    void hostResized(int width, int height)
    {
        const juce::ScopedValueSetter<bool> fromHost(resizingForHost, true);
        setSize(width, height);
    }

    std::optional<float> scale() const noexcept { return hostScale; }

    void setScale(float scale)
    {
        hostScale = scale;
        editor->setScaleFactor(scale);
        fitEditor();
        tellHostSize();
    }

private:
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    void resized() override
    {
        if (editor == nullptr)
            return;
        const juce::ScopedValueSetter<bool> fromHost(resizingForHost, true);
        const auto area = editor->getLocalArea(this, getLocalBounds());
        editor->setBoundsConstrained({area.getWidth(), area.getHeight()});
    }

    // The editor resized itself (its zoom): the window follows, and the host is asked to.
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && !resizingForHost)
        {
            fitEditor();
            tellHostSize();
        }
    }

    // This component as large as the editor at its scale.
    void fitEditor()
    {
        const juce::ScopedValueSetter<bool> fromHost(resizingForHost, true);
        const auto bounds = getLocalArea(editor.get(), editor->getLocalBounds());
        setSize(bounds.getWidth(), bounds.getHeight());
    }

    void tellHostSize()
    {
        if (askResize)
            askResize(getWidth(), getHeight());
    }

    AmberslopeAudioProcessor& processor;
    std::optional<float> hostScale;
    std::function<void(int, int)> askResize;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;
};

class JuceLv2Panel final : public Lv2Panel
{
public:
    JuceLv2Panel(AmberslopeAudioProcessor& processor, void* parent, std::optional<float> scale,
                 std::function<void(int, int)> resize)
        : panel(std::make_unique<PanelWindow>(processor, parent, scale, std::move(resize)))
    {
    }
    // The window ends on the host's thread while it is still JUCE's message thread.
    ~JuceLv2Panel() override { panel.reset(); }

    bool opened() const noexcept { return panel->opened(); }
    void* window() const noexcept override { return panel->getWindowHandle(); }
    void idle() override
    {
#if JUCE_LINUX || JUCE_BSD
        loop->runWaiting();
#endif
    }
    void hostResized(int width, int height) override
    {
        panel->hostResized(width, height);
    }
    std::optional<float> scale() const noexcept override
    {
        return panel->scale();
    }
    void setScale(float scale) override
    {
        panel->setScale(scale);
    }

private:
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<PanelMessageLoop> loop; // first: the window lives on the host's thread
#endif
    std::unique_ptr<PanelWindow> panel;
};
} // namespace

std::unique_ptr<Lv2Processing> Lv2Processing::make(double rate, std::uint32_t maxBlock, HeldValues& held)
{
    auto instance = std::make_unique<Lv2Instance>(rate, maxBlock, held);
    if (!instance->made())
        return nullptr;
    return instance;
}

std::unique_ptr<Lv2Panel> Lv2Panel::open(Lv2Processing& plugin, void* parentWindow,
                                         std::optional<float> scale, std::function<void(int, int)> resize)
{
    auto* instance = dynamic_cast<Lv2Instance*>(&plugin);
    if (instance == nullptr || parentWindow == nullptr)
        return nullptr;
    auto panel =
        std::make_unique<JuceLv2Panel>(instance->getProcessor(), parentWindow, scale, std::move(resize));
    if (!panel->opened())
        return nullptr;
    return panel;
}
} // namespace hesko::lv2
