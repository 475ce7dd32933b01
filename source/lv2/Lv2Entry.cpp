// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The LV2 plug-in's and UI's entry points, as the bundle's Turtle (generated from the parameter table,
// see Lv2Turtle.h) describes them:
// - Each parameter is a control input port after the audio, atom and host ports, its symbol the
//   parameter's ID. A change on a port is stored in its parameter; what the plug-in says of its own
//   values is kept for the UI, which writes it to the host's ports, so that the host's controls follow
//   what changes inside the plug-in while its panel is open (a knob, the preset menu).
// - The run takes no lock and allocates nothing (see Lv2Processing), and plays a host's run in pieces no
//   longer than the plug-in was prepared for. Plain hosts (lv2apply, lv2file, ffmpeg) get what they do
//   not offer from the plug-in itself (see HostFeatures).
// - The state is the processor's, under the key every session saved so far holds it; a factory preset
//   selects its program by number.
// - The panel is an X11 window inside the host's, which needs the instance itself.
// - Ardour's inline display: the response curve, drawn at the size the host asks, and asked for again
//   from the run whenever a parameter moved.
#include "Lv2HostFeatures.h"
#include "Lv2InlineDisplay.h"
#include "Lv2PortBridge.h"
#include "Lv2Processing.h"
#include "state/FactoryPresets.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace
{
using namespace hesko::lv2;

// The plug-in's identity: sessions and presets refer to these, never change them.
constexpr const char* pluginUri = AMBERSLOPE_LV2_URI;
constexpr const char* uiUri = AMBERSLOPE_LV2_URI ":UI";
// The state's keys: the whole state as text, or the factory program a preset selects.
constexpr const char* stateKey = AMBERSLOPE_LV2_URI ":StateString";
constexpr const char* programKey = AMBERSLOPE_LV2_URI ":Program";

// The inline display's largest picture: a mixer strip's is some 100 by 50 pixels.
constexpr std::uint32_t largestPictureSide = 1024;

PortValues defaultPortValues()
{
    PortValues values{};
    const auto defaults = hesko::presets::defaultValues();
    static_assert(std::tuple_size_v<decltype(defaults)> == parameterPortCount);
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        values[p] = defaults[p];
    return values;
}

// An event the run adds to the host's output when the plug-in's state changed: an empty object.
constexpr std::size_t stateChangedEventSize = sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Object_Body);

const LV2_Feature* findFeature(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp((*feature)->URI, uri) == 0)
            return *feature;
    return nullptr;
}

struct Plugin
{
    explicit Plugin(std::unique_ptr<HostFeatures> hostFeatures)
        : features(std::move(hostFeatures)), maxBlock(features->maxBlock()),
          urids(features->map(), pluginUri), intake(defaultPortValues())
    {
        const auto& map = features->map();
        stateUrid = map.map(map.handle, stateKey);
        programUrid = map.map(map.handle, programKey);
        stringUrid = map.map(map.handle, LV2_ATOM__String);
        intUrid = map.map(map.handle, LV2_ATOM__Int);
    }

    void connect(uint32_t port, void* data)
    {
        if (port >= firstParameterPort && port - firstParameterPort < parameterPortCount)
            ports[port - firstParameterPort] = static_cast<const float*>(data);
        else if (port == patchInputPort)
            hostInput = static_cast<const LV2_Atom_Sequence*>(data);
        else if (port == patchOutputPort)
            hostOutput = static_cast<LV2_Atom_Sequence*>(data);
        else if (port < audioPortCount)
            audio[port] = static_cast<float*>(data);
        else if (port == latencyPort)
            latency = static_cast<float*>(data);
        else if (port == freeWheelingPort)
            freeWheeling = static_cast<const float*>(data);
        else if (port == enabledPort)
            enabled = static_cast<const float*>(data);
    }

    // Audio thread: no lock, no allocation, no call out of the plug-in but the host's queue_draw, which
    // is made for the run.
    void run(uint32_t samples)
    {
        PortChanges changes;
        const auto count = intake.collect(ports, held, changes);
        for (std::size_t c = 0; c < count; ++c)
            takeFromHost(changes[c].parameter, changes[c].value);
        intake.settle();
        readPatchSets(hostInput, urids,
                      [this](std::size_t parameter, float value) { takeFromHost(parameter, value); });

        // A host that promises no bound to its blocks renders files (lv2apply, lv2file, ffmpeg): the plug-in
        // renders as it does offline (each setting's circuit compiled before the block that needs it, so
        // that the output never depends on a worker's timing; Quality's choice for offline), whatever such
        // a host leaves in the free-wheeling port.
        const bool offline = !features->playsLive() || (freeWheeling != nullptr && *freeWheeling > 0.5f);
        processing->setPlaying(enabled == nullptr || *enabled > 0.5f, offline);

        // A run longer than the plug-in was prepared for is played in pieces.
        for (uint32_t start = 0; start < samples;)
        {
            const auto length = std::min(samples - start, maxBlock);
            std::array<const float*, firstAudioOutputPort> in{};
            std::array<float*, audioPortCount - firstAudioOutputPort> out{};
            for (uint32_t port = 0; port < audioPortCount; ++port)
            {
                float* buffer = audio[port] != nullptr ? audio[port] + start : nullptr;
                if (port < firstAudioOutputPort)
                    in[port] = buffer;
                else
                    out[port - firstAudioOutputPort] = buffer;
            }
            processing->process(in.data(), out.data(), length);
            start += length;
        }

        const auto room = beginSequence(hostOutput, urids.sequence);
        if (room >= sizeof(LV2_Atom_Sequence_Body) + stateChangedEventSize && processing->takeStateChanged())
            appendStateChanged(hostOutput, room, urids);
        if (latency != nullptr)
            *latency = static_cast<float>(processing->latency());
        if (queueDraw != nullptr && processing->takeResponseMoved())
            queueDraw->queue_draw(queueDraw->handle);
    }

    void takeFromHost(std::size_t parameter, float value) noexcept
    {
        processing->takeFromHost(parameter, value);
        held.takenFromHost(parameter, value);
    }

    // The host's drawing thread: the response at the size asked, or null.
    HeskoLv2InlineDisplayImage* render(uint32_t width, uint32_t maxHeight)
    {
        const std::lock_guard one(pictureLock);
        const auto w = std::min(width, largestPictureSide);
        // A strip's picture is wider than high: the curve reads best at 2:1.
        const auto h = std::min({maxHeight, largestPictureSide, std::max<uint32_t>(1, w / 2)});
        if (w == 0 || h == 0)
            return nullptr;
        pixels.assign(static_cast<std::size_t>(w) * h, 0u);
        processing->drawResponse(pixels.data(), static_cast<int>(w), static_cast<int>(h),
                                 static_cast<int>(w * 4));
        picture = {reinterpret_cast<unsigned char*>(pixels.data()), static_cast<int>(w), static_cast<int>(h),
                   static_cast<int>(w * 4)};
        return &picture;
    }

    // The map JUCE's state needs outlives the processing (declared first, ended last).
    const std::unique_ptr<HostFeatures> features;
    const uint32_t maxBlock;
    const PatchUrids urids;
    LV2_URID stateUrid = 0, programUrid = 0, stringUrid = 0, intUrid = 0;
    PortIntake intake;
    HeldValues held;
    std::unique_ptr<Lv2Processing> processing;
    const HeskoLv2InlineDisplayQueue* queueDraw = nullptr;
    PortPointers ports{};
    const LV2_Atom_Sequence* hostInput = nullptr;
    LV2_Atom_Sequence* hostOutput = nullptr;
    std::array<float*, audioPortCount> audio{};
    float* latency = nullptr;
    const float* freeWheeling = nullptr;
    const float* enabled = nullptr;

    std::mutex pictureLock; // never taken on the audio thread
    std::vector<std::uint32_t> pixels;
    HeskoLv2InlineDisplayImage picture{};
};

Plugin& pluginOf(LV2_Handle handle)
{
    return *static_cast<Plugin*>(handle);
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    if (!(rate > 0.0))
        return nullptr;
    auto offered = std::unique_ptr<HostFeatures>(new (std::nothrow) HostFeatures(features));
    if (offered == nullptr)
        return nullptr;
    auto plugin = std::unique_ptr<Plugin>(new (std::nothrow) Plugin(std::move(offered)));
    if (plugin == nullptr)
        return nullptr;
    plugin->processing = Lv2Processing::make(rate, plugin->maxBlock, plugin->held);
    if (plugin->processing == nullptr)
        return nullptr;
    if (const auto* queue = findFeature(features, HESKO_LV2_INLINE_DISPLAY_QUEUE_DRAW);
        queue != nullptr && queue->data != nullptr)
    {
        plugin->queueDraw = static_cast<const HeskoLv2InlineDisplayQueue*>(queue->data);
        if (plugin->queueDraw->queue_draw == nullptr)
            plugin->queueDraw = nullptr;
    }
    return plugin.release();
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                           uint32_t, const LV2_Feature* const*)
{
    auto& plugin = pluginOf(handle);
    const auto text = plugin.processing->saveState();
    return store(state, plugin.stateUrid, text.c_str(), text.size() + 1, plugin.stringUrid,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const*)
{
    auto& plugin = pluginOf(handle);
    std::size_t size = 0;
    uint32_t type = 0, flags = 0;
    bool restored = false;
    // A factory preset selects its program by number.
    if (const void* program = retrieve(state, plugin.programUrid, &size, &type, &flags);
        program != nullptr && type == plugin.intUrid && size == sizeof(int32_t))
    {
        int32_t number = 0;
        std::memcpy(&number, program, sizeof number);
        restored = plugin.processing->selectProgram(number);
    }
    else
    {
        const void* data = retrieve(state, plugin.stateUrid, &size, &type, &flags);
        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != plugin.stringUrid)
            return LV2_STATE_ERR_BAD_TYPE;
        std::string_view text(static_cast<const char*>(data), size);
        while (!text.empty() && text.back() == '\0')
            text.remove_suffix(1);
        restored = plugin.processing->restoreState(text);
    }
    if (!restored)
        return LV2_STATE_ERR_UNKNOWN;
    // The ports that come with a state count from the values it restored (see PortIntake).
    plugin.intake.stateRestored();
    return LV2_STATE_SUCCESS;
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state{saveState, restoreState};
    static const HeskoLv2InlineDisplayInterface display{
        [](LV2_Handle handle, uint32_t width, uint32_t maxHeight)
        { return pluginOf(handle).render(width, maxHeight); }};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    if (std::strcmp(uri, HESKO_LV2_INLINE_DISPLAY_INTERFACE) == 0)
        return &display;
    return nullptr;
}

const LV2_Descriptor pluginDescriptor{
    pluginUri,
    instantiate,
    [](LV2_Handle handle, uint32_t port, void* data) { pluginOf(handle).connect(port, data); },
    [](LV2_Handle) {},
    [](LV2_Handle handle, uint32_t samples) { pluginOf(handle).run(samples); },
    [](LV2_Handle) {},
    [](LV2_Handle handle)
    {
        auto* plugin = &pluginOf(handle);
        plugin->processing.reset();
        delete plugin;
    },
    extensionData};

// --- the UI ---

struct Ui
{
    Plugin* plugin = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Resize* hostResize = nullptr;
    LV2_URID scaleFactorUrid = 0, floatUrid = 0;
    float scaleShown = 1.0f; // what get_options hands out
    PortReporter reporter;
    std::unique_ptr<Lv2Panel> panel;

    // UI thread, at each idle call: the plug-in's news to the host's ports.
    void tellHost()
    {
        if (write == nullptr)
            return;
        reporter.report(plugin->held,
                        [this](std::size_t parameter, float value) {
                            write(controller, firstParameterPort + static_cast<uint32_t>(parameter),
                                  sizeof value, 0, &value);
                        });
    }

    bool isScaleFactor(const LV2_Options_Option& option) const noexcept
    {
        return scaleFactorUrid != 0 && option.context == LV2_OPTIONS_INSTANCE && option.subject == 0 &&
               option.key == scaleFactorUrid;
    }
};

Ui& uiOf(LV2UI_Handle handle)
{
    return *static_cast<Ui*>(handle);
}

LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features)
{
    const auto* access = findFeature(features, LV2_INSTANCE_ACCESS_URI);
    const auto* parent = findFeature(features, LV2_UI__parent);
    if (access == nullptr || access->data == nullptr || parent == nullptr || parent->data == nullptr ||
        widget == nullptr)
        return nullptr; // the panel needs the plug-in itself, and a window to live in
    auto ui = std::unique_ptr<Ui>(new (std::nothrow) Ui);
    if (ui == nullptr)
        return nullptr;
    ui->plugin = static_cast<Plugin*>(access->data);
    ui->write = write;
    ui->controller = controller;
    if (const auto* resize = findFeature(features, LV2_UI__resize);
        resize != nullptr && resize->data != nullptr)
        ui->hostResize = static_cast<const LV2UI_Resize*>(resize->data);

    std::optional<float> scale;
    if (const auto* map = findFeature(features, LV2_URID__map); map != nullptr && map->data != nullptr)
    {
        const auto& urids = *static_cast<const LV2_URID_Map*>(map->data);
        ui->scaleFactorUrid = urids.map(urids.handle, LV2_UI__scaleFactor);
        ui->floatUrid = urids.map(urids.handle, LV2_ATOM__Float);
        if (const auto* options = findFeature(features, LV2_OPTIONS__options); options != nullptr)
            for (auto* option = static_cast<const LV2_Options_Option*>(options->data);
                 option != nullptr && option->key != 0; ++option)
                if (ui->isScaleFactor(*option) && option->type == ui->floatUrid &&
                    option->size == sizeof(float) && option->value != nullptr)
                {
                    float value = 1.0f;
                    std::memcpy(&value, option->value, sizeof value);
                    if (value >= 0.5f && value <= 8.0f)
                        scale = value;
                }
    }

    const auto* hostResize = ui->hostResize;
    ui->panel = Lv2Panel::open(*ui->plugin->processing, parent->data, scale,
                               [hostResize](int width, int height)
                               {
                                   if (hostResize != nullptr && hostResize->ui_resize != nullptr)
                                       hostResize->ui_resize(hostResize->handle, width, height);
                               });
    if (ui->panel == nullptr)
        return nullptr;
    *widget = ui->panel->window();
    return ui.release();
}

const void* uiExtensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface{[](LV2UI_Handle handle)
                                                    {
                                                        auto& ui = uiOf(handle);
                                                        ui.panel->idle();
                                                        ui.tellHost();
                                                        return 0;
                                                    }};
    static const LV2UI_Resize resizeInterface{nullptr, [](LV2UI_Feature_Handle handle, int width, int height)
                                              {
                                                  uiOf(handle).panel->hostResized(width, height);
                                                  return 0;
                                              }};
    static const LV2_Options_Interface optionsInterface{
        [](LV2_Handle handle, LV2_Options_Option* options) -> uint32_t
        {
            auto& ui = uiOf(handle);
            for (auto* option = options; option != nullptr && option->key != 0; ++option)
                if (ui.isScaleFactor(*option))
                    if (const auto scale = ui.panel->scale())
                    {
                        ui.scaleShown = *scale;
                        option->type = ui.floatUrid;
                        option->size = sizeof(float);
                        option->value = &ui.scaleShown;
                    }
            return LV2_OPTIONS_SUCCESS;
        },
        [](LV2_Handle handle, const LV2_Options_Option* options) -> uint32_t
        {
            auto& ui = uiOf(handle);
            for (auto* option = options; option != nullptr && option->key != 0; ++option)
                if (ui.isScaleFactor(*option) && option->type == ui.floatUrid &&
                    option->size == sizeof(float) && option->value != nullptr)
                {
                    float value = 1.0f;
                    std::memcpy(&value, option->value, sizeof value);
                    if (value >= 0.5f && value <= 8.0f)
                        ui.panel->setScale(value);
                }
            return LV2_OPTIONS_SUCCESS;
        }};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
        return &optionsInterface;
    return nullptr;
}

const LV2UI_Descriptor uiDescriptor{
    uiUri, instantiateUi,
    [](LV2UI_Handle handle)
    {
        auto* ui = &uiOf(handle);
        ui->panel.reset();
        delete ui;
    },
    [](LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        auto& ui = uiOf(handle);
        if (format == 0 && size == sizeof(float) && buffer != nullptr && port >= firstParameterPort &&
            port - firstParameterPort < parameterPortCount)
        {
            float value = 0.0f;
            std::memcpy(&value, buffer, sizeof value);
            ui.reporter.hostHolds(port - firstParameterPort, value);
        }
    },
    uiExtensionData};
} // namespace

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
    {
        return index == 0 ? &pluginDescriptor : nullptr;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
    {
        return index == 0 ? &uiDescriptor : nullptr;
    }
}
