// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#pragma once

#include "Lv2PortLayout.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The parameters' LV2 control ports: what the host writes to a port goes to the plug-in's parameter, and
// what the plug-in says of its own values goes back to the host through the UI's port writes.
namespace hesko::lv2
{

using PortValues = std::array<float, parameterPortCount>;
using PortPointers = std::array<const float*, parameterPortCount>;

struct PortChange
{
    std::size_t parameter = 0; // in host order
    float value = 0.0f;        // in the parameter's own values, as the port carries it
};
using PortChanges = std::array<PortChange, parameterPortCount>;

// Two values of a parameter are the same when they differ by no more than the trip through JUCE's
// normalised form and back adds (a few units in the last place).
bool sameValue(float a, float b) noexcept;

// The plug-in's value of each parameter as the host should see it, passed from the audio thread to the
// UI: what the plug-in reported of its own accord (a program, a restored state, its editor), counted, and
// what it took from the host's ports, not counted (the host knows those already).
class HeldValues
{
public:
    HeldValues() noexcept;

    void reportedByPlugin(std::size_t parameter, float value) noexcept;
    void takenFromHost(std::size_t parameter, float value) noexcept;

    // NaN while the plug-in has not said.
    float value(std::size_t parameter) const noexcept
    {
        return values[parameter].load(std::memory_order_acquire);
    }
    std::uint32_t reports(std::size_t parameter) const noexcept
    {
        return counts[parameter].load(std::memory_order_acquire);
    }

private:
    std::array<std::atomic<float>, parameterPortCount> values;
    std::array<std::atomic<std::uint32_t>, parameterPortCount> counts{};
};

// Which port values reach the plug-in. The rule: a port's value goes in when the host has changed it
// (it differs from the value the port had when the plug-in last looked, at first its default) and the
// plug-in does not hold that value already (what it last reported, or last took from the port); after the
// host restores the plug-in's state, the ports wait one run, in which the plug-in reports the restored
// values, and are then weighed against those.
// - Inserted: the ports hold their defaults, as the plug-in does; nothing goes in.
// - A session or a preset: its state is restored, and its port values (a session's saved ones, a preset's,
//   which restate what its program sets) are what the plug-in holds then; nothing goes in, so the restored
//   state is untouched, to the last bit (a value written again would mark the preset edited).
// - A session saved by a build without these ports has no values for them: they keep their defaults,
//   which is no change, and the restored state stays as it was.
// - Whatever the host changes afterwards (a control, automation, a port set before the first run by a
//   host that restores no state) goes in, however soon after a restore and however long the host leaves
//   the plug-in without a run (a silent track): it differs from what the plug-in holds.
// - What the UI writes back to the host's ports (see PortReporter) the plug-in holds already.
class PortIntake
{
public:
    explicit PortIntake(const PortValues& defaults) noexcept : reference(defaults) {}

    // Any thread: the host has just restored the plug-in's state.
    void stateRestored() noexcept { restored.store(true, std::memory_order_release); }

    // Audio thread, at the start of a run: the port values to hand to the plug-in, into `changes`; their
    // number. A port that is not connected, or holds no number, is no change.
    std::size_t collect(const PortPointers& ports, const HeldValues& held, PortChanges& changes) noexcept;

    // Audio thread: everything collect() found has reached the plug-in (or there was nothing): the
    // ports' current values are the reference for the next run. Until then every change stays pending.
    void settle() noexcept;

private:
    PortValues reference;
    PortValues current{};
    std::array<bool, parameterPortCount> seen{};
    std::atomic<bool> restored{false};
};

// UI thread: tells the host, through port writes, the values the plug-in holds that the host's controls
// do not show. On its first call every known value the host's port does not hold (an older session's
// ports at their defaults, say); after that each new report of the plug-in's own. A value the host has
// just written itself is never written back.
class PortReporter
{
public:
    PortReporter() noexcept;

    // The host's port_event: what its port holds now.
    void hostHolds(std::size_t parameter, float value) noexcept;

    // Calls write(parameter, value) for each value the host should be told.
    template <typename Write> void report(const HeldValues& held, Write&& write)
    {
        for (std::size_t p = 0; p < parameterPortCount; ++p)
        {
            const auto count = held.reports(p);
            if (started && count == seenReports[p])
                continue;
            seenReports[p] = count;
            const float value = held.value(p);
            if (value == value && !sameValue(value, host[p]))
            {
                host[p] = value;
                write(p, value);
            }
        }
        started = true;
    }

private:
    PortValues host;
    std::array<std::uint32_t, parameterPortCount> seenReports{};
    bool started = false;
};

// The URIDs the patch messages use, and each parameter's property (the plug-in's URI, a colon, the ID).
struct PatchUrids
{
    LV2_URID sequence = 0, object = 0, urid = 0, floatType = 0;
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0, stateChanged = 0;
    std::array<LV2_URID, parameterPortCount> parameters{};

    PatchUrids() = default;
    PatchUrids(const LV2_URID_Map& map, const char* pluginUri);

    // The parameter a property names, or parameterPortCount.
    std::size_t parameterOf(LV2_URID property) const noexcept;
};

// Calls set(parameter, value) for each patch:Set of one of our parameters with a float value in the
// host's input, in their order: a host may still address the parameters as the properties they were
// before they were ports. Anything else in the sequence (time positions, other messages, a value that
// is no number) is left alone.
template <typename Set> void readPatchSets(const LV2_Atom_Sequence* input, const PatchUrids& urids, Set&& set)
{
    if (input == nullptr || input->atom.type != urids.sequence ||
        input->atom.size < sizeof(LV2_Atom_Sequence_Body))
        return;
    const auto* body = reinterpret_cast<const std::uint8_t*>(&input->body);
    const std::size_t size = input->atom.size;
    std::size_t at = sizeof(LV2_Atom_Sequence_Body);
    while (at + sizeof(LV2_Atom_Event) <= size)
    {
        LV2_Atom_Event event;
        std::memcpy(&event, body + at, sizeof event);
        const std::size_t eventEnd = at + sizeof(LV2_Atom_Event) + event.body.size;
        if (eventEnd > size)
            return;
        std::size_t parameter = parameterPortCount;
        float value = 0.0f;
        bool hasValue = false;
        if (event.body.type == urids.object && event.body.size >= sizeof(LV2_Atom_Object_Body))
        {
            LV2_Atom_Object_Body object;
            std::memcpy(&object, body + at + sizeof(LV2_Atom_Event), sizeof object);
            std::size_t property = at + sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Object_Body);
            while (object.otype == urids.patchSet && property + sizeof(LV2_Atom_Property_Body) <= eventEnd)
            {
                LV2_Atom_Property_Body entry;
                std::memcpy(&entry, body + property, sizeof entry);
                const std::size_t valueAt = property + sizeof(LV2_Atom_Property_Body);
                if (valueAt + entry.value.size > eventEnd)
                    break;
                if (entry.key == urids.patchProperty && entry.value.type == urids.urid &&
                    entry.value.size == 4)
                {
                    LV2_URID named = 0;
                    std::memcpy(&named, body + valueAt, sizeof named);
                    parameter = urids.parameterOf(named);
                }
                else if (entry.key == urids.patchValue && entry.value.type == urids.floatType &&
                         entry.value.size == 4)
                {
                    std::memcpy(&value, body + valueAt, sizeof value);
                    hasValue = true;
                }
                property = valueAt + ((entry.value.size + 7u) & ~std::size_t{7});
            }
        }
        if (parameter < parameterPortCount && hasValue && std::isfinite(value))
            set(parameter, value);
        at = (eventEnd + 7u) & ~std::size_t{7};
    }
}

// The host's output buffer `to` made an empty sequence, when its atom size (the room the host gives) holds
// one; that room, or 0 with `to` left alone (a host may give too little room, or no buffer at all).
std::size_t beginSequence(LV2_Atom_Sequence* to, LV2_URID sequenceType) noexcept;

// Adds a state:StateChanged at frame 0 to the sequence beginSequence made of `to`, when `room` holds it:
// something the host's ports do not show changed (the program, A and B, the panel's zoom), and the host
// should count its session edited. Whether it did.
bool appendStateChanged(LV2_Atom_Sequence* to, std::size_t room, const PatchUrids& urids) noexcept;

} // namespace hesko::lv2
