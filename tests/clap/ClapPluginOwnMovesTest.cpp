// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// The CLAP wrapper compiled into the test around a processor the test can reach, driven by the tests'
// CLAP host: what the plug-in moves itself (a knob on the editor, a program from its menu) reaches the
// host as value events inside gestures, by the next block or, when not processing, by a flush it asks
// for; what the host set is never sent back.
#include "ClapHost.h"
#include "clap/ClapPlugin.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"
#include "state/ParameterTable.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using hesko::hosting::ClapHost;
using Event = ClapHost::Event;
namespace parameters = hesko::parameters;

AmberslopeAudioProcessor* made = nullptr;

const clap_plugin_descriptor_t descriptor{
    CLAP_VERSION_INIT, "test", "test", "", "", "", "", "0", "", nullptr};

const clap_plugin_t* create(const clap_host_t* host)
{
    return (new hesko::clap::ClapPlugin(host, &descriptor,
                                        []
                                        {
                                            made = new AmberslopeAudioProcessor();
                                            return made;
                                        }))
        ->plugin();
}

clap_id idOf(const char* id)
{
    return static_cast<clap_id>(parameters::indexOf(id));
}

TEST(ClapPluginOwnMoves, AKnobMovedOnTheEditorReachesTheHostInAGestureByAFlushItAsksFor)
{
    ClapHost host(create);
    ASSERT_EQ(host.error(), "");
    auto* knob = made->parameters.getParameter("lowBoost");
    knob->beginChangeGesture();
    knob->setValueNotifyingHost(knob->convertTo0to1(5.0f));
    knob->setValueNotifyingHost(knob->convertTo0to1(6.5f));
    knob->endChangeGesture();
    EXPECT_GE(host.requests.flushes, 1);
    EXPECT_TRUE(host.outputEvents.empty());
    host.flush({});
    const std::vector<Event> expected{{CLAP_EVENT_PARAM_GESTURE_BEGIN, 0, idOf("lowBoost"), 0.0},
                                      {CLAP_EVENT_PARAM_VALUE, 0, idOf("lowBoost"), 5.0},
                                      {CLAP_EVENT_PARAM_VALUE, 0, idOf("lowBoost"), 6.5},
                                      {CLAP_EVENT_PARAM_GESTURE_END, 0, idOf("lowBoost"), 0.0}};
    EXPECT_EQ(host.outputEvents, expected);
    host.outputEvents.clear();
    host.flush({});
    EXPECT_TRUE(host.outputEvents.empty()) << "each move is told once";
}

TEST(ClapPluginOwnMoves, AProgramChosenWhilePlayingReachesTheHostWithTheNextBlock)
{
    ClapHost host(create);
    ASSERT_EQ(host.error(), "");
    ASSERT_TRUE(host.activate(48000.0, 256));
    made->selectProgram(7);
    std::vector<std::vector<float>> audio(2, std::vector<float>(256, 0.0f));
    host.process(audio);
    ASSERT_FALSE(host.outputEvents.empty());
    // Every value told is one the plug-in now holds, each inside its gesture.
    std::map<clap_id, int> open;
    std::map<clap_id, double> last;
    for (const auto& e : host.outputEvents)
    {
        if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
            ++open[e.id];
        else if (e.type == CLAP_EVENT_PARAM_GESTURE_END)
            --open[e.id];
        else
        {
            EXPECT_EQ(open[e.id], 1) << parameters::table[e.id].id;
            last[e.id] = e.value;
        }
    }
    for (const auto& [id, depth] : open)
        EXPECT_EQ(depth, 0) << parameters::table[id].id;
    const auto values = hesko::presets::programValues(7, hesko::presets::defaultValues());
    std::size_t differing = 0;
    for (std::size_t p = 0; p < parameters::count; ++p)
        if (values[p] != parameters::table[p].defaultValue)
        {
            ++differing;
            EXPECT_EQ(last[static_cast<clap_id>(p)], values[p]) << parameters::table[p].id;
        }
    EXPECT_GT(differing, 0u);
    for (const auto& [id, value] : last)
        EXPECT_EQ(host.value(id), std::optional<double>(value)) << parameters::table[id].id;
}

TEST(ClapPluginOwnMoves, WhatTheHostSetsIsNotSentBack)
{
    ClapHost host(create);
    ASSERT_EQ(host.error(), "");
    host.flush({{CLAP_EVENT_PARAM_VALUE, 0, idOf("highBoost"), 4.0}});
    ASSERT_TRUE(host.activate(48000.0, 256));
    std::vector<std::vector<float>> audio(2, std::vector<float>(256, 0.0f));
    host.process(audio, {{CLAP_EVENT_PARAM_VALUE, 30, idOf("lowAtten"), 3.0}});
    const auto state = host.save();
    ASSERT_TRUE(state.has_value());
    ASSERT_TRUE(host.load(*state));
    host.process(audio);
    EXPECT_TRUE(host.outputEvents.empty());
    EXPECT_EQ(host.requests.flushes, 0);
    EXPECT_EQ(host.value(idOf("lowAtten")), std::optional<double>(3.0));
}
} // namespace
