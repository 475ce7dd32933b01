// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "Lv2PortBridge.h"

#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace hesko::lv2
{
namespace
{
// NaN marks a value not known yet: every comparison with it is false, so sameValue never matches
// it and PortReporter's `value == value` test skips it.
constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
} // namespace

bool sameValue(float a, float b) noexcept
{
    // (False when either is NaN: a value not known yet.)
    return std::abs(a - b) <= 1e-6f * std::max(1.0f, std::abs(b));
}

std::size_t PortIntake::collect(const PortPointers& ports, const HeldValues& held,
                                PortChanges& changes) noexcept
{
    // Reading and clearing the flag in one atomic step means a restore flagged from another thread
    // cannot be lost between the two. With every port unseen, the settle() after this run keeps
    // each reference as it was.
    if (restored.exchange(false, std::memory_order_acq_rel))
    {
        // This run the plug-in reports its restored values; the ports are weighed against them next run.
        seen.fill(false);
        return 0;
    }
    std::size_t count = 0;
    for (std::size_t p = 0; p < parameterPortCount; ++p)
    {
        // An unconnected port, or one holding NaN or infinity, yields no change, and settle()
        // keeps its old reference, so its next finite value is weighed against that.
        seen[p] = ports[p] != nullptr && std::isfinite(*ports[p]);
        if (!seen[p])
            continue;
        current[p] = *ports[p];
        // A port goes in only when it moved since the last settle (exact comparison, so any bit
        // counts) and differs from what the plug-in holds. Example: reference 0, port 3, held 3
        // gives nothing; held NaN lets any moved port through. Each p is written at most once, so
        // count stays within the array.
        if (current[p] != reference[p] && !sameValue(current[p], held.value(p)))
            changes[count++] = {p, current[p]};
    }
    return count;
}

void PortIntake::settle() noexcept
{
    // Unseen ports keep their reference. Without this call the same differences are found again on
    // the next run.
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        if (seen[p])
            reference[p] = current[p];
}

HeldValues::HeldValues() noexcept
{
    // Every value starts unknown, so until the plug-in says, collect passes any moved port and
    // report() writes nothing. The counts start at zero from their declaration.
    for (auto& value : values)
        value.store(unknown, std::memory_order_relaxed);
}

void HeldValues::reportedByPlugin(std::size_t parameter, float value) noexcept
{
    // The value is stored before the count rises, so a reader that acquires the new count also
    // sees at least this value.
    values[parameter].store(value, std::memory_order_release);
    counts[parameter].fetch_add(1, std::memory_order_acq_rel);
}

void HeldValues::takenFromHost(std::size_t parameter, float value) noexcept
{
    // The count is left alone, so PortReporter never writes this back to the host, while collect
    // still weighs later port values against it.
    values[parameter].store(value, std::memory_order_release);
}

PortReporter::PortReporter() noexcept
{
    // Against an unknown host value sameValue is false, so the first report() writes every known
    // held value.
    host.fill(unknown);
}

void PortReporter::hostHolds(std::size_t parameter, float value) noexcept
{
    // An index outside the parameters is ignored.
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
    patchSet = mapped(LV2_PATCH__Set);
    patchProperty = mapped(LV2_PATCH__property);
    patchValue = mapped(LV2_PATCH__value);
    stateChanged = mapped(LV2_STATE__StateChanged);
    // The property each parameter was before it was a port (the plug-in's URI, a colon, the ID).
    for (std::size_t p = 0; p < parameterPortCount; ++p)
        parameters[p] = mapped((std::string(pluginUri) + ":" + parameter_ids::all[p]).c_str());
}

std::size_t PatchUrids::parameterOf(LV2_URID property) const noexcept
{
    // URID 0 means an unmapped URI; without this test it would match any parameter whose mapping
    // failed.
    if (property == 0)
        return parameterPortCount;
    // When nothing matches, find returns end, whose distance is parameterPortCount, the same
    // "none" answer. A duplicate URID gives its first parameter.
    return static_cast<std::size_t>(std::find(parameters.begin(), parameters.end(), property) -
                                    parameters.begin());
}

std::size_t beginSequence(LV2_Atom_Sequence* to, LV2_URID sequenceType) noexcept
{
    // On entry atom.size is the room the host gave. Anything too small for the sequence header is
    // left untouched.
    if (to == nullptr || to->atom.size < sizeof(LV2_Atom_Sequence_Body))
        return 0;
    const std::size_t room = to->atom.size;
    to->atom.type = sequenceType;
    // The size now counts only the body header: an empty sequence, with times in frames (unit 0).
    to->atom.size = sizeof(LV2_Atom_Sequence_Body);
    to->body.unit = 0;
    to->body.pad = 0;
    return room;
}

bool appendStateChanged(LV2_Atom_Sequence* to, std::size_t room, const PatchUrids& urids) noexcept
{
    // An object with no properties: the event's header and the object's body, eight bytes each.
    struct
    {
        LV2_Atom_Event event;
        LV2_Atom_Object_Body object;
    } changed{};
    // No padding between the two parts, so the copied bytes are one contiguous event.
    static_assert(sizeof changed == sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Object_Body));
    // Example: room 8192 with an empty sequence (size 8) leaves space, since 8 + 16 ≤ 8192.
    if (to == nullptr || to->atom.size + sizeof changed > room)
        return false;
    changed.event.time.frames = 0;
    // The body size counts only the object's id and type: no properties follow.
    changed.event.body.size = sizeof(LV2_Atom_Object_Body);
    changed.event.body.type = urids.object;
    changed.object.id = 0;
    changed.object.otype = urids.stateChanged;
    // The event is written at the sequence's current end. Its 16 bytes are a multiple of 8, so a
    // later event starts aligned too.
    std::memcpy(reinterpret_cast<std::uint8_t*>(&to->body) + to->atom.size, &changed, sizeof changed);
    to->atom.size += static_cast<std::uint32_t>(sizeof changed);
    return true;
}

} // namespace hesko::lv2
