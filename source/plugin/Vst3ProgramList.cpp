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

void refreshValues(juce::AudioProcessorListener& listener)
{
    // What the wrapper's controller does when the host restores the component: every value, the
    // program's too, taken from the processor (the stream itself unread), then the host told to read
    // them all again, which it does before this returns on its message thread.
    if (auto* controller = dynamic_cast<Steinberg::Vst::EditController*>(&listener))
        controller->setComponentState(nullptr);
}

[[maybe_unused]] const bool installed =
    (hesko::vst3::programListMarker = &describeProgramsAsList, hesko::vst3::isController = &isController,
     hesko::vst3::refreshValues = &refreshValues, true);
} // namespace
