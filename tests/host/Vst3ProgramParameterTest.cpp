// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The VST3 module as a host or validator meets it at the SDK's own level, with no framework between:
// the component and its controller created, initialised and connected, then the parameters listed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>
#pragma GCC diagnostic pop

#include "plugin/PluginProcessor.h"
#include "state/ParameterTable.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
namespace Vst = Steinberg::Vst;
using Steinberg::kResultOk;

template <typename Interface> struct Owned
{
    Interface* object = nullptr;
    Owned() = default;
    Owned(Owned&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~Owned()
    {
        if (object != nullptr)
            object->release();
    }
    Interface* operator->() const { return object; }
};

template <typename Interface> Owned<Interface> ask(Steinberg::FUnknown* from)
{
    Owned<Interface> result;
    void* object = nullptr;
    if (from != nullptr && from->queryInterface(Interface::iid, &object) == kResultOk)
        result.object = static_cast<Interface*>(object);
    return result;
}

// The module loaded and entered as a Linux host does; left again at the end.
class Module
{
public:
    Module()
    {
        const std::string binary =
            std::string(AMBERSLOPE_VST3_BUNDLE) + "/Contents/x86_64-linux/Amberslope.so";
        handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using Entry = bool (*)(void*);
        auto entry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry"));
        auto getFactory =
            reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
        if (entry != nullptr && getFactory != nullptr && entry(handle))
            factory.object = getFactory();
    }
    ~Module()
    {
        if (factory.object != nullptr)
        {
            factory.object->release();
            factory.object = nullptr;
        }
        if (handle != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit")))
                exit();
            dlclose(handle);
        }
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Owned<Steinberg::IPluginFactory> factory;

private:
    void* handle = nullptr;
};

struct Listed
{
    Vst::ParamID id = 0;
    std::int32_t flags = 0;
    std::int32_t stepCount = 0;
};

std::vector<Listed> programChangeParameters(Vst::IEditController& controller)
{
    std::vector<Listed> found;
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller.getParameterInfo(i, info) == kResultOk &&
            (info.flags & Vst::ParameterInfo::kIsProgramChange))
            found.push_back({info.id, info.flags, info.stepCount});
    }
    return found;
}

// The effect's component and its controller, created, initialised and connected as a host does;
// disconnected and terminated at the end.
struct Instance
{
    explicit Instance(Module& module)
    {
        Steinberg::PClassInfo info{};
        Steinberg::TUID componentClass{};
        for (Steinberg::int32 i = 0; i < module.factory->countClasses(); ++i)
            if (module.factory->getClassInfo(i, &info) == kResultOk &&
                std::strcmp(info.category, kVstAudioEffectClass) == 0)
                std::memcpy(componentClass, info.cid, sizeof(componentClass));
        if (module.factory->createInstance(componentClass, Vst::IComponent::iid,
                                           reinterpret_cast<void**>(&component.object)) != kResultOk ||
            component->initialize(nullptr) != kResultOk)
            return;
        Steinberg::TUID controllerClass{};
        if (component->getControllerClassId(controllerClass) != kResultOk ||
            module.factory->createInstance(controllerClass, Vst::IEditController::iid,
                                           reinterpret_cast<void**>(&controller.object)) != kResultOk ||
            controller->initialize(nullptr) != kResultOk)
            return;
        componentSide = ask<Vst::IConnectionPoint>(component.object);
        controllerSide = ask<Vst::IConnectionPoint>(controller.object);
        if (componentSide.object == nullptr || controllerSide.object == nullptr)
            return;
        componentSide->connect(controllerSide.object);
        controllerSide->connect(componentSide.object);
        ready = true;
    }
    ~Instance()
    {
        if (ready)
        {
            componentSide->disconnect(controllerSide.object);
            controllerSide->disconnect(componentSide.object);
        }
        if (controller.object != nullptr)
            controller->terminate();
        if (component.object != nullptr)
            component->terminate();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Owned<Vst::IComponent> component;
    Owned<Vst::IEditController> controller;
    Owned<Vst::IConnectionPoint> componentSide, controllerSide;
    bool ready = false;
};

// What a host does between connecting the two halves and listing the parameters.
struct HostOrder
{
    const char* name;
    std::function<void(Vst::IComponent&, Vst::IEditController&)> before;
};

// The program-change parameter is a list of the programs (as VST3 asks of one) when the host first
// lists the parameters, whichever of the usual first steps it took: reading the component's state
// into the controller (validators, most hosts), or reading the program list first.
TEST(Vst3ProgramParameter, IsAListOfThePrograms)
{
    const HostOrder orders[] = {
        {"the component's state read into the controller",
         [](Vst::IComponent& component, Vst::IEditController& controller)
         {
             Steinberg::MemoryStream stream;
             ASSERT_EQ(component.getState(&stream), kResultOk);
             stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
             // JUCE's controller takes the values from the processor; its return code is the SDK
             // base class's, which reads no stream, so it is not checked here.
             controller.setComponentState(&stream);
         }},
        {"the program list read first",
         [](Vst::IComponent&, Vst::IEditController& controller)
         {
             auto units = ask<Vst::IUnitInfo>(&controller);
             ASSERT_NE(units.object, nullptr);
             ASSERT_EQ(units->getProgramListCount(), 1);
             Vst::ProgramListInfo list{};
             EXPECT_EQ(units->getProgramListInfo(0, list), kResultOk);
             EXPECT_GT(list.programCount, 1);
         }},
    };
    for (const auto& order : orders)
    {
        SCOPED_TRACE(order.name);
        Module module;
        ASSERT_NE(module.factory.object, nullptr) << dlerror();
        Instance instance(module);
        ASSERT_TRUE(instance.ready);
        auto& component = instance.component;
        auto& controller = instance.controller;

        order.before(*component.object, *controller.object);

        const auto programs = programChangeParameters(*controller.object);
        ASSERT_EQ(programs.size(), 1u);
        EXPECT_TRUE(programs[0].flags & Vst::ParameterInfo::kIsList);
        EXPECT_TRUE(programs[0].flags & Vst::ParameterInfo::kCanAutomate);
        EXPECT_GT(programs[0].stepCount, 0);
    }
}

// A host as Ardour is: its component handler takes, in restartComponent, the lock it holds while it
// sets a program, so a restart asked for from inside its program change would wait on itself for ever
// (this one notes such a call instead of hanging; a call from another thread waits for the lock, as
// there). Its edits (beginEdit, performEdit, endEdit) take no lock: an edit's value goes straight into
// its own copy of the values, and a restart has it read them all again from the controller.
class LockingHost : public Vst::IComponentHandler
{
public:
    explicit LockingHost(Vst::IEditController& controllerIn) : controller(controllerIn) {}

    // The host's program change: the controller's program parameter set under the host's lock.
    void setProgram(Vst::ParamID id, double normalised)
    {
        const std::lock_guard guard(hostLock);
        holder = std::this_thread::get_id();
        controller.setParamNormalized(id, normalised);
        holder = std::thread::id{};
    }

    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
    {
        if (holder.load() == std::this_thread::get_id())
        {
            ++restartsFromWithin;
            return kResultOk;
        }
        const std::lock_guard guard(hostLock);
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
            {
                Vst::ParameterInfo info{};
                if (controller.getParameterInfo(i, info) == kResultOk)
                    keep(info.id, controller.getParamNormalized(info.id));
            }
            ++valueRestarts;
        }
        return kResultOk;
    }
    Steinberg::tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override
    {
        keep(id, value);
        return kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the test's stack, longer than the plug-in holds it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // The host's own copies, as it read them when the controller was connected and since.
    void readAll()
    {
        for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller.getParameterInfo(i, info) == kResultOk)
                keep(info.id, controller.getParamNormalized(info.id));
        }
    }
    std::map<Vst::ParamID, double> copies()
    {
        const std::lock_guard guard(copiesLock);
        return hostCopies;
    }

    std::atomic<int> restartsFromWithin{0};
    std::atomic<int> valueRestarts{0};

private:
    void keep(Vst::ParamID id, double value)
    {
        const std::lock_guard guard(copiesLock);
        hostCopies[id] = value;
    }

    Vst::IEditController& controller;
    std::mutex hostLock;
    std::atomic<std::thread::id> holder{};
    std::mutex copiesLock;
    std::map<Vst::ParamID, double> hostCopies;
};

// A program set by such a host: the plug-in asks for no restart from inside the change, and the
// host's copies of the values are the program's as the change returns (each value that moved reached it
// as an edit), and stay so.
TEST(Vst3ProgramParameter, AProgramSetByAHostThatHoldsALockIsNeverAnsweredFromWithin)
{
    Module module;
    ASSERT_NE(module.factory.object, nullptr) << dlerror();
    Instance instance(module);
    ASSERT_TRUE(instance.ready);
    auto& controller = *instance.controller.object;
    {
        // As hosts do before listing the parameters.
        Steinberg::MemoryStream stream;
        ASSERT_EQ(instance.component->getState(&stream), kResultOk);
        stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
        controller.setComponentState(&stream);
    }
    LockingHost host(controller);
    ASSERT_EQ(controller.setComponentHandler(&host), kResultOk);
    host.readAll();
    const auto programs = programChangeParameters(controller);
    ASSERT_EQ(programs.size(), 1u);

    // What each program holds, from the plug-in itself, by the parameters' names.
    AmberslopeAudioProcessor reference;
    const auto expectedValues = [&reference](int program)
    {
        reference.setCurrentProgram(program);
        std::map<juce::String, double> byName;
        for (auto* parameter : reference.getParameters())
            byName[parameter->getName(128)] = parameter->getValue();
        return byName;
    };
    std::map<Vst::ParamID, juce::String> nameOf;
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller.getParameterInfo(i, info) == kResultOk)
            nameOf[info.id] = juce::String(juce::CharPointer_UTF16(
                reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(info.title)));
    }
    // Every copy the host keeps of the program's parameters, against the program's values.
    const auto expectCopies = [&](const std::map<juce::String, double>& expected, const char* when)
    {
        int compared = 0;
        for (const auto& [id, value] : host.copies())
            if (const auto found = expected.find(nameOf[id]); found != expected.end())
            {
                EXPECT_NEAR(value, found->second, 1e-6) << found->first << ", " << when;
                ++compared;
            }
        EXPECT_GE(compared, static_cast<int>(hesko::parameters::count)) << when;
    };

    for (const int program : {7, 2, 16})
    {
        SCOPED_TRACE(program);
        const auto expected = expectedValues(program);
        host.setProgram(programs[0].id, static_cast<double>(program) / programs[0].stepCount);
        EXPECT_EQ(host.restartsFromWithin.load(), 0)
            << "the plug-in asked for a restart from inside the host's program change";
        expectCopies(expected, "as the change returns");

        // Whatever reaches the host from the plug-in's own thread meanwhile leaves them so.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(host.restartsFromWithin.load(), 0);
        expectCopies(expected, "a moment later");
    }
    controller.setComponentHandler(nullptr);
}
} // namespace
