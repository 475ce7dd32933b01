// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// amberslope_lv2_ui_probe BINARY PROGRAM HOST-VALUE DEFAULT...: a small LV2 host of the tests' own. It runs
// the built plug-in with its UI in a window on $DISPLAY and prints, phase by phase, what the UI writes
// to the host's control ports, then the plug-in's saved state:
//   open     the UI opened, told the ports' values (the parameters' defaults, DEFAULT... in host order);
//            the fresh instance's state
//   program  factory program PROGRAM restored inside the plug-in, as its preset menu would set it
//   echo     the host took those writes into its ports and told the UI
//   host     the host set the output trim's port to HOST-VALUE and told the UI
//   saved    the host set Low Boost's port to 6 and saved the state after one run, with no idle call
//   restored the host set Low Boost's port to 7, then restored that saved state, with no idle call
// Output: "PHASE name", "WRITE port value" lines, the plug-in's saved state after the echo and after the
// host's change ("STATE base64"), and "DONE". The probe ends without
// shutting the plug-in's JUCE down (it would outlive the display), so it runs apart from the tests.
#include "X11ParentWindow.h"
#include "lv2/Lv2PortLayout.h"
#include "state/ParameterIds.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using hesko::lv2::firstParameterPort;
using hesko::lv2::parameterPortCount;

constexpr int blockLength = 256;
constexpr std::size_t sequenceBytes = 65536;

std::map<std::string, LV2_URID> ids;
std::vector<std::string> uris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    const auto [at, added] = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
    if (added)
        uris.push_back(uri);
    return at->second;
}

LV2_URID_Map uridMap{nullptr, mapUri};

std::vector<std::pair<std::uint32_t, float>> writes;

void write(LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    if (protocol == 0 && size == sizeof(float))
    {
        float value = 0.0f;
        std::memcpy(&value, buffer, sizeof value);
        writes.emplace_back(port, value);
    }
}

void printWrites(const char* phase)
{
    std::printf("PHASE %s\n", phase);
    for (const auto& [port, value] : writes)
        std::printf("WRITE %u %.9g\n", port, static_cast<double>(value));
    std::fflush(stdout);
}

struct Request
{
    std::string property;
    std::int32_t program;
};

const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& request = *static_cast<Request*>(handle);
    if (uris[key - 1] != request.property)
        return nullptr;
    *size = sizeof request.program;
    *type = mapUri(nullptr, LV2_ATOM__Int);
    *flags = LV2_STATE_IS_POD;
    return &request.program;
}

// A saved state given back whole, as a host restores a session.
struct SavedState
{
    std::string property;
    std::string text; // as stored, with its terminating zero
};

const void* retrieveSaved(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                          uint32_t* flags)
{
    auto& saved = *static_cast<SavedState*>(handle);
    if (uris[key - 1] != saved.property)
        return nullptr;
    *size = saved.text.size();
    *type = mapUri(nullptr, LV2_ATOM__String);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return saved.text.data();
}

LV2_State_Status store(LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
{
    static_cast<std::string*>(handle)->assign(static_cast<const char*>(value), size);
    return LV2_STATE_SUCCESS;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4 + static_cast<int>(parameterPortCount))
    {
        std::fprintf(stderr, "usage: amberslope_lv2_ui_probe BINARY PROGRAM HOST-VALUE DEFAULT x %zu\n",
                     parameterPortCount);
        return 2;
    }
    const std::string binary = argv[1];
    const int program = std::atoi(argv[2]);
    const float hostValue = std::strtof(argv[3], nullptr);
    std::array<float, parameterPortCount> controls{};
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        controls[p] = std::strtof(argv[4 + p], nullptr);
    const auto bundle = binary.substr(0, binary.rfind('/'));
    const char* display = std::getenv("DISPLAY");

    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::printf("FAIL %s\n", dlerror());
        return 1;
    }
    const auto pluginEntry =
        reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    const auto uiEntry =
        reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
    const auto* plugin = pluginEntry != nullptr ? pluginEntry(0) : nullptr;
    const auto* ui = uiEntry != nullptr ? uiEntry(0) : nullptr;
    if (plugin == nullptr || ui == nullptr)
    {
        std::printf("FAIL no entry points\n");
        return 1;
    }

    std::int32_t maxBlock = blockLength;
    LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength),
                                     sizeof maxBlock, mapUri(nullptr, LV2_ATOM__Int), &maxBlock},
                                    {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature{LV2_URID__map, &uridMap};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* pluginFeatures[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
    LV2_Handle handle = plugin->instantiate(plugin, 48000.0, bundle.c_str(), pluginFeatures);
    if (handle == nullptr)
    {
        std::printf("FAIL instantiate\n");
        return 1;
    }
    std::array<std::array<float, blockLength>, 4> audio{};
    std::vector<std::uint64_t> input(sequenceBytes / 8), output(sequenceBytes / 8);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    for (std::uint32_t channel = 0; channel < 4; ++channel)
        plugin->connect_port(handle, channel, audio[channel].data());
    plugin->connect_port(handle, 6, &latency);
    plugin->connect_port(handle, 7, &freeWheeling);
    plugin->connect_port(handle, 8, &enabled);
    for (std::uint32_t p = 0; p < parameterPortCount; ++p)
        plugin->connect_port(handle, firstParameterPort + p, &controls[p]);
    const auto run = [&]
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(input.data());
        in->atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(output.data());
        out->atom.type = mapUri(nullptr, LV2_ATOM__Chunk);
        out->atom.size = static_cast<std::uint32_t>(sequenceBytes - sizeof(LV2_Atom));
        plugin->connect_port(handle, hesko::lv2::patchInputPort, in);
        plugin->connect_port(handle, hesko::lv2::patchOutputPort, out);
        plugin->run(handle, blockLength);
    };
    plugin->activate(handle);
    run();

    const hesko::test::X11ParentWindow parent(display != nullptr ? display : "", 1200, 800);
    if (!parent.isOpen())
    {
        std::printf("FAIL no display\n");
        return 1;
    }
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent.id())};
    const LV2_Feature accessFeature{LV2_INSTANCE_ACCESS_URI, handle};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature* uiFeatures[] = {&mapFeature, &parentFeature, &accessFeature, &idleFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle uiHandle =
        ui->instantiate(ui, plugin->URI, bundle.c_str(), write, nullptr, &widget, uiFeatures);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    if (uiHandle == nullptr || widget == nullptr || idle == nullptr)
    {
        std::printf("FAIL no UI\n");
        return 1;
    }
    const auto tellUi = [&](std::uint32_t p)
    { ui->port_event(uiHandle, firstParameterPort + p, sizeof(float), 0, &controls[p]); };
    const auto idleFor = [&](int times)
    {
        for (int i = 0; i < times; ++i)
        {
            idle->idle(uiHandle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };

    const auto* state = static_cast<const LV2_State_Interface*>(plugin->extension_data(LV2_STATE__interface));
    std::string lastSaved;
    const auto printState = [&]
    {
        std::string saved;
        state->save(handle, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        std::printf("STATE %s\n", saved.c_str());
        std::fflush(stdout);
        lastSaved = saved;
    };

    for (std::uint32_t p = 0; p < parameterPortCount; ++p)
        tellUi(p);
    idleFor(20);
    printWrites("open");
    printState();

    writes.clear();
    Request request{std::string(plugin->URI) + ":Program", program};
    if (state->restore(handle, retrieve, &request, 0, nullptr) != LV2_STATE_SUCCESS)
    {
        std::printf("FAIL restore\n");
        return 1;
    }
    run();
    run();
    idleFor(20);
    printWrites("program");

    const auto taken = writes;
    writes.clear();
    for (const auto& [port, value] : taken)
    {
        controls[port - firstParameterPort] = value;
        tellUi(port - firstParameterPort);
    }
    run();
    run();
    idleFor(20);
    printWrites("echo");
    printState();

    writes.clear();
    const auto outputTrim = static_cast<std::uint32_t>(
        std::find_if(hesko::parameter_ids::all.begin(), hesko::parameter_ids::all.end(),
                     [](const char* id) { return std::strcmp(id, hesko::parameter_ids::outputGain) == 0; }) -
        hesko::parameter_ids::all.begin());
    const auto lowBoost = static_cast<std::uint32_t>(
        std::find_if(hesko::parameter_ids::all.begin(), hesko::parameter_ids::all.end(),
                     [](const char* id) { return std::strcmp(id, hesko::parameter_ids::lowBoost) == 0; }) -
        hesko::parameter_ids::all.begin());
    controls[outputTrim] = hostValue;
    tellUi(outputTrim);
    run();
    run();
    idleFor(20);
    printWrites("host");

    printState();

    // A host value saved before the plug-in's message thread had a turn (the UI open, no idle call since).
    controls[lowBoost] = 6.0f;
    tellUi(lowBoost);
    run();
    std::printf("PHASE saved\n");
    printState();

    // The host sets Low Boost to 7, and at once, with no idle call, restores the state just saved (Low
    // Boost 6): the state's value plays.
    controls[lowBoost] = 7.0f;
    tellUi(lowBoost);
    run();
    SavedState savedState{std::string(plugin->URI) + ":StateString", lastSaved};
    if (state->restore(handle, retrieveSaved, &savedState, 0, nullptr) != LV2_STATE_SUCCESS)
    {
        std::printf("FAIL restore of the saved state\n");
        return 1;
    }
    run();
    std::printf("PHASE restored\n");
    printState();
    std::printf("DONE\n");
    std::fflush(stdout);
    ui->cleanup(uiHandle);
    plugin->deactivate(handle);
    plugin->cleanup(handle);
    // JUCE's copy in the plug-in keeps its display connection to the end of the process: end it here,
    // before the display goes.
    _exit(0);
}
