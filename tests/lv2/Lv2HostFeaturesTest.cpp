// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "lv2/Lv2HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
using hesko::lv2::HostFeatures;

// What a host offers: a map of its own, the bound feature, and options (a maximum block length of some
// type and size, and an option of another kind).
struct Host
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this,
                     [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                     {
                         auto& ids = static_cast<Host*>(handle)->ids;
                         return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
                     }};
    LV2_URID id(const char* uri) { return map.map(map.handle, uri); }

    std::int32_t intMax = 0;
    std::int64_t longMax = 0;
    float sampleRate = 48000.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature boundFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature otherFeature{"https://example.org/other", nullptr};
    std::vector<const LV2_Feature*> list;

    enum class Max
    {
        none,
        asInt,
        asLong,
        zero
    };
    Host(bool withMap, bool bounded, bool withOptions, Max max, std::int64_t value)
    {
        if (withOptions)
        {
            options.push_back({LV2_OPTIONS_INSTANCE, 0, id("http://lv2plug.in/ns/ext/parameters#sampleRate"),
                               sizeof sampleRate, id(LV2_ATOM__Float), &sampleRate});
            const auto key = id(LV2_BUF_SIZE__maxBlockLength);
            intMax = static_cast<std::int32_t>(value);
            longMax = value;
            if (max == Max::asInt || max == Max::zero)
                options.push_back({LV2_OPTIONS_INSTANCE, 0, key, sizeof intMax, id(LV2_ATOM__Int),
                                   max == Max::zero ? nullptr : &intMax});
            else if (max == Max::asLong)
                options.push_back(
                    {LV2_OPTIONS_INSTANCE, 0, key, sizeof longMax, id(LV2_ATOM__Long), &longMax});
            options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
            optionsFeature.data = options.data();
            list.push_back(&optionsFeature);
        }
        if (withMap)
            list.push_back(&mapFeature);
        if (bounded)
            list.push_back(&boundFeature);
        list.push_back(&otherFeature);
        list.push_back(nullptr);
    }
};

// Whatever a host offers, the plug-in has a map and a maximum block length: the host's where it names one
// (as far as the largest the plug-in is prepared for), ours where it names none; only a host that promises
// bounded blocks and names their maximum plays live.
TEST(Lv2HostFeatures, APluginGetsAMapAndAMaximumBlockLengthWhateverTheHostOffers)
{
    using Max = Host::Max;
    struct Case
    {
        const char* host;
        bool map, bounded, options;
        Max max;
        std::int64_t value;
        std::uint32_t maxBlock;
        bool live;
    };
    const Case cases[] = {
        {"nothing (lv2apply)", false, false, false, Max::none, 0, HostFeatures::unnamedMaxBlock, false},
        {"a map and a bound, no options (ffmpeg)", true, true, false, Max::none, 0,
         HostFeatures::unnamedMaxBlock, false},
        {"options with a maximum, no bound (lv2file)", true, false, true, Max::asInt, 333, 333, false},
        {"everything (jalv, Ardour)", true, true, true, Max::asInt, 256, 256, true},
        {"a maximum as a long", true, true, true, Max::asLong, 2048, 2048, true},
        {"a maximum past the largest", true, true, true, Max::asLong, 1 << 20, HostFeatures::largestMaxBlock,
         true},
        {"options without a maximum", true, true, true, Max::none, 0, HostFeatures::unnamedMaxBlock, false},
        {"a maximum of zero", true, true, true, Max::asInt, 0, HostFeatures::unnamedMaxBlock, false},
        {"a maximum without a value (ends the list)", true, true, true, Max::zero, 512,
         HostFeatures::unnamedMaxBlock, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        Host host(c.map, c.bounded, c.options, c.max, c.value);
        const HostFeatures features(host.list.data());
        EXPECT_EQ(features.maxBlock(), c.maxBlock);
        EXPECT_EQ(features.playsLive(), c.live);
        if (c.map)
        {
            EXPECT_EQ(&features.map(), &host.map) << "the host's own map";
        }
        else
        {
            EXPECT_NE(&features.map(), &host.map) << "our own map";
        }
    }
    // A null list is a host that offers nothing.
    const HostFeatures none(nullptr);
    EXPECT_EQ(none.maxBlock(), HostFeatures::unnamedMaxBlock);
    EXPECT_FALSE(none.playsLive());
}

// Our own map, for hosts without one: the same URI the same URID, different URIs different ones, 0 never.
TEST(Lv2HostFeatures, OurMapGivesEachUriOneId)
{
    const HostFeatures features(nullptr);
    const auto& map = features.map();
    const auto a = map.map(map.handle, "https://example.org/a");
    const auto b = map.map(map.handle, "https://example.org/b");
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(map.map(map.handle, std::string("https://example.org/a").c_str()), a);
    EXPECT_EQ(map.map(map.handle, nullptr), 0u);
}
} // namespace
