// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "Lv2PortBridge.h"

#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace hesko::lv2
{
namespace
{
constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

// A patch:Set event exactly as a sequence holds it: the event header, the object's body, then the
// property and the value, each padded to eight bytes.
struct PatchSetEvent
{
    LV2_Atom_Event event;
    LV2_Atom_Object_Body object;
    LV2_Atom_Property_Body property;
    LV2_URID propertyBody;
    std::uint32_t propertyPadding;
    LV2_Atom_Property_Body value;
    float valueBody;
    std::uint32_t valuePadding;
};
static_assert(sizeof(PatchSetEvent) == patchSetEventSize);
} // namespace

bool sameValue(float a, float b) noexcept
{
    // (False when either is NaN: a value not known yet.)
    return std::abs(a - b) <= 1e-6f * std::max(1.0f, std::abs(b));
}

std::size_t PortIntake::collect(const PortPointers& ports, const HeldValues& held,
                                PortChanges& changes) noexcept
{
    if (restored.exchange(false, std::memory_order_acq_rel))
    {
        // This run the plug-in reports its restored values; the ports are weighed against them next run.
        seen.fill(false);
        return 0;
    }
    std::size_t count = 0;
    for (std::size_t p = 0; p < parameterPortCount; ++p)
    {
        seen[p] = ports[p] != nullptr && std::isfinite(*ports[p]);
        if (!seen[p])
            continue;
        current[p] = *ports[p];
        if (current[p] != reference[p] && !sameValue(current[p], held.value(p)))
            changes[count++] = {p, current[p]};
    }
    return count;
}

void PortIntake::settle() noexcept
{
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        if (seen[p])
            reference[p] = current[p];
}

HeldValues::HeldValues() noexcept
{
    for (auto& value : values)
        value.store(unknown, std::memory_order_relaxed);
}

void HeldValues::reportedByPlugin(std::size_t parameter, float value) noexcept
{
    values[parameter].store(value, std::memory_order_release);
    counts[parameter].fetch_add(1, std::memory_order_acq_rel);
}

void HeldValues::takenFromHost(std::size_t parameter, float value) noexcept
{
    values[parameter].store(value, std::memory_order_release);
}

PortReporter::PortReporter() noexcept
{
    host.fill(unknown);
}

void PortReporter::hostHolds(std::size_t parameter, float value) noexcept
{
    if (parameter < parameterPortCount)
        host[parameter] = value;
}

PatchUrids::PatchUrids(const LV2_URID_Map& map, const char* pluginUri)
{
    const auto mapped = [&map](const char* uri) { return map.map(map.handle, uri); };
    sequence = mapped(LV2_ATOM__Sequence);
    object = mapped(LV2_ATOM__Object);
    urid = mapped(LV2_ATOM__URID);
    floatType = mapped(LV2_ATOM__Float);
    beatTime = mapped(LV2_ATOM__beatTime);
    patchSet = mapped(LV2_PATCH__Set);
    patchProperty = mapped(LV2_PATCH__property);
    patchValue = mapped(LV2_PATCH__value);
    // The property JUCE's LV2 wrapper gives each parameter.
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        parameters[p] = mapped((std::string(pluginUri) + ":" + parameter_ids::all[p]).c_str());
}

std::size_t PatchUrids::parameterOf(LV2_URID property) const noexcept
{
    if (property == 0)
        return parameterPortCount;
    return static_cast<std::size_t>(std::find(parameters.begin(), parameters.end(), property) -
                                    parameters.begin());
}

bool prependPatchSets(const LV2_Atom_Sequence* input, const PortChange* changes, std::size_t count,
                      const PatchUrids& urids, LV2_Atom_Sequence* out, std::size_t capacity) noexcept
{
    const bool hasInput = input != nullptr && input->atom.type == urids.sequence &&
                          input->atom.size >= sizeof(LV2_Atom_Sequence_Body);
    const std::size_t events = hasInput ? input->atom.size - sizeof(LV2_Atom_Sequence_Body) : 0;
    const std::size_t needed = sizeof(LV2_Atom_Sequence) + count * patchSetEventSize + events;
    if (needed > capacity)
        return false;

    out->atom.type = urids.sequence;
    out->atom.size = static_cast<std::uint32_t>(needed - sizeof(LV2_Atom));
    out->body.unit = hasInput ? input->body.unit : 0;
    out->body.pad = 0;
    auto* write = reinterpret_cast<std::uint8_t*>(out + 1);
    for (std::size_t c = 0; c < count; ++c)
    {
        PatchSetEvent set{};
        set.event.time.frames = 0; // frame 0 and beat 0 alike
        set.event.body.size = static_cast<std::uint32_t>(patchSetEventSize - sizeof(LV2_Atom_Event));
        set.event.body.type = urids.object;
        set.object.id = 0;
        set.object.otype = urids.patchSet;
        set.property.key = urids.patchProperty;
        set.property.value.size = sizeof(LV2_URID);
        set.property.value.type = urids.urid;
        set.propertyBody = urids.parameters[changes[c].parameter];
        set.value.key = urids.patchValue;
        set.value.value.size = sizeof(float);
        set.value.value.type = urids.floatType;
        set.valueBody = changes[c].value;
        std::memcpy(write, &set, sizeof set);
        write += sizeof set;
    }
    if (events > 0)
        std::memcpy(write, input + 1, events);
    return true;
}

void deliverSequence(const LV2_Atom_Sequence& from, LV2_Atom_Sequence* to) noexcept
{
    const auto room = beginSequence(to, from.atom.type);
    if (room == 0)
        return;
    to->body.unit = from.body.unit;
    appendSequence(from, to, room, 0);
}

std::size_t beginSequence(LV2_Atom_Sequence* to, LV2_URID sequenceType) noexcept
{
    if (to == nullptr || to->atom.size < sizeof(LV2_Atom_Sequence_Body))
        return 0;
    const std::size_t room = to->atom.size;
    to->atom.type = sequenceType;
    to->atom.size = sizeof(LV2_Atom_Sequence_Body);
    to->body.unit = 0;
    to->body.pad = 0;
    return room;
}

namespace
{
// Calls visit(at, event, length) for each whole event of `sequence`'s body (`at` its offset in the body,
// `length` with its padding) while visit returns true.
template <typename Visit> void forEachEvent(const LV2_Atom_Sequence& sequence, Visit&& visit)
{
    const auto* read = reinterpret_cast<const std::uint8_t*>(&sequence.body);
    const std::size_t size = sequence.atom.size;
    std::size_t at = sizeof(LV2_Atom_Sequence_Body);
    while (at + sizeof(LV2_Atom_Event) <= size)
    {
        LV2_Atom_Event event;
        std::memcpy(&event, read + at, sizeof event);
        const std::size_t eventEnd = at + sizeof(LV2_Atom_Event) + event.body.size;
        if (eventEnd > size)
            return;
        const std::size_t length = std::min(size, (eventEnd + 7u) & ~std::size_t{7}) - at;
        if (!visit(read + at, event, length))
            return;
        at += length;
    }
}
} // namespace

void appendSequence(const LV2_Atom_Sequence& from, LV2_Atom_Sequence* to, std::size_t room,
                    std::uint32_t offset) noexcept
{
    if (to == nullptr || room < sizeof(LV2_Atom_Sequence_Body))
        return;
    auto* write = reinterpret_cast<std::uint8_t*>(to) + sizeof(LV2_Atom);
    std::size_t written = to->atom.size;
    forEachEvent(from,
                 [&](const std::uint8_t* event, LV2_Atom_Event header, std::size_t length)
                 {
                     if (written + length > room)
                         return false;
                     std::memcpy(write + written, event, length);
                     header.time.frames += offset;
                     std::memcpy(write + written, &header, sizeof header);
                     written += length;
                     return true;
                 });
    to->atom.size = static_cast<std::uint32_t>(written);
}

void sliceSequence(const LV2_Atom_Sequence* input, std::uint32_t start, std::uint32_t end, bool last,
                   const PatchUrids& urids, LV2_Atom_Sequence* out, std::size_t capacity) noexcept
{
    out->atom.type = urids.sequence;
    out->atom.size = sizeof(LV2_Atom_Sequence_Body);
    out->body.unit = 0;
    out->body.pad = 0;
    if (input == nullptr || input->atom.type != urids.sequence ||
        input->atom.size < sizeof(LV2_Atom_Sequence_Body))
        return;
    out->body.unit = input->body.unit;
    const bool inBeats = urids.beatTime != 0 && input->body.unit == urids.beatTime;
    if (inBeats && start != 0)
        return;
    auto* write = reinterpret_cast<std::uint8_t*>(out) + sizeof(LV2_Atom);
    std::size_t written = sizeof(LV2_Atom_Sequence_Body);
    forEachEvent(*input,
                 [&](const std::uint8_t* event, LV2_Atom_Event header, std::size_t length)
                 {
                     if (!inBeats)
                     {
                         const auto frame = header.time.frames;
                         if ((start != 0 && frame < start) || (!last && frame >= end))
                             return true;
                         header.time.frames = std::max<std::int64_t>(0, frame - start);
                     }
                     if (sizeof(LV2_Atom) + written + length > capacity)
                         return false;
                     std::memcpy(write + written, event, length);
                     std::memcpy(write + written, &header, sizeof header);
                     written += length;
                     return true;
                 });
    out->atom.size = static_cast<std::uint32_t>(written);
}

} // namespace hesko::lv2
