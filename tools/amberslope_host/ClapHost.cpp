// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ClapHost.h"

#include <algorithm>
#include <cstring>

namespace hesko::hosting
{
namespace
{
// The audio thread of the host: the thread inside process(), flagged while it is there.
thread_local bool insideProcess = false;

// Turns the caller's events into a CLAP input event list. Each event is stored in the vector for
// its kind, and `order` keeps pointers to their headers in the order the events were given, so the
// plug-in receives them in the caller's sequence.
struct InputList
{
    std::vector<clap_event_param_value_t> values;
    std::vector<clap_event_param_mod_t> modulations;
    std::vector<clap_event_param_gesture_t> gestures;
    std::vector<const clap_event_header_t*> order;

    explicit InputList(const std::vector<ClapHost::Event>& events)
    {
        // Every vector is reserved for the full event count because no one vector can receive more
        // than that. As a result no push_back reallocates, and the header pointers already stored
        // in `order` stay valid.
        values.reserve(events.size());
        modulations.reserve(events.size());
        gestures.reserve(events.size());
        for (const auto& e : events)
        {
            if (e.type == CLAP_EVENT_PARAM_VALUE)
            {
                clap_event_param_value_t v{};
                // The header holds size, time, space, type and flags 0. A note_id, port, channel
                // and key of -1 are CLAP's wildcards, so the value applies to the parameter as a
                // whole rather than to one note or channel.
                v.header = {sizeof v, e.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                v.param_id = e.id;
                v.note_id = -1;
                v.port_index = v.channel = v.key = -1;
                v.value = e.value;
                values.push_back(v);
                order.push_back(&values.back().header);
            }
            else if (e.type == CLAP_EVENT_PARAM_MOD)
            {
                clap_event_param_mod_t m{};
                m.header = {sizeof m, e.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
                m.param_id = e.id;
                m.note_id = -1;
                m.port_index = m.channel = m.key = -1;
                m.amount = e.value;
                modulations.push_back(m);
                order.push_back(&modulations.back().header);
            }
            else
            {
                // Any type other than a value or a modulation is treated as a gesture. The header
                // keeps e.type, so a begin or end passes through unchanged, and the event's value
                // is not carried.
                clap_event_param_gesture_t g{};
                g.header = {sizeof g, e.time, CLAP_CORE_EVENT_SPACE_ID, e.type, 0};
                g.param_id = e.id;
                gestures.push_back(g);
                order.push_back(&gestures.back().header);
            }
        }
    }

    // The returned list points at this object through ctx, so it is usable only while this
    // InputList lives. get returns nullptr for an index past the end instead of reading beyond
    // `order`.
    clap_input_events_t list() const
    {
        return {const_cast<InputList*>(this),
                [](const clap_input_events_t* l)
                { return static_cast<std::uint32_t>(static_cast<const InputList*>(l->ctx)->order.size()); },
                [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t*
                {
                    const auto& order = static_cast<const InputList*>(l->ctx)->order;
                    return i < order.size() ? order[i] : nullptr;
                }};
    }
};

// Collects what the plug-in pushes during process or flush into `into`. Only parameter values and
// gesture begin/end are kept, and a gesture is recorded with value 0.0. Every other event is
// dropped, yet try_push still reports success to the plug-in.
clap_output_events_t outputList(std::vector<ClapHost::Event>& into)
{
    return {&into, [](const clap_output_events_t* l, const clap_event_header_t* h)
            {
                auto& events = *static_cast<std::vector<ClapHost::Event>*>(l->ctx);
                if (h->type == CLAP_EVENT_PARAM_VALUE)
                {
                    const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
                    events.push_back({h->type, h->time, v->param_id, v->value});
                }
                else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END)
                    events.push_back({h->type, h->time,
                                      reinterpret_cast<const clap_event_param_gesture_t*>(h)->param_id, 0.0});
                return true;
            }};
}

// The read position `at` advances through `bytes`, and `chunk` caps each read. This makes the
// plug-in's state loading face short reads.
struct Reader
{
    const std::vector<char>* bytes;
    std::size_t at = 0, chunk = 0;
};

// Each write appends at most `chunk` bytes and reports that count, so the plug-in has to keep
// writing until all of its state is taken.
struct Writer
{
    std::vector<char> bytes;
    std::size_t chunk = 0;
};
} // namespace

// host_data is set to this so that the static callbacks can reach their ClapHost through of(h).
// Restart and callback requests are only counted. A callback request also sets callbackWanted,
// which runMainThread serves later, and process requests are ignored.
void ClapHost::describeHost()
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Amberslope tests";
    host.vendor = "Hesko";
    host.url = "";
    host.version = "1";
    host.get_extension = hostExtension;
    host.request_restart = [](const clap_host_t* h) { ++of(h).requests.restarts; };
    host.request_process = [](const clap_host_t*) {};
    host.request_callback = [](const clap_host_t* h)
    {
        ++of(h).requests.callbacks;
        of(h).callbackWanted = true;
    };
}

// Sets `failure` and returns false when creation or init failed. After a failed init the instance
// is destroyed and nulled, so the destructor does not destroy it a second time.
bool ClapHost::initialise()
{
    if (instance == nullptr)
    {
        failure = "create_plugin failed";
        return false;
    }
    if (!instance->init(instance))
    {
        failure = "init failed";
        instance->destroy(instance);
        instance = nullptr;
        return false;
    }
    return true;
}

// The constructing thread is recorded as the main thread that thread_check reports. describeHost
// runs before create because the plug-in is handed &host.
ClapHost::ClapHost(Creator create) : mainThread(std::this_thread::get_id())
{
    describeHost();
    instance = create(&host);
    if (instance != nullptr)
        described = instance->desc;
    initialise();
}

// Loads the shared library and enters it through clap_entry, checking version compatibility and
// init. On any failure `failure` is set and the instance stays null. If entry init fails, entry is
// nulled so the destructor never calls deinit on it.
ClapHost::ClapHost(const std::string& path) : mainThread(std::this_thread::get_id())
{
    describeHost();
    module = std::make_unique<SharedModule>(path);
    if (!module->loaded())
    {
        failure = module->error();
        return;
    }
    entry = static_cast<const clap_plugin_entry_t*>(module->symbol("clap_entry"));
    if (entry == nullptr || !clap_version_is_compatible(entry->clap_version) || !entry->init(path.c_str()))
    {
        failure = "no usable clap_entry";
        entry = nullptr;
        return;
    }
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr || factory->get_plugin_count(factory) == 0)
    {
        failure = "no plug-in factory, or an empty one";
        return;
    }
    // Only the factory's first descriptor is instantiated.
    described = factory->get_plugin_descriptor(factory, 0);
    instance = factory->create_plugin(factory, &host, described->id);
    initialise();
}

// Tears down in CLAP's required order: stop processing and deactivate, then destroy the plug-in,
// and only then deinit the entry.
ClapHost::~ClapHost()
{
    if (instance != nullptr)
    {
        deactivate();
        instance->destroy(instance);
    }
    if (entry != nullptr)
        entry->deinit();
    // The module stays mapped: the plug-in's JUCE may leave objects to the end of the process.
}

// The extension tables are static, so all ClapHost objects share them, and each callback finds its
// own host through of(h). An id not listed here gets nullptr.
const void* ClapHost::hostExtension(const clap_host_t*, const char* id)
{
    // is_main_thread compares against the thread that constructed the host. is_audio_thread reads
    // the thread-local flag, which is set only while process() is inside the plug-in.
    static const clap_host_thread_check_t threads{[](const clap_host_t* h)
                                                  { return std::this_thread::get_id() == of(h).mainThread; },
                                                  [](const clap_host_t*) { return insideProcess; }};
    // A rescan is counted only when the values flag is set. Clear requests are ignored, and flush
    // requests are counted.
    static const clap_host_params_t params{[](const clap_host_t* h, clap_param_rescan_flags flags)
                                           {
                                               if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                                                   ++of(h).requests.valueRescans;
                                           },
                                           [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                                           [](const clap_host_t* h) { ++of(h).requests.flushes; }};
    static const clap_host_latency_t latency{[](const clap_host_t* h) { ++of(h).requests.latencyChanges; }};
    // Timer ids come from nextTimer in increasing order. The period is stored, but runMainThread
    // fires every registered timer on each call regardless of its period. Unregistering an unknown
    // id returns false.
    static const clap_host_timer_support_t timers{[](const clap_host_t* h, std::uint32_t period, clap_id* id)
                                                  {
                                                      *id = of(h).nextTimer++;
                                                      of(h).timers.emplace_back(*id, period);
                                                      return true;
                                                  },
                                                  [](const clap_host_t* h, clap_id id)
                                                  {
                                                      auto& list = of(h).timers;
                                                      const auto before = list.size();
                                                      std::erase_if(list, [id](const auto& t)
                                                                    { return t.first == id; });
                                                      return list.size() != before;
                                                  }};
    // Resize requests are recorded and always granted, show and hide requests report success, and
    // hint changes and closing are ignored.
    static const clap_host_gui_t gui{[](const clap_host_t*) {},
                                     [](const clap_host_t* h, std::uint32_t width, std::uint32_t height)
                                     {
                                         of(h).requests.resizes.emplace_back(width, height);
                                         return true;
                                     },
                                     [](const clap_host_t*) { return true; },
                                     [](const clap_host_t*) { return true; },
                                     [](const clap_host_t*, bool) {}};
    // Errors record their message, or an empty string when it is null. Each load records its key,
    // else its location, else an empty string.
    static const clap_host_preset_load_t presetLoad{
        [](const clap_host_t* h, std::uint32_t, const char*, const char*, std::int32_t, const char* message)
        { of(h).requests.presetErrors.emplace_back(message != nullptr ? message : ""); },
        [](const clap_host_t* h, std::uint32_t, const char* location, const char* key) {
            of(h).requests.presetsLoaded.emplace_back(key != nullptr        ? key
                                                      : location != nullptr ? location
                                                                            : "");
        }};
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0)
        return &presetLoad;
    if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0)
        return &threads;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &latency;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timers;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &gui;
    return nullptr;
}

// Refuses to activate when there is no instance or it is already active, and passes a minimum of 1
// frame. With thenProcess, a failed start_processing returns false, but the plug-in stays active.
bool ClapHost::activate(double sampleRate, std::uint32_t maximumFrames, bool thenProcess)
{
    if (instance == nullptr || active)
        return false;
    active = instance->activate(instance, sampleRate, 1, maximumFrames);
    return active && (!thenProcess || startProcessing());
}

// Requires an active plug-in that is not already processing.
bool ClapHost::startProcessing()
{
    if (!active || processing)
        return false;
    processing = instance->start_processing(instance);
    return processing;
}

// stop_processing is called only if processing started, and it must come before deactivate. Both
// flags end up false.
void ClapHost::deactivate()
{
    if (!active)
        return;
    if (processing)
        instance->stop_processing(instance);
    processing = false;
    instance->deactivate(instance);
    active = false;
}

// Runs one block through the plug-in, taking the frame count from the first channel. When not in
// place, the input is copied aside and the outputs are zeroed, so the plug-in reads from separate
// buffers and writes into silence.
clap_process_status ClapHost::process(std::vector<std::vector<float>>& audio,
                                      const std::vector<Event>& events, bool inPlace)
{
    const auto frames = static_cast<std::uint32_t>(audio[0].size());
    // At most two channels are handed to the plug-in. Any further channel is passed neither in nor
    // out and keeps its samples: for 3 channels of 256 frames, channel 2 is returned unchanged.
    const auto channels = std::min<std::size_t>(audio.size(), 2);
    std::vector<std::vector<float>> separateInput;
    float* outputs[2] = {};
    float* inputs[2] = {};
    if (!inPlace)
        separateInput = audio;
    for (std::size_t ch = 0; ch < channels; ++ch)
    {
        outputs[ch] = audio[ch].data();
        inputs[ch] = inPlace ? outputs[ch] : separateInput[ch].data();
        if (!inPlace)
            std::fill(audio[ch].begin(), audio[ch].end(), 0.0f);
    }
    const auto count = static_cast<std::uint32_t>(channels);
    clap_audio_buffer_t in{inputs, nullptr, count, 0, 0};
    // The output constant mask is preset to all bits set, and it is copied into outputConstantMask
    // after the call. A plug-in that never clears bits therefore leaves every channel flagged as
    // constant.
    clap_audio_buffer_t out{outputs, nullptr, count, 0, ~std::uint64_t{0}};
    const InputList list(events);
    const auto inEvents = list.list();
    // Output events are appended to the member outputEvents, which this call does not clear, so
    // they accumulate across blocks and flushes.
    const auto outEvents = outputList(outputEvents);
    clap_process_t block{};
    // A steady_time of -1 tells the plug-in that no sample clock is available. The transport stays
    // null because the struct is zeroed.
    block.steady_time = -1;
    block.frames_count = frames;
    block.audio_inputs = &in;
    block.audio_outputs = &out;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    block.in_events = &inEvents;
    block.out_events = &outEvents;
    // The flag brackets only the plug-in call, so is_audio_thread is true nowhere else.
    insideProcess = true;
    const auto status = instance->process(instance, &block);
    insideProcess = false;
    outputConstantMask = out.constant_mask;
    return status;
}

// Splits the input into blocks of blockSize, with a shorter last block, and appends each processed
// block to the output. Each event goes to the block containing its time, rebased to that block.
// With blockSize 512 and 1000 frames, the blocks are 512 and 488 frames long, and an event at 600
// arrives at time 88 in the second block. Events at or beyond the input's end are never delivered.
std::vector<std::vector<float>> ClapHost::render(const std::vector<std::vector<float>>& input,
                                                 std::uint32_t blockSize, const std::vector<Event>& events)
{
    const auto channels = static_cast<int>(input.size());
    std::vector<std::vector<float>> output(input.size());
    for (std::size_t start = 0; start < input[0].size(); start += blockSize)
    {
        const auto length = std::min<std::size_t>(blockSize, input[0].size() - start);
        std::vector<std::vector<float>> block(input.size());
        for (int ch = 0; ch < channels; ++ch)
            block[static_cast<std::size_t>(ch)].assign(
                input[static_cast<std::size_t>(ch)].begin() + static_cast<std::ptrdiff_t>(start),
                input[static_cast<std::size_t>(ch)].begin() + static_cast<std::ptrdiff_t>(start + length));
        std::vector<Event> inBlock;
        for (const auto& e : events)
            if (e.time >= start && e.time < start + length)
                inBlock.push_back({e.type, static_cast<std::uint32_t>(e.time - start), e.id, e.value});
        process(block, inBlock);
        for (int ch = 0; ch < channels; ++ch)
            output[static_cast<std::size_t>(ch)].insert(output[static_cast<std::size_t>(ch)].end(),
                                                        block[static_cast<std::size_t>(ch)].begin(),
                                                        block[static_cast<std::size_t>(ch)].end());
    }
    return output;
}

// Delivers events through the params extension's flush, outside process. The plug-in's replies
// join outputEvents just as they do in process.
void ClapHost::flush(const std::vector<Event>& events)
{
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    const InputList list(events);
    const auto inEvents = list.list();
    const auto outEvents = outputList(outputEvents);
    params->flush(instance, &inEvents, &outEvents);
}

// Returns 0 when the plug-in has no params extension.
std::uint32_t ClapHost::parameterCount() const
{
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    return params != nullptr ? params->count(instance) : 0;
}

// Each parameter query below returns nullopt when the extension is missing or the plug-in refuses
// the call.
std::optional<clap_param_info_t> ClapHost::parameterInfo(std::uint32_t index) const
{
    clap_param_info_t info{};
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (params == nullptr || !params->get_info(instance, index, &info))
        return std::nullopt;
    return info;
}

std::optional<double> ClapHost::value(clap_id id) const
{
    double v = 0.0;
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (params == nullptr || !params->get_value(instance, id, &v))
        return std::nullopt;
    return v;
}

std::optional<std::string> ClapHost::text(clap_id id, double v) const
{
    char display[CLAP_NAME_SIZE];
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (params == nullptr || !params->value_to_text(instance, id, v, display, sizeof display))
        return std::nullopt;
    return std::string(display);
}

std::optional<double> ClapHost::valueOf(clap_id id, const std::string& display) const
{
    double v = 0.0;
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (params == nullptr || !params->text_to_value(instance, id, display.c_str(), &v))
        return std::nullopt;
    return v;
}

// Chooses the state-context extension when a context is given, and plain state otherwise. Returns
// nullopt when that extension is missing or the save fails, otherwise everything written in chunks
// of at most `chunk` bytes.
std::optional<std::vector<char>> ClapHost::save(std::size_t chunk, std::optional<std::uint32_t> context) const
{
    Writer writer{{}, chunk};
    const clap_ostream_t stream{&writer, [](const clap_ostream_t* s, const void* buffer, std::uint64_t size)
                                {
                                    auto& w = *static_cast<Writer*>(s->ctx);
                                    const auto n = std::min<std::uint64_t>(size, w.chunk);
                                    const auto* bytes = static_cast<const char*>(buffer);
                                    w.bytes.insert(w.bytes.end(), bytes, bytes + n);
                                    return static_cast<std::int64_t>(n);
                                }};
    if (context.has_value())
    {
        const auto* contexts = extension<clap_plugin_state_context_t>(CLAP_EXT_STATE_CONTEXT);
        if (contexts == nullptr || !contexts->save(instance, &stream, *context))
            return std::nullopt;
        return writer.bytes;
    }
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (state == nullptr || !state->save(instance, &stream))
        return std::nullopt;
    return writer.bytes;
}

// Each read returns the smallest of the request, `chunk` and what remains, and 0 at the end. For
// 10 bytes with chunk 4, successive reads give 4, 4, 2 and then 0.
bool ClapHost::load(const std::vector<char>& bytes, std::size_t chunk,
                    std::optional<std::uint32_t> context) const
{
    Reader reader{&bytes, 0, chunk};
    const clap_istream_t stream{
        &reader, [](const clap_istream_t* s, void* buffer, std::uint64_t size)
        {
            auto& r = *static_cast<Reader*>(s->ctx);
            const auto n = std::min<std::uint64_t>({size, r.chunk, r.bytes->size() - r.at});
            std::memcpy(buffer, r.bytes->data() + r.at, n);
            r.at += n;
            return static_cast<std::int64_t>(n);
        }};
    if (context.has_value())
    {
        const auto* contexts = extension<clap_plugin_state_context_t>(CLAP_EXT_STATE_CONTEXT);
        return contexts != nullptr && contexts->load(instance, &stream, *context);
    }
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    return state != nullptr && state->load(instance, &stream);
}

// Reports 0 when the plug-in has no latency extension.
std::uint32_t ClapHost::latency() const
{
    const auto* ext = extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    return ext != nullptr ? ext->get(instance) : 0;
}

// Returns false when the plug-in lacks the render extension.
bool ClapHost::setRenderMode(clap::RenderMode mode) const
{
    const auto* render = extension<clap::PluginRender>(clap::renderExtensionId);
    return render != nullptr && render->set(instance, mode);
}

// Lists the main input and output channel counts of each configuration index for which get
// succeeds. Failed indices are skipped, so a position in the list need not match its index.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ClapHost::portConfigurations() const
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    const auto* configs = extension<clap::PluginPortsConfig>(clap::portsConfigExtensionId);
    for (std::uint32_t i = 0; configs != nullptr && i < configs->count(instance); ++i)
        if (clap::PortsConfig config{}; configs->get(instance, i, &config))
            found.emplace_back(config.main_input_channel_count, config.main_output_channel_count);
    return found;
}

bool ClapHost::selectPortConfiguration(clap_id id) const
{
    const auto* configs = extension<clap::PluginPortsConfig>(clap::portsConfigExtensionId);
    return configs != nullptr && configs->select(instance, id);
}

// Reads the channel counts of input port 0 and output port 0, returning {0, 0} when either is
// unavailable.
std::pair<std::uint32_t, std::uint32_t> ClapHost::portChannels() const
{
    const auto* ports = extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    clap_audio_port_info_t input{}, output{};
    if (ports == nullptr || !ports->get(instance, 0, true, &input) ||
        !ports->get(instance, 0, false, &output))
        return {0, 0};
    return {input.channel_count, output.channel_count};
}

// Serves a pending callback request once. The flag is cleared before the call, so a request made
// during on_main_thread is served on the next call. Timers are fired from a copy of the list, so
// the plug-in can register or unregister timers inside on_timer without disturbing the loop.
void ClapHost::runMainThread()
{
    if (callbackWanted)
    {
        callbackWanted = false;
        instance->on_main_thread(instance);
    }
    if (const auto* timer = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT))
        for (const auto& [id, period] : std::vector(timers))
            timer->on_timer(instance, id);
}
} // namespace hesko::hosting
