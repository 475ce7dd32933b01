// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Built into the VST3 module alone, beside JUCE's wrapper, whose controller is an SDK edit controller:
// its program parameter says it changes programs but not that it is a list of them, and the wrapper
// offers no way to say so. This marks it, once the controller has built its parameters. And it has the
// controller take the processor's values again after a program change on the host's message thread.
#include "plugin/Vst3HostLink.h"

#include <public.sdk/source/vst/vsteditcontroller.h>

namespace
{
bool describeProgramsAsList(juce::AudioProcessorListener& listener)
{
    namespace Vst = Steinberg::Vst;
    auto* controller = dynamic_cast<Vst::EditController*>(&listener);
    if (controller == nullptr)
        return true;
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != Steinberg::kResultOk ||
            (info.flags & Vst::ParameterInfo::kIsProgramChange) == 0)
            continue;
        if (auto* parameter = controller->getParameterObject(info.id))
            parameter->getInfo().flags |= Vst::ParameterInfo::kIsList;
        return true;
    }
    return false;
}

bool isController(juce::AudioProcessorListener& listener)
{
    return dynamic_cast<Steinberg::Vst::EditController*>(&listener) != nullptr;
}

void refreshValues(juce::AudioProcessorListener& listener, juce::AudioProcessor& processor)
{
    // Every value, the program's too, taken from the processor into the controller; each value that
    // moved told to the host as the controller's own edits are (performEdit: what the wrapper does when
    // its message thread is the host's), so that the host's copies are right before its call returns.
    // Not restartComponent, which is what the wrapper's own setComponentState would call: a host may
    // take a lock in it that it holds while it changes the program. The controller lists the processor's
    // parameters first, in their order; each is checked by its name all the same.
    namespace Vst = Steinberg::Vst;
    auto* controller = dynamic_cast<Vst::EditController*>(&listener);
    if (controller == nullptr)
        return;
    const auto& own = processor.getParameters();
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != Steinberg::kResultOk)
            continue;
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            controller->setParamNormalized(
                info.id, controller->plainParamToNormalized(info.id, processor.getCurrentProgram()));
            continue;
        }
        if (i >= own.size())
            continue;
        const auto title = juce::String(
            juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(info.title)));
        const auto value = static_cast<double>(own[i]->getValue());
        if (title != own[i]->getName(128) || controller->getParamNormalized(info.id) == value)
            continue;
        controller->setParamNormalized(info.id, value);
        if (auto* host = controller->getComponentHandler())
            host->performEdit(info.id, value);
    }
}

void tellValuesChanged(juce::AudioProcessorListener& listener)
{
    if (auto* controller = dynamic_cast<Steinberg::Vst::EditController*>(&listener))
        if (auto* host = controller->getComponentHandler())
            host->restartComponent(Steinberg::Vst::kParamValuesChanged);
}

[[maybe_unused]] const bool installed =
    (hesko::vst3::programListMarker = &describeProgramsAsList, hesko::vst3::isController = &isController,
     hesko::vst3::refreshValues = &refreshValues, hesko::vst3::tellValuesChanged = &tellValuesChanged, true);
} // namespace
