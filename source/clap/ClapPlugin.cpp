// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "clap/ClapPlugin.h"

#include "clap/ClapHostContext.h"
#include "clap/ClapParameters.h"
#include "clap/ClapPresets.h"
#include "clap/SplitBlock.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace hesko::clap
{
namespace
{
// The instance whose processor is taking a value from its host on this thread: the processor's
// listeners hear that move too, and it must not go back to the host as the plug-in's own.
thread_local const ClapPlugin* takingFromHost = nullptr;

class TakingFromHost
{
public:
    explicit TakingFromHost(const ClapPlugin& plugin) noexcept : previous(takingFromHost)
    {
        takingFromHost = &plugin;
    }
    ~TakingFromHost() { takingFromHost = previous; }
    TakingFromHost(const TakingFromHost&) = delete;
    TakingFromHost& operator=(const TakingFromHost&) = delete;

private:
    const ClapPlugin* previous;
};

// A state larger than this is no state of ours (one is a few kilobytes).
constexpr std::size_t largestState = 16u << 20;
// How often the host's timer runs JUCE's messages, and how many at most in one go (a message that posts
// another must not hold the host's thread).
constexpr std::uint32_t juceTimerMilliseconds = 10;
constexpr int messagesPerTick = 256;
// The audio thread's buffer channels: the ports are stereo.

template <typename Extension> const Extension* hostExtension(const clap_host_t* host, const char* id)
{
    return host->get_extension != nullptr ? static_cast<const Extension*>(host->get_extension(host, id))
                                          : nullptr;
}
} // namespace

ClapPlugin::ClapPlugin(const clap_host_t* hostIn, const clap_plugin_descriptor_t* descriptor,
                       ProcessorFactory factory)
    : host(hostIn), makeProcessor(factory)
{
    clapPlugin.desc = descriptor;
    clapPlugin.plugin_data = this;
    clapPlugin.init = [](const clap_plugin_t* p) { return of(p).init(); };
    clapPlugin.destroy = [](const clap_plugin_t* p) { delete &of(p); };
    clapPlugin.activate = [](const clap_plugin_t* p, double rate, std::uint32_t, std::uint32_t maximum)
    { return of(p).activate(rate, maximum); };
    clapPlugin.deactivate = [](const clap_plugin_t* p) { of(p).deactivate(); };
    clapPlugin.start_processing = [](const clap_plugin_t* p) { return of(p).startProcessing(); };
    clapPlugin.stop_processing = [](const clap_plugin_t* p) { of(p).stopProcessing(); };
    clapPlugin.reset = [](const clap_plugin_t* p) { of(p).reset(); };
    clapPlugin.process = [](const clap_plugin_t* p, const clap_process_t* process)
    { return process != nullptr ? of(p).process(*process) : CLAP_PROCESS_ERROR; };
    clapPlugin.get_extension = [](const clap_plugin_t* p, const char* id) { return of(p).extension(id); };
    clapPlugin.on_main_thread = [](const clap_plugin_t* p) { of(p).onMainThread(); };
}

ClapPlugin::~ClapPlugin()
{
    destroyEditor();
    if (juceTimerRegistered)
        hostTimers->unregister_timer(host, juceTimer);
    if (processor != nullptr)
    {
        processor->removeListener(this);
        if (active)
            processor->releaseResources();
    }
    processor.reset();
}

bool ClapPlugin::init()
{
    mainThreadId = std::this_thread::get_id();
    hostParams = hostExtension<clap_host_params_t>(host, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t>(host, CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t>(host, CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui_t>(host, CLAP_EXT_GUI);
    hostTimers = hostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
    hostThreads = hostExtension<clap_host_thread_check_t>(host, CLAP_EXT_THREAD_CHECK);
    hostPresetLoad = hostExtension<clap_host_preset_load_t>(host, CLAP_EXT_PRESET_LOAD);
    if (hostPresetLoad == nullptr)
        hostPresetLoad = hostExtension<clap_host_preset_load_t>(host, CLAP_EXT_PRESET_LOAD_COMPAT);
    if (hostTimers != nullptr &&
        (hostTimers->register_timer == nullptr || hostTimers->unregister_timer == nullptr))
        hostTimers = nullptr;

    // The host's main thread becomes JUCE's message thread (see the class's comment).
    juceLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor.reset(makeProcessor());
    if (processor == nullptr)
        return false;
    processor->setLatencyAlwaysLongest(true);
    for (auto* parameter : processor->getParameters())
        parameters.push_back(dynamic_cast<juce::RangedAudioParameter*>(parameter));
    if (parameters.size() != parameterCount ||
        std::find(parameters.begin(), parameters.end(), nullptr) != parameters.end())
        return false;
    processor->addListener(this);

    if (hostTimers != nullptr)
        juceTimerRegistered = hostTimers->register_timer(host, juceTimerMilliseconds, &juceTimer);
    // The host's own items for a parameter, in the editor's right-click menus.
    if (const auto* menus = ClapHostContext::offeredBy(*host))
        hostContext = std::make_unique<ClapHostContext>(*host, *menus, parameters);
    return true;
}

bool ClapPlugin::activate(double sampleRate, std::uint32_t maximumFrames)
{
    if (!isMainThread() || sampleRate <= 0.0 || maximumFrames == 0)
        return false;
    activeRate = sampleRate;
    activeFrames = static_cast<int>(std::min<std::uint32_t>(maximumFrames, std::numeric_limits<int>::max()));
    processor->setPlayConfigDetails(static_cast<int>(portChannels), static_cast<int>(portChannels),
                                    activeRate, activeFrames);
    processor->prepareToPlay(activeRate, activeFrames);
    // CLAP lets the plug-in say so only while it activates; the host reads it when activate returns.
    if (const int latency = processor->getLatencySamples(); latency != announcedLatency)
    {
        announcedLatency = latency;
        if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed(host);
    }
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    relayHostValues();
    if (!active)
        return;
    active = false;
    processor->releaseResources();
}

bool ClapPlugin::startProcessing() noexcept
{
    processing.store(true);
    return true;
}

void ClapPlugin::stopProcessing() noexcept
{
    processing.store(false);
}

void ClapPlugin::reset() noexcept
{
    processor->reset();
}

clap_process_status ClapPlugin::process(const clap_process_t& block) noexcept
{
    // Only while the main thread prepares the processor again outside start/stop_processing, which a
    // host that keeps to CLAP's order never meets: this block is silent.
    if (int expected = nobody; !holder.compare_exchange_strong(expected, audioThread))
    {
        for (std::uint32_t port = 0; block.audio_outputs != nullptr && port < block.audio_outputs_count;
             ++port)
            for (std::uint32_t ch = 0;
                 block.audio_outputs[port].data32 != nullptr && ch < block.audio_outputs[port].channel_count;
                 ++ch)
                std::fill_n(block.audio_outputs[port].data32[ch], block.frames_count, 0.0f);
        return CLAP_PROCESS_CONTINUE;
    }
    const auto status = processHeld(block);
    holder.store(nobody);
    return status;
}

clap_process_status ClapPlugin::processHeld(const clap_process_t& block) noexcept
{
    const auto* in = block.in_events;
    const std::uint32_t eventCount = in != nullptr && in->size != nullptr ? in->size(in) : 0;
    const auto timeOf = [in](std::uint32_t i)
    {
        const auto* header = in->get(in, i);
        return header != nullptr ? header->time : 0u;
    };
    const auto apply = [this, in](std::uint32_t i) { applyEvent(in->get(in, i)); };

    float* const* outputs = block.audio_outputs_count > 0 && block.audio_outputs != nullptr
                                ? block.audio_outputs[0].data32
                                : nullptr;
    const std::uint32_t channels =
        outputs != nullptr ? std::min(block.audio_outputs[0].channel_count, portChannels) : 0u;
    if (channels == 0)
    {
        // Nothing to play into: the events still count.
        splitBlock(0, eventCount, timeOf, apply, [](std::uint32_t, std::uint32_t) {});
        deliverToHost(block.out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    // In place: the input copied into the output (unless the host gave the same buffers), processed there.
    const auto* input =
        block.audio_inputs_count > 0 && block.audio_inputs != nullptr ? &block.audio_inputs[0] : nullptr;
    for (std::uint32_t ch = 0; ch < channels; ++ch)
    {
        const float* source = nullptr;
        if (input != nullptr && input->data32 != nullptr && input->channel_count > 0)
            source = input->data32[std::min(ch, input->channel_count - 1)];
        if (source == nullptr)
            std::fill_n(outputs[ch], block.frames_count, 0.0f);
        else if (source != outputs[ch])
            std::memmove(outputs[ch], source, block.frames_count * sizeof(float));
    }

    // Whatever the host put there: the output is not a constant.
    block.audio_outputs[0].constant_mask = 0;
    splitBlock(block.frames_count, eventCount, timeOf, apply,
               [&](std::uint32_t start, std::uint32_t end)
               {
                   // A view of the host's channels: no copy, no allocation.
                   juce::AudioBuffer<float> piece(outputs, static_cast<int>(channels),
                                                  static_cast<int>(start), static_cast<int>(end - start));
                   processor->processBlock(piece, noMidi);
               });
    deliverToHost(block.out_events);
    return CLAP_PROCESS_CONTINUE;
}

const void* ClapPlugin::extension(const char* id) const noexcept
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp(id, CLAP_EXT_STATE_CONTEXT) == 0)
        return &stateContextExtension;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &presetLoadExtension;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPortsExtension;
    if (std::strcmp(id, portsConfigExtensionId) == 0)
        return &portsConfigExtension;
    if (std::strcmp(id, renderExtensionId) == 0)
        return &renderExtension;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerExtension;
    if (std::strcmp(id, CLAP_EXT_REMOTE_CONTROLS) == 0 ||
        std::strcmp(id, CLAP_EXT_REMOTE_CONTROLS_COMPAT) == 0)
        return &remoteControlsExtension;
    // The editor needs the host's timer to run.
    if (std::strcmp(id, CLAP_EXT_GUI) == 0 && juceTimerRegistered)
        return &guiExtension;
    return nullptr;
}

void ClapPlugin::onMainThread()
{
    relayHostValues();
    if (movesLost.exchange(false) && hostParams != nullptr)
        hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    if (flushToAsk.exchange(false) && hostParams != nullptr)
        hostParams->request_flush(host);
}

// --- parameters ---

bool ClapPlugin::parameterValue(clap_id id, double& value) const noexcept
{
    if (parameterOf(id) == nullptr)
        return false;
    const auto* parameter = parameters[id];
    value = parameter->convertFrom0to1(parameter->getValue());
    return true;
}

void ClapPlugin::flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    const std::uint32_t count = in != nullptr && in->size != nullptr ? in->size(in) : 0;
    for (std::uint32_t i = 0; i < count; ++i)
        applyEvent(in->get(in, i));
    deliverToHost(out);
}

void ClapPlugin::applyEvent(const clap_event_header_t* header) noexcept
{
    if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;
    if (header->type == CLAP_EVENT_PARAM_VALUE && header->size >= sizeof(clap_event_param_value_t))
    {
        const auto& event = *reinterpret_cast<const clap_event_param_value_t*>(header);
        takeFromHost(event.param_id, event.value);
    }
    else if (header->type == CLAP_EVENT_PARAM_MOD && header->size >= sizeof(clap_event_param_mod_t))
    {
        // On top of the value, which stays as automated. Only the parameter's own (no note, key,
        // channel or port named): the plug-in declares no modulation per note, and one aimed at a
        // note would stay on the whole parameter with no event to take it off.
        const auto& event = *reinterpret_cast<const clap_event_param_mod_t*>(header);
        const bool global =
            event.note_id == -1 && event.port_index == -1 && event.channel == -1 && event.key == -1;
        if (const auto* row = parameterOf(event.param_id);
            global && row != nullptr && parameters::isModulatable(*row))
            processor->modulate(event.param_id, static_cast<float>(event.amount));
    }
}

// A value the host sends is stored in its parameter, which the sound reads, and nothing else happens on
// the audio thread: no listener called, no lock taken. The main thread tells the listeners later.
void ClapPlugin::takeFromHost(clap_id id, double value) noexcept
{
    static_assert(parameterCount <= 64, "a bit per parameter");
    const auto* row = parameterOf(id);
    if (row == nullptr)
        return;
    auto* parameter = parameters[id];
    const float normalised = parameter->convertTo0to1(static_cast<float>(heldToRange(*row, value)));
    if (parameter->getValue() == normalised)
        return;
    parameter->setValue(normalised);
    hostValuesToRelay.fetch_or(std::uint64_t{1} << id, std::memory_order_release);
}

void ClapPlugin::relayHostValues()
{
    auto pending = hostValuesToRelay.exchange(0, std::memory_order_acquire);
    if (pending == 0)
        return;
    const TakingFromHost taking(*this);
    for (std::size_t id = 0; pending != 0; ++id, pending >>= 1)
        if ((pending & 1) != 0)
            parameters[id]->sendValueChangedMessageToListeners(parameters[id]->getValue());
}

void ClapPlugin::deliverToHost(const clap_output_events_t* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;
    while (const auto next = toHost.peek())
    {
        bool pushed = false;
        if (next->kind == ParameterEventQueue::Kind::value)
        {
            clap_event_param_value_t event{};
            event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = next->id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = next->value;
            pushed = out->try_push(out, &event.header);
        }
        else
        {
            clap_event_param_gesture_t event{};
            const auto type = next->kind == ParameterEventQueue::Kind::gestureBegin
                                  ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                  : CLAP_EVENT_PARAM_GESTURE_END;
            event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, static_cast<std::uint16_t>(type), 0};
            event.param_id = next->id;
            pushed = out->try_push(out, &event.header);
        }
        if (!pushed)
            return; // the rest at the next block or flush
        toHost.pop();
    }
}

void ClapPlugin::tellHost(const ParameterEventQueue::Event& event)
{
    {
        const std::lock_guard lock(toHostWriters);
        if (!toHost.push(event))
            movesLost.store(true);
    }
    // The host empties the queue with its next block, or calls flush when it is not processing.
    if (isMainThread())
    {
        if (hostParams != nullptr)
            hostParams->request_flush(host);
    }
    else
    {
        flushToAsk.store(true);
        host->request_callback(host);
    }
}

void ClapPlugin::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    if (takingFromHost == this || index < 0 || static_cast<std::size_t>(index) >= parameters.size())
        return;
    tellHost({ParameterEventQueue::Kind::value, static_cast<std::uint32_t>(index),
              static_cast<double>(parameters[static_cast<std::size_t>(index)]->convertFrom0to1(newValue))});
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    if (takingFromHost != this && index >= 0 && static_cast<std::size_t>(index) < parameters.size())
        tellHost({ParameterEventQueue::Kind::gestureBegin, static_cast<std::uint32_t>(index), 0.0});
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    if (takingFromHost != this && index >= 0 && static_cast<std::size_t>(index) < parameters.size())
        tellHost({ParameterEventQueue::Kind::gestureEnd, static_cast<std::uint32_t>(index), 0.0});
}

// The latency the host hears of is read as the plug-in activates; it is High's in every Quality, so
// nothing while active calls for a restart. What the project keeps beside the parameters changed on the
// panel (main thread): the host marks the project changed.
void ClapPlugin::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged && hostState != nullptr && hostState->mark_dirty != nullptr &&
        isMainThread())
        hostState->mark_dirty(host);
}

// --- state ---

namespace
{
AmberslopeAudioProcessor::StateUse useOf(std::uint32_t context) noexcept
{
    using Use = AmberslopeAudioProcessor::StateUse;
    return context == CLAP_STATE_CONTEXT_FOR_PRESET      ? Use::preset
           : context == CLAP_STATE_CONTEXT_FOR_DUPLICATE ? Use::duplicate
                                                         : Use::project;
}
} // namespace

bool ClapPlugin::save(const clap_ostream_t* stream, std::uint32_t context)
{
    if (!isMainThread() || stream == nullptr || stream->write == nullptr)
        return false;
    relayHostValues(); // the state's tree holds what the host set
    juce::MemoryBlock block;
    processor->saveState(block, useOf(context));
    const auto* bytes = static_cast<const char*>(block.getData());
    std::size_t written = 0;
    while (written < block.getSize())
    {
        const auto n = stream->write(stream, bytes + written, block.getSize() - written);
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool ClapPlugin::load(const clap_istream_t* stream, std::uint32_t context)
{
    if (!isMainThread() || stream == nullptr || stream->read == nullptr)
        return false;
    juce::MemoryBlock block;
    char chunk[4096];
    for (;;)
    {
        const auto n = stream->read(stream, chunk, sizeof chunk);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        block.append(chunk, static_cast<std::size_t>(n));
        if (block.getSize() > largestState)
            return false;
    }
    // A value the host set and no listener has heard yet would read as the state's own and be kept.
    relayHostValues();
    // The processor checks the whole state before it takes any of it, and counts what it refuses.
    const auto refusedBefore = processor->getStateRefusalCount();
    {
        const TakingFromHost taking(*this);
        processor->loadState(block.getData(), static_cast<int>(block.getSize()), useOf(context));
    }
    if (processor->getStateRefusalCount() != refusedBefore)
        return false;
    if (active)
        startFromLoadedState();
    if (hostParams != nullptr)
        hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

bool ClapPlugin::loadPreset(std::uint32_t kind, const char* location, const char* loadKey)
{
    if (!isMainThread())
        return false;
    const auto found = findPreset(kind, location, loadKey);
    if (!found.program && !found.values)
    {
        if (hostPresetLoad != nullptr && hostPresetLoad->on_error != nullptr)
            hostPresetLoad->on_error(host, kind, location, loadKey, 0, found.problem.toRawUTF8());
        return false;
    }
    relayHostValues();
    {
        // The host reads the new values itself (below): they are not the plug-in's moves to report.
        const TakingFromHost taking(*this);
        if (found.program)
            processor->setCurrentProgram(*found.program);
        else
            processor->recallSetting(*found.values, found.name);
    }
    if (hostParams != nullptr)
        hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    if (hostPresetLoad != nullptr && hostPresetLoad->loaded != nullptr)
        hostPresetLoad->loaded(host, kind, location, loadKey);
    return true;
}

// Nothing of the setting before the load is heard after it. While the host does not process, the
// processor is prepared again with it, and plays it from the first sample; else it starts afresh at the
// next block (as the processor does after any restore), silent until its circuits are compiled.
void ClapPlugin::startFromLoadedState()
{
    int expected = nobody;
    if (processing.load() || !holder.compare_exchange_strong(expected, mainThread))
        return;
    processor->prepareToPlay(activeRate, activeFrames);
    holder.store(nobody);
}

// --- the editor ---

bool ClapPlugin::createEditor(const char* api, bool floating)
{
    if (!isMainThread() || editor != nullptr || api == nullptr ||
        std::strcmp(api, CLAP_WINDOW_API_X11) != 0 || floating)
        return false;
    editor.reset(processor->createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    editor->addComponentListener(this);
    if (hostContext != nullptr)
        editor->setHostContext(hostContext.get());
    return true;
}

void ClapPlugin::destroyEditor()
{
    if (editor == nullptr)
        return;
    editor->removeComponentListener(this);
    processor->editorBeingDeleted(editor.get());
    editor.reset();
}

bool ClapPlugin::editorSize(std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    width = static_cast<std::uint32_t>(editor->getWidth());
    height = static_cast<std::uint32_t>(editor->getHeight());
    return true;
}

bool ClapPlugin::resizeHints(clap_gui_resize_hints_t& hints) const
{
    if (editor == nullptr)
        return false;
    hints.can_resize_horizontally = hints.can_resize_vertically = editor->isResizable();
    const auto* constrainer = editor->getConstrainer();
    const double aspect = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    hints.preserve_aspect_ratio = aspect > 0.0;
    hints.aspect_ratio_width = aspect > 0.0 ? static_cast<std::uint32_t>(std::lround(aspect * 10000.0)) : 0u;
    hints.aspect_ratio_height = aspect > 0.0 ? 10000u : 0u;
    return true;
}

bool ClapPlugin::adjustSize(std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr || !editor->isResizable())
        return false;
    constexpr auto largest = std::numeric_limits<int>::max() / 2;
    juce::Rectangle<int> bounds(0, 0, static_cast<int>(std::min<std::uint32_t>(width, largest)),
                                static_cast<int>(std::min<std::uint32_t>(height, largest)));
    if (auto* constrainer = editor->getConstrainer())
        constrainer->checkBounds(bounds, editor->getLocalBounds(), {0, 0, largest, largest}, false, false,
                                 true, true);
    width = static_cast<std::uint32_t>(bounds.getWidth());
    height = static_cast<std::uint32_t>(bounds.getHeight());
    return true;
}

bool ClapPlugin::setSize(std::uint32_t width, std::uint32_t height)
{
    if (!adjustSize(width, height))
        return editor != nullptr && width == static_cast<std::uint32_t>(editor->getWidth()) &&
               height == static_cast<std::uint32_t>(editor->getHeight());
    const juce::ScopedValueSetter<bool> forHost(resizingForHost, true);
    editor->setSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

bool ClapPlugin::setParent(const clap_window_t* window)
{
    if (editor == nullptr || window == nullptr || window->api == nullptr ||
        std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;
    editor->setOpaque(true);
    editor->setVisible(false);
    editor->addToDesktop(0, reinterpret_cast<void*>(window->x11));
    editor->setVisible(true);
    return editor->getPeer() != nullptr;
}

bool ClapPlugin::showEditor(bool visible)
{
    if (editor == nullptr)
        return false;
    editor->setVisible(visible);
    return true;
}

void ClapPlugin::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if (wasResized && !resizingForHost && hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize(host, static_cast<std::uint32_t>(component.getWidth()),
                                static_cast<std::uint32_t>(component.getHeight()));
}

void ClapPlugin::runJuceMessages()
{
    relayHostValues();
#if JUCE_LINUX || JUCE_BSD
    for (int i = 0; i < messagesPerTick && juce_compat::dispatchWaitingMessage(); ++i)
    {
    }
#endif
}

bool ClapPlugin::isMainThread() const noexcept
{
    if (hostThreads != nullptr && hostThreads->is_main_thread != nullptr)
        return hostThreads->is_main_thread(host);
    return std::this_thread::get_id() == mainThreadId;
}

// --- the extensions' tables ---

const clap_plugin_params_t ClapPlugin::paramsExtension{
    [](const clap_plugin_t*) { return parameterCount; },
    [](const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info)
    { return info != nullptr && describeParameter(index, *info); },
    [](const clap_plugin_t* p, clap_id id, double* value)
    { return value != nullptr && of(p).parameterValue(id, *value); },
    [](const clap_plugin_t*, clap_id id, double value, char* display, std::uint32_t size)
    {
        const auto* row = parameterOf(id);
        return row != nullptr && writeText(*row, value, display, size);
    },
    [](const clap_plugin_t*, clap_id id, const char* display, double* value)
    {
        const auto* row = parameterOf(id);
        if (row == nullptr || value == nullptr)
            return false;
        try
        {
            const auto parsed = readText(*row, display);
            if (parsed)
                *value = *parsed;
            return parsed.has_value();
        }
        catch (...)
        {
            return false;
        }
    },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    { of(p).flush(in, out); },
};

const clap_plugin_state_t ClapPlugin::stateExtension{
    [](const clap_plugin_t* p, const clap_ostream_t* stream) { return of(p).save(stream); },
    [](const clap_plugin_t* p, const clap_istream_t* stream) { return of(p).load(stream); },
};

const clap_plugin_preset_load_t ClapPlugin::presetLoadExtension{
    [](const clap_plugin_t* p, std::uint32_t kind, const char* location, const char* loadKey)
    { return of(p).loadPreset(kind, location, loadKey); },
};

const clap_plugin_state_context_t ClapPlugin::stateContextExtension{
    [](const clap_plugin_t* p, const clap_ostream_t* stream, std::uint32_t context)
    { return of(p).save(stream, context); },
    [](const clap_plugin_t* p, const clap_istream_t* stream, std::uint32_t context)
    { return of(p).load(stream, context); },
};

// The latency of the last activation: CLAP's latency may change only while the plug-in activates, so a
// new one waits for the restart the plug-in asks for.
const clap_plugin_latency_t ClapPlugin::latencyExtension{
    [](const clap_plugin_t* p) { return static_cast<std::uint32_t>(std::max(0, of(p).announcedLatency)); },
};

// One port each way, an in-place pair: stereo, or mono once the host selects the mono configuration.
const clap_plugin_audio_ports_t ClapPlugin::audioPortsExtension{
    [](const clap_plugin_t*, bool) { return 1u; },
    [](const clap_plugin_t* p, std::uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (index != 0 || info == nullptr)
            return false;
        const auto channels = of(p).portChannels;
        *info = {};
        info->id = 0;
        std::strcpy(info->name, isInput ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = channels;
        info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        info->in_place_pair = 0;
        return true;
    },
};

namespace
{
// The configurations by id: stereo first (what a host gets without asking), then mono.
constexpr std::uint32_t channelsOfConfig[] = {2, 1};
} // namespace

const PluginPortsConfig ClapPlugin::portsConfigExtension{
    [](const clap_plugin_t*) { return static_cast<std::uint32_t>(std::size(channelsOfConfig)); },
    [](const clap_plugin_t*, std::uint32_t index, PortsConfig* config)
    {
        if (index >= std::size(channelsOfConfig) || config == nullptr)
            return false;
        const auto channels = channelsOfConfig[index];
        const char* type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        *config = {};
        config->id = index;
        std::strcpy(config->name, channels == 1 ? "Mono" : "Stereo");
        config->input_port_count = 1;
        config->output_port_count = 1;
        config->has_main_input = true;
        config->main_input_channel_count = channels;
        config->main_input_port_type = type;
        config->has_main_output = true;
        config->main_output_channel_count = channels;
        config->main_output_port_type = type;
        return true;
    },
    [](const clap_plugin_t* p, clap_id configId)
    {
        auto& plugin = of(p);
        if (!plugin.isMainThread() || plugin.active || configId >= std::size(channelsOfConfig))
            return false;
        plugin.portChannels = channelsOfConfig[configId];
        return true;
    },
};

const clap_plugin_gui_t ClapPlugin::guiExtension{
    [](const clap_plugin_t*, const char* api, bool floating)
    { return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating; },
    [](const clap_plugin_t*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    [](const clap_plugin_t* p, const char* api, bool floating) { return of(p).createEditor(api, floating); },
    [](const clap_plugin_t* p) { of(p).destroyEditor(); },
    // JUCE follows the display's scale itself.
    [](const clap_plugin_t*, double) { return false; },
    [](const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height)
    { return width != nullptr && height != nullptr && of(p).editorSize(*width, *height); },
    [](const clap_plugin_t* p) { return of(p).editor != nullptr && of(p).editor->isResizable(); },
    [](const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    { return hints != nullptr && of(p).resizeHints(*hints); },
    [](const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height)
    { return width != nullptr && height != nullptr && of(p).adjustSize(*width, *height); },
    [](const clap_plugin_t* p, std::uint32_t width, std::uint32_t height)
    { return of(p).setSize(width, height); },
    [](const clap_plugin_t* p, const clap_window_t* window) { return of(p).setParent(window); },
    // Embedded only: no window of its own to keep above the host's.
    [](const clap_plugin_t*, const clap_window_t*) { return false; },
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t* p) { return of(p).showEditor(true); },
    [](const clap_plugin_t* p) { return of(p).showEditor(false); },
};

const clap_plugin_timer_support_t ClapPlugin::timerExtension{
    [](const clap_plugin_t* p, clap_id id)
    {
        if (auto& plugin = of(p); plugin.juceTimerRegistered && id == plugin.juceTimer)
            plugin.runJuceMessages();
    },
};

// Offline, Quality "Auto" plays High: the processor hears of it as JUCE's non-realtime flag.
const PluginRender ClapPlugin::renderExtension{
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t* p, RenderMode mode)
    {
        if (mode != renderRealtime && mode != renderOffline)
            return false;
        of(p).processor->setNonRealtime(mode == renderOffline);
        return true;
    },
};
// A controller's pages: the table's, the same for every instance and preset.
const clap_plugin_remote_controls_t ClapPlugin::remoteControlsExtension{
    [](const clap_plugin_t*) { return remoteControlPageCount(); },
    [](const clap_plugin_t*, std::uint32_t index, clap_remote_controls_page_t* page)
    { return page != nullptr && describeRemoteControlPage(index, *page); },
};
} // namespace hesko::clap
