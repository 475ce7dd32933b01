// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "Lv2HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cstring>

namespace hesko::lv2
{
namespace
{
bool named(const LV2_Feature* feature, const char* uri)
{
    return feature != nullptr && feature->URI != nullptr && std::strcmp(feature->URI, uri) == 0;
}

// The host's option list ends at an option with no key and no value; a value missing earlier ends it too.
template <typename Visit> void forEachOption(const LV2_Options_Option* options, Visit&& visit)
{
    for (auto* option = options; option != nullptr && option->key != 0 && option->value != nullptr; ++option)
        visit(*option);
}
} // namespace

LV2_URID HostFeatures::OwnMap::map(LV2_URID_Map_Handle handle, const char* uri)
{
    auto& self = *static_cast<OwnMap*>(handle);
    if (uri == nullptr)
        return 0;
    const std::lock_guard<std::mutex> held(self.lock);
    for (std::size_t i = 0; i < self.uris.size(); ++i)
        if (*self.uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    self.uris.push_back(std::make_unique<std::string>(uri));
    return static_cast<LV2_URID>(self.uris.size());
}

HostFeatures::HostFeatures(const LV2_Feature* const* host)
{
    const LV2_Feature* hostMap = nullptr;
    const LV2_Options_Option* hostOptions = nullptr;
    bool bounded = false;
    for (auto* const* feature = host; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (named(*feature, LV2_URID__map) && (*feature)->data != nullptr)
            hostMap = *feature;
        else if (named(*feature, LV2_OPTIONS__options))
            hostOptions = static_cast<const LV2_Options_Option*>((*feature)->data);
        else if (named(*feature, LV2_BUF_SIZE__boundedBlockLength))
            bounded = true;
    }
    urids = hostMap != nullptr ? static_cast<const LV2_URID_Map*>(hostMap->data) : &ownMapFeatureData;
    const auto mapped = [this](const char* uri) { return urids->map(urids->handle, uri); };
    const auto maxBlockKey = mapped(LV2_BUF_SIZE__maxBlockLength);
    const auto intType = mapped(LV2_ATOM__Int);
    const auto longType = mapped(LV2_ATOM__Long);

    bool maxNamed = false;
    // The host's maximum, as an int or a long; a host that names one without the bound feature still
    // passes no longer runs, and any that it does are split all the same.
    forEachOption(hostOptions,
                  [&](const LV2_Options_Option& option)
                  {
                      if (option.key != maxBlockKey)
                          return;
                      std::int64_t value = 0;
                      if (option.type == intType && option.size == sizeof(std::int32_t))
                      {
                          std::int32_t v = 0;
                          std::memcpy(&v, option.value, sizeof v);
                          value = v;
                      }
                      else if (option.type == longType && option.size == sizeof(std::int64_t))
                          std::memcpy(&value, option.value, sizeof value);
                      if (value <= 0)
                          return;
                      maxNamed = true;
                      blockLimit = static_cast<std::uint32_t>(std::min<std::int64_t>(value, largestMaxBlock));
                  });
    live = bounded && maxNamed;
}

} // namespace hesko::lv2
