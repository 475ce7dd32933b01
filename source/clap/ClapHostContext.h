// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "clap/ClapContextMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace hesko::clap
{
// The CLAP host's own items for a parameter, as the editor asks JUCE's host context for them (the VST3
// wrapper gives the editor one for VST3 hosts): the host fills a menu through its context-menu
// extension, and carries out the item chosen. Main thread, as CLAP asks of every call.
class ClapHostContext final : public juce::AudioProcessorEditorHostContext
{
public:
    // `parameters` in CLAP id order; they and `host` outlive the context.
    ClapHostContext(const clap_host_t& host, const clap_host_context_menu_t& menus,
                    std::vector<juce::RangedAudioParameter*> parameters);

    // The host's context-menu extension, under its stable name or its draft's; null when it offers none
    // that can fill a menu.
    static const clap_host_context_menu_t* offeredBy(const clap_host_t& host);

    // Null for a parameter that is none of ours.
    std::unique_ptr<juce::HostProvidedContextMenu>
    getContextMenuForParameter(const juce::AudioProcessorParameter* parameter) const override;

private:
    const clap_host_t& host;
    const clap_host_context_menu_t& menus;
    std::vector<juce::RangedAudioParameter*> parameters;
};
} // namespace hesko::clap
