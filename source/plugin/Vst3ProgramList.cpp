// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// Built into the VST3 module alone, beside JUCE's wrapper, whose controller is an SDK edit controller:
// its program parameter says it changes programs but not that it is a list of them, and the wrapper
// offers no way to say so. This marks it, once the controller has built its parameters.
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

[[maybe_unused]] const bool installed = (hesko::vst3::programListMarker = &describeProgramsAsList, true);
} // namespace
