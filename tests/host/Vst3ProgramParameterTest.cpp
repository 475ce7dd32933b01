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

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace Vst = Steinberg::Vst;
using Steinberg::kResultOk;

template <typename Interface>
struct Owned
{
    Interface* object = nullptr;
    ~Owned()
    {
        if (object != nullptr)
            object->release();
    }
    Interface* operator->() const { return object; }
};

template <typename Interface>
Owned<Interface> ask(Steinberg::FUnknown* from)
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
        const std::string binary = std::string(AMBERSLOPE_VST3_BUNDLE) + "/Contents/x86_64-linux/Amberslope.so";
        handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        using Entry = bool (*)(void*);
        auto entry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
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
        if (controller.getParameterInfo(i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsProgramChange))
            found.push_back({info.id, info.flags, info.stepCount});
    }
    return found;
}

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

        Steinberg::PClassInfo info{};
        Steinberg::TUID componentClass{};
        for (Steinberg::int32 i = 0; i < module.factory->countClasses(); ++i)
            if (module.factory->getClassInfo(i, &info) == kResultOk &&
                std::strcmp(info.category, kVstAudioEffectClass) == 0)
                std::memcpy(componentClass, info.cid, sizeof(componentClass));

        Owned<Vst::IComponent> component;
        ASSERT_EQ(module.factory->createInstance(componentClass, Vst::IComponent::iid,
                                                 reinterpret_cast<void**>(&component.object)),
                  kResultOk);
        ASSERT_EQ(component->initialize(nullptr), kResultOk);
        Steinberg::TUID controllerClass{};
        ASSERT_EQ(component->getControllerClassId(controllerClass), kResultOk);
        Owned<Vst::IEditController> controller;
        ASSERT_EQ(module.factory->createInstance(controllerClass, Vst::IEditController::iid,
                                                 reinterpret_cast<void**>(&controller.object)),
                  kResultOk);
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);
        auto componentSide = ask<Vst::IConnectionPoint>(component.object);
        auto controllerSide = ask<Vst::IConnectionPoint>(controller.object);
        ASSERT_NE(componentSide.object, nullptr);
        ASSERT_NE(controllerSide.object, nullptr);
        componentSide->connect(controllerSide.object);
        controllerSide->connect(componentSide.object);

        order.before(*component.object, *controller.object);

        const auto programs = programChangeParameters(*controller.object);
        ASSERT_EQ(programs.size(), 1u);
        EXPECT_TRUE(programs[0].flags & Vst::ParameterInfo::kIsList);
        EXPECT_TRUE(programs[0].flags & Vst::ParameterInfo::kCanAutomate);
        EXPECT_GT(programs[0].stepCount, 0);

        componentSide->disconnect(controllerSide.object);
        controllerSide->disconnect(componentSide.object);
        controller->terminate();
        component->terminate();
    }
}
} // namespace
