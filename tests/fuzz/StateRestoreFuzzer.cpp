// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
//
// libFuzzer target for the state restore check and the preset file check (the same input as a state
// block and as a file's text): no input may crash either or trip a sanitizer, and any state either
// accepts must hold every parameter exactly once, inside its range, in its compare setting too.
#include "state/StateValidation.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// The host parameters' plain ranges, from the parameter table as the processor checks them.
const std::vector<hesko::state::ParameterRange>& ranges()
{
    static const auto table = hesko::state::parameterRanges();
    return table;
}

[[noreturn]] void fail(const char* why, const juce::String& id)
{
    fprintf(stderr, "accepted state breaks its contract: %s (%s)\n", why, id.toRawUTF8());
    std::abort();
}

// Every parameter exactly once in `node`, inside its range.
void checkSetting(const juce::ValueTree& node)
{
    for (const auto& range : ranges())
    {
        int found = 0;
        for (const auto& child : node)
        {
            if (child.getProperty("id").toString() != range.id)
                continue;
            ++found;
            const double value =
                std::strtod(child.getProperty("value").toString().trim().toRawUTF8(), nullptr);
            if (!(value >= range.start && value <= range.end))
                fail("value out of range", range.id);
        }
        if (found != 1)
            fail("parameter not present exactly once", range.id);
    }
}

void checkAccepted(const std::optional<juce::ValueTree>& tree)
{
    if (!tree)
        return;
    if (static_cast<int>(tree->getProperty("stateVersion")) != hesko::state::currentStateVersion)
        fail("version", "stateVersion");
    checkSetting(*tree);
    const auto compare = tree->getChildWithName("COMPARE");
    if (compare.isValid())
        checkSetting(compare.getChild(0));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int length = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    checkAccepted(hesko::state::parseState(data, length, ranges()));
    checkAccepted(hesko::state::readDocument(data, size, ranges()).tree);
    return 0;
}
