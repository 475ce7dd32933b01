// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The LV2 plug-in's and UI's entry points. JUCE's LV2 wrapper (compiled with its entry points renamed,
// see cmake/Plugin.cmake) makes the processor, saves and restores its state and shows its editor; these
// entry points stand in front of it:
// - The bundle describes each parameter as a control input port (after JUCE's ports, its symbol the
//   parameter ID): hosts that cannot show a patch property's value (Ardour 7 among them) read such
//   controls as 0 whatever the plug-in holds, while they show control ports right.
// - The run is ours (see Lv2Processing): JUCE's takes the processor's callback lock and its parameters'
//   listener locks in every block. A change on a port is stored in its parameter; what the plug-in says of
//   its own values is kept for the UI, which writes it to the host's ports, so that the host's controls
//   follow what changes inside the plug-in while its editor is open (a knob, the preset menu).
// Every handle the host holds is ours; JUCE's handles stay behind them. JUCE's plug-in also gets
// features of ours where a plain host (lv2apply, lv2file, ffmpeg) offers none (see HostFeatures), and a
// host's run is played in pieces no longer than the plug-in was promised.
#include "Lv2HostFeatures.h"
#include "Lv2PortBridge.h"
#include "Lv2Processing.h"
#include "state/FactoryPresets.h"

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
#include <new>
#include <vector>

extern "C"
{
    // JUCE's own entry points, renamed.
    const LV2_Descriptor* juce_lv2_descriptor(uint32_t index);
    const LV2UI_Descriptor* juce_lv2ui_descriptor(uint32_t index);
}

namespace
{
using namespace hesko::lv2;

const LV2_Descriptor* juceDescriptor()
{
    static const LV2_Descriptor* const descriptor = juce_lv2_descriptor(0);
    return descriptor;
}

const LV2UI_Descriptor* juceUiDescriptor()
{
    static const LV2UI_Descriptor* const descriptor = juce_lv2ui_descriptor(0);
    return descriptor;
}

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

struct Plugin
{
    Plugin(LV2_Handle inner, std::unique_ptr<HostFeatures> hostFeatures)
        : juce(inner), features(std::move(hostFeatures)), maxBlock(features->maxBlock()),
          urids(features->map(), juceDescriptor()->URI), intake(defaultPortValues())
    {
    }

    // JUCE's instance is connected to nothing: it never runs.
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

    // Audio thread: no lock, no allocation, no call out of the plug-in.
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
    }

    void takeFromHost(std::size_t parameter, float value) noexcept
    {
        processing->takeFromHost(parameter, value);
        held.takenFromHost(parameter, value);
    }

    LV2_Handle juce;
    // Holds the URID map JUCE keeps, so it outlives JUCE's instance (cleanup ends that first).
    const std::unique_ptr<HostFeatures> features;
    const uint32_t maxBlock;
    const PatchUrids urids;
    PortIntake intake;
    HeldValues held;
    std::unique_ptr<Lv2Processing> processing; // of JUCE's instance's processor: ends before it
    PortPointers ports{};
    const LV2_Atom_Sequence* hostInput = nullptr;
    LV2_Atom_Sequence* hostOutput = nullptr;
    std::array<float*, audioPortCount> audio{};
    float* latency = nullptr;
    const float* freeWheeling = nullptr;
    const float* enabled = nullptr;
};

Plugin& pluginOf(LV2_Handle handle)
{
    return *static_cast<Plugin*>(handle);
}

const LV2_Feature* findFeature(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp((*feature)->URI, uri) == 0)
            return *feature;
    return nullptr;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features)
{
    auto offered = std::unique_ptr<HostFeatures>(new (std::nothrow) HostFeatures(features));
    if (offered == nullptr)
        return nullptr;
    auto* inner = juceDescriptor();
    Lv2Processing::forgetProcessorsMade();
    LV2_Handle juce = inner->instantiate(inner, rate, bundle, offered->forJuce());
    if (juce == nullptr)
        return nullptr;
    auto* plugin = new (std::nothrow) Plugin(juce, std::move(offered));
    if (plugin != nullptr)
        plugin->processing = Lv2Processing::ofProcessorJustMade(plugin->held, plugin->maxBlock);
    if (plugin == nullptr || plugin->processing == nullptr)
    {
        inner->cleanup(juce);
        delete plugin;
        return nullptr;
    }
    return plugin;
}

// The state interface takes our handle: JUCE's gets its own, and a restore is noted for the ports' rule.
LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                           uint32_t flags, const LV2_Feature* const* features)
{
    const auto* inner =
        static_cast<const LV2_State_Interface*>(juceDescriptor()->extension_data(LV2_STATE__interface));
    auto& plugin = pluginOf(handle);
    plugin.processing->relayHostValues(); // the state's tree holds what the host set
    return inner->save(plugin.juce, store, state, flags, features);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t flags, const LV2_Feature* const* features)
{
    const auto* inner =
        static_cast<const LV2_State_Interface*>(juceDescriptor()->extension_data(LV2_STATE__interface));
    auto& plugin = pluginOf(handle);
    // What the host set is in the parameters' tree first, or the restore could take a value it holds for
    // one the tree has not heard of and leave the host's in place.
    plugin.processing->relayHostValues();
    const auto status = inner->restore(plugin.juce, retrieve, state, flags, features);
    // A state that held nothing for the plug-in changed nothing: the ports that come with it still count.
    if (status == LV2_STATE_SUCCESS)
        plugin.intake.stateRestored();
    return status;
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state{saveState, restoreState};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    // JUCE's Turtle writer, which its build helper asks for, takes no handle.
    if (std::strcmp(uri, "https://lv2-extensions.juce.com/turtle_recall") == 0)
        return juceDescriptor()->extension_data(uri);
    // Any other of JUCE's interfaces would be handed our handle: none is offered.
    return nullptr;
}

const LV2_Descriptor* pluginDescriptor()
{
    static const LV2_Descriptor descriptor{
        juceDescriptor()->URI,
        instantiate,
        [](LV2_Handle handle, uint32_t port, void* data) { pluginOf(handle).connect(port, data); },
        [](LV2_Handle handle)
        {
            if (auto* activate = juceDescriptor()->activate)
                activate(pluginOf(handle).juce);
        },
        [](LV2_Handle handle, uint32_t samples) { pluginOf(handle).run(samples); },
        [](LV2_Handle handle)
        {
            if (auto* deactivate = juceDescriptor()->deactivate)
                deactivate(pluginOf(handle).juce);
        },
        [](LV2_Handle handle)
        {
            auto* plugin = &pluginOf(handle);
            plugin->processing.reset();
            juceDescriptor()->cleanup(plugin->juce);
            delete plugin;
        },
        extensionData};
    return &descriptor;
}

// --- the UI ---

struct Ui
{
    LV2UI_Handle juce = nullptr;
    Plugin* plugin = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    PortReporter reporter;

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
};

Ui& uiOf(LV2UI_Handle handle)
{
    return *static_cast<Ui*>(handle);
}

LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                           LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features)
{
    const auto* access = findFeature(features, LV2_INSTANCE_ACCESS_URI);
    if (access == nullptr || access->data == nullptr)
        return nullptr; // JUCE's editor needs the plug-in itself
    auto ui = std::unique_ptr<Ui>(new (std::nothrow) Ui);
    if (ui == nullptr)
        return nullptr;
    ui->plugin = static_cast<Plugin*>(access->data);
    ui->write = write;
    ui->controller = controller;

    // JUCE's UI finds JUCE's plug-in behind the same feature.
    const LV2_Feature juceAccess{LV2_INSTANCE_ACCESS_URI, ui->plugin->juce};
    std::vector<const LV2_Feature*> juceFeatures;
    for (auto* const* feature = features; *feature != nullptr; ++feature)
        juceFeatures.push_back(*feature == access ? &juceAccess : *feature);
    juceFeatures.push_back(nullptr);

    auto* inner = juceUiDescriptor();
    ui->juce = inner->instantiate(inner, pluginUri, bundle, write, controller, widget, juceFeatures.data());
    if (ui->juce == nullptr)
        return nullptr;
    return ui.release();
}

int idle(LV2UI_Handle handle)
{
    auto& ui = uiOf(handle);
    const auto* inner =
        static_cast<const LV2UI_Idle_Interface*>(juceUiDescriptor()->extension_data(LV2_UI__idleInterface));
    const int result = inner != nullptr ? inner->idle(ui.juce) : 0;
    ui.tellHost();
    return result;
}

int resize(LV2UI_Feature_Handle handle, int width, int height)
{
    const auto* inner = static_cast<const LV2UI_Resize*>(juceUiDescriptor()->extension_data(LV2_UI__resize));
    return inner != nullptr ? inner->ui_resize(uiOf(handle).juce, width, height) : 1;
}

uint32_t getOptions(LV2_Handle handle, LV2_Options_Option* options)
{
    const auto* inner =
        static_cast<const LV2_Options_Interface*>(juceUiDescriptor()->extension_data(LV2_OPTIONS__interface));
    return inner != nullptr ? inner->get(uiOf(handle).juce, options)
                            : static_cast<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN);
}

uint32_t setOptions(LV2_Handle handle, const LV2_Options_Option* options)
{
    const auto* inner =
        static_cast<const LV2_Options_Interface*>(juceUiDescriptor()->extension_data(LV2_OPTIONS__interface));
    return inner != nullptr ? inner->set(uiOf(handle).juce, options)
                            : static_cast<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN);
}

const void* uiExtensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2UI_Resize resizeInterface{nullptr, resize};
    static const LV2_Options_Interface optionsInterface{getOptions, setOptions};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
        return &optionsInterface;
    // JUCE lists ui:noUserResize with no data; anything else of JUCE's would be handed our handle.
    return nullptr;
}

const LV2UI_Descriptor* uiDescriptor()
{
    static const LV2UI_Descriptor descriptor{
        juceUiDescriptor()->URI, instantiateUi,
        [](LV2UI_Handle handle)
        {
            auto* ui = &uiOf(handle);
            juceUiDescriptor()->cleanup(ui->juce);
            delete ui;
        },
        [](LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        {
            auto& ui = uiOf(handle);
            if (format == 0 && size == sizeof(float) && port >= firstParameterPort &&
                port - firstParameterPort < parameterPortCount)
            {
                float value = 0.0f;
                std::memcpy(&value, buffer, sizeof value);
                ui.reporter.hostHolds(port - firstParameterPort, value);
            }
            if (auto* event = juceUiDescriptor()->port_event)
                event(ui.juce, port, size, format, buffer);
        },
        uiExtensionData};
    return &descriptor;
}
} // namespace

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
    {
        return index == 0 && juceDescriptor() != nullptr ? pluginDescriptor() : nullptr;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
    {
        return index == 0 && juceUiDescriptor() != nullptr ? uiDescriptor() : nullptr;
    }
}
